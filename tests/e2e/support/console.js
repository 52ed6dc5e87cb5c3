'use strict';
// The technician's side: the console in headless Chromium, and what a
// technician does and sees there.

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

/** Opens the console and joins the waiting customer of that name with one click. */
async function joinFromWaitingList(page, consoleUrl, customerName) {
  await page.goto(consoleUrl);
  const entry = page.locator('#lobby-list button', { hasText: customerName });
  await entry.waitFor({ timeout: 30000 });
  await page.fill('#tech-name', 'Alex Tech');
  await entry.click();
  await page.locator('#session-screen').waitFor();
  await page.locator('#status-text', { hasText: `Connected to ${customerName}` }).waitFor();
}

/** The console's picture: its size and the colour at a fraction of it. */
function readPicture(page, points) {
  return page.evaluate((pts) => {
    const c = document.querySelector('#screen');
    const g = c.getContext('2d', { willReadFrequently: true });
    const at = ([fx, fy]) => Array.from(g.getImageData(Math.floor(fx * c.width), Math.floor(fy * c.height), 1, 1).data.slice(0, 3));
    return { width: c.width, height: c.height, codec: document.querySelector('#stat-codec').textContent, colours: pts.map(at) };
  }, points);
}

const centreOf = ([x, y, w, h], screen) => [(x + w / 2) / screen.width, (y + h / 2) / screen.height];

/**
 * Waits until the console's picture shows every block in its known colour,
 * within `tolerance` per channel (the codecs' loss), with the given codec.
 */
async function expectBlocks(page, blocks, screen, { codec, tolerance = 40, timeoutMs = 15000 }) {
  const points = blocks.map((b) => centreOf(b.rect, screen));
  const deadline = Date.now() + timeoutMs;
  let seen;
  for (;;) {
    seen = await readPicture(page, points);
    const close = seen.colours.every((rgb, i) => rgb.every((v, k) => Math.abs(v - blocks[i].rgb[k]) <= tolerance));
    if (close && seen.codec === codec) return seen;
    if (Date.now() > deadline) break;
    await page.waitForTimeout(100);
  }
  const shot = await saveFailureShot(page, `picture-${codec}`);
  assert.fail(`(console screenshot: ${shot}) the console's picture (${seen.codec}, ${seen.width}x${seen.height}) shows ${JSON.stringify(seen.colours)}, expected ${codec} ${JSON.stringify(blocks.map((b) => b.rgb))}`);
}

/** Keeps a screenshot of the console for a failed check; returns its path. */
async function saveFailureShot(page, name) {
  const dir = process.env.TOLMIRA_E2E_ARTIFACTS ?? path.join(os.tmpdir(), 'tolmira-e2e-artifacts');
  fs.mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}-${Date.now()}.png`);
  await page.screenshot({ path: file }).catch(() => {});
  return file;
}

/** Clicks the console's picture at a point of the customer's screen. */
async function clickScreenAt(page, [x, y], screen) {
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.click(box.x + (x / screen.width) * box.width, box.y + (y / screen.height) * box.height);
}

// Keys by position, as the console sends them, for each character typed.
function keysFor(ch) {
  if (/[a-z]/.test(ch)) return `Key${ch.toUpperCase()}`;
  if (/[A-Z]/.test(ch)) return `Shift+Key${ch}`;
  if (/[0-9]/.test(ch)) return `Digit${ch}`;
  const named = { ' ': 'Space', ',': 'Comma', '.': 'Period', '-': 'Minus', '!': 'Shift+Digit1', ':': 'Shift+Semicolon', '?': 'Shift+Slash' };
  if (named[ch]) return named[ch];
  throw new Error(`no key for ${JSON.stringify(ch)}`);
}

/** Types text on the console's view key by key, Shift included. */
async function typeOnView(page, text) {
  for (const ch of text) await page.keyboard.press(keysFor(ch));
}

/** Sends picture settings from the Picture tab. */
async function applySettings(page, { codec = '', maxWidth = '', fps = '' }) {
  await page.click('.tab[data-tab="picture"]');
  await page.selectOption('select[name=codec]', codec);
  await page.fill('input[name=max_width]', String(maxWidth));
  await page.fill('input[name=fps]', String(fps));
  await page.click('#settings-form button[type=submit]');
  await page.locator('#settings-note', { hasText: 'Applied.' }).waitFor();
}

const framesShown = (page) => page.evaluate(() => Number(document.querySelector('#stat-frames').textContent.split(' ')[0]));

module.exports = { joinFromWaitingList, readPicture, expectBlocks, clickScreenAt, keysFor, typeOnView, applySettings, framesShown, centreOf };

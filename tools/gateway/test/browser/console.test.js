'use strict';
// The technician console in real headless Chromium against a scripted customer.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const crypto = require('node:crypto');
const { startGateway, waitUntil } = require('../support/harness');
const { launchBrowser } = require('../support/browser');
const { testPicture } = require('../support/jpeg');
const { h264Record } = require('../../lib/frame-kind');

const SCREENSHOT_DIR = process.env.CONSOLE_SCREENSHOT_DIR ?? path.join(os.tmpdir(), 'tolmira-console-screenshots');

let h;
let browser;
let page;
let customer;

test.before(async () => {
  h = await startGateway();
  browser = await launchBrowser(h.stateDir);
  page = browser.page;
  customer = await h.customer({ enrollment: { customer_name: 'Grace Hopper', computer_name: 'Grace’s MacBook Pro' } });
}, { timeout: 60000 });

test.after(async () => {
  await customer?.stopVideo();
  await browser?.close();
  await h?.close();
}, { timeout: 30000 });

/** Waits for the next input records with the given actions and returns them. */
// The input records since `mark` that `wanted` keeps, once there are `count` of them.
async function nextInputs(count, mark, wanted = () => true) {
  const records = () => customer.history.slice(mark).filter((x) => x.event === 'input').map((x) => x.data).filter(wanted);
  await waitUntil(() => records().length >= count, `${count} input records`);
  return records();
}

// A click may be preceded by the pointer's move to it, or not.
const notAMove = (r) => r.action !== 'mouseMove';

test('a technician joins a waiting customer with one click and sees the picture', async () => {
  await page.goto(h.urls.console);
  await page.locator('#status[data-state=""]').waitFor();
  // The customer's window shows no support id: the console lists who waits.
  const entry = page.locator('#lobby-list button', { hasText: 'Grace Hopper' });
  await entry.waitFor();
  assert.match(await entry.textContent(), /Grace’s MacBook Pro/);
  assert.match(await entry.textContent(), /waiting since \d{1,2}:\d{2}/);
  assert.equal(await page.isVisible('#support-id'), false, 'joining by support id is tucked away for scripts');
  await page.fill('#tech-name', 'Alex Tech');
  await entry.click();
  await page.locator('#session-screen').waitFor();
  await customer.waitFor('message', (m) => m.type === 'technician.connected');
  assert.equal(await page.textContent('#fact-customer'), 'Grace Hopper');
  assert.match(await page.textContent('#status-text'), /Connected to Grace Hopper/);

  customer.startVideo((n) => testPicture(960, 600, n), 30);
  await page.waitForFunction(() => Number(document.querySelector('#stat-frames').textContent.split(' ')[0]) >= 3);
  // Frames keep coming only because the console acknowledges each one it draws.
  const ackCount = customer.history.filter((x) => x.event === 'ack').length;
  assert.ok(ackCount >= 3, `acks ${ackCount}`);
  const pixels = await page.evaluate(() => {
    const c = document.querySelector('#screen');
    const g = c.getContext('2d');
    const at = (x, y) => Array.from(g.getImageData(x, y, 1, 1).data.slice(0, 3));
    return { size: [c.width, c.height], window: at(480, 300), backdrop: at(4, 4) };
  });
  assert.deepEqual(pixels.size, [960, 600]);
  assert.ok(pixels.window.every((v) => v > 240), `window ${pixels.window}`);
  assert.ok(pixels.backdrop[2] > pixels.backdrop[0] + 60, `backdrop ${pixels.backdrop}`);
  assert.equal(await page.isHidden('#stage-message'), true);
});

test('clicks and keys on the view arrive as input records', async () => {
  const box = await page.locator('#screen').boundingBox();
  let mark = customer.mark();
  await page.mouse.click(box.x + box.width * 0.25, box.y + box.height * 0.5);
  const [down, up] = await nextInputs(2, mark, notAMove);
  assert.equal(down.action, 'mouseDown');
  assert.equal(down.button, 'left');
  assert.equal(down.clickCount, 1);
  assert.ok(Math.abs(down.x - 0.25) < 0.01 && Math.abs(down.y - 0.5) < 0.01, `${down.x},${down.y}`);
  assert.equal(up.action, 'mouseUp');

  mark = customer.mark();
  await page.mouse.click(box.x + box.width - 2, box.y + 2, { button: "right" });
  const right = (await nextInputs(2, mark, notAMove)).find((r) => r.action === 'mouseDown');
  assert.equal(right.button, 'right');
  assert.ok(right.x >= 0.99 && right.x <= 1 && right.y >= 0 && right.y <= 0.01);

  mark = customer.mark();
  await page.mouse.dblclick(box.x + 10, box.y + 10);
  const downs = (await nextInputs(4, mark, notAMove)).filter((r) => r.action === 'mouseDown');
  assert.deepEqual(downs.map((r) => r.clickCount), [1, 2]);

  // The customer's pointer echo is drawn on the view.
  await page.locator('#remote-pointer:not([hidden])').waitFor();

  mark = customer.mark();
  await page.keyboard.press('KeyA');
  await page.keyboard.press('Shift+KeyB');
  await page.keyboard.press('ArrowUp');
  const keys = (await nextInputs(8, mark)).map((r) => `${r.action}:${r.keyCode}`);
  assert.deepEqual(keys, ['keyDown:0', 'keyUp:0', 'keyDown:56', 'keyDown:11', 'keyUp:11', 'keyUp:56', 'keyDown:126', 'keyUp:126']);

  // With "Ctrl acts as ⌘" (the default off a Mac) Ctrl+C becomes Command+C.
  mark = customer.mark();
  await page.keyboard.press('Control+KeyC');
  assert.deepEqual((await nextInputs(4, mark)).map((r) => `${r.action}:${r.keyCode}`), ['keyDown:55', 'keyDown:8', 'keyUp:8', 'keyUp:55']);

  mark = customer.mark();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.wheel(0, 120);
  const scroll = (await nextInputs(1, mark).then(async () => {
    await waitUntil(() => customer.history.slice(mark).some((x) => x.event === 'input' && x.data.action === 'scroll'), 'scroll');
    return customer.history.slice(mark).filter((x) => x.event === 'input').map((x) => x.data);
  })).find((r) => r.action === 'scroll');
  assert.deepEqual([scroll.dx, scroll.dy], [0, -120]);
  assert.deepEqual(customer.violations, []);
});

test('chat works both ways', async () => {
  await page.click('.tab[data-tab="chat"]');
  await page.fill('#chat-input', 'Hello Grace, I can see your screen now.');
  await page.press('#chat-input', 'Enter');
  await waitUntil(() => customer.chats.includes('Hello Grace, I can see your screen now.'), 'chat at the customer');
  await page.click('.tab[data-tab="session"]');
  customer.chat('Great, the printer settings are in the window on the left.');
  await page.locator('#chat-badge:not([hidden])').waitFor();
  await page.click('.tab[data-tab="chat"]');
  await page.locator('#chat-log li.from-customer', { hasText: 'printer settings' }).waitFor();
  assert.equal(await page.locator('#chat-log li.from-me').count(), 1);
});

test('a file from the customer is received, verified and saved', async () => {
  await page.click('.tab[data-tab="files"]');
  const data = crypto.randomBytes(200000);
  const upload = customer.offerFile('printer-log.txt', data);
  await page.locator('.transfer', { hasText: 'printer-log.txt' }).getByText('Accept').click();
  assert.equal((await upload).outcome, 'sent');
  const saveLink = page.locator('.transfer', { hasText: 'printer-log.txt' }).getByText('Save');
  await saveLink.waitFor();
  assert.match(await page.locator('.transfer', { hasText: 'printer-log.txt' }).textContent(), /verified/);
  const [download] = await Promise.all([page.waitForEvent('download'), saveLink.click()]);
  assert.equal(download.suggestedFilename(), 'printer-log.txt');
  assert.deepEqual(fs.readFileSync(await download.path()), data);
});

test('a file goes to the customer with its SHA-256', async () => {
  const file = path.join(h.stateDir, 'driver-update.pkg');
  const data = crypto.randomBytes(150000);
  fs.writeFileSync(file, data);
  await page.setInputFiles('#file-input', file);
  const saved = await customer.waitFor('fileSaved', (f) => f.name === 'driver-update.pkg', 15000);
  assert.equal(saved.verified, true);
  assert.deepEqual(saved.data, data);
  await page.locator('.transfer', { hasText: 'driver-update.pkg' }).getByText(/^Sent/).waitFor();
});

test('picture settings and clipboard requests reach the customer', async () => {
  await page.click('.tab[data-tab="picture"]');
  await page.selectOption('select[name=profile]', 'sharp');
  await page.fill('input[name=fps]', '24');
  await page.click('#settings-form button[type=submit]');
  const configure = await customer.waitFor('message', (m) => m.type === 'stream.configure');
  assert.deepEqual(configure.payload, { profile: 'sharp', show_cursor: true, fps: 24 });

  await page.click('.tab[data-tab="clipboard"]');
  await page.click('#clip-copy');
  await page.locator('#clip-text', { hasText: 'customer clipboard text' }).waitFor();
  const read = await customer.waitFor('message', (m) => m.type === 'clipboard.read');
  assert.equal(read.payload.copy_selection, true);
  await page.fill('#clip-write-text', 'lpadmin -p Office');
  await page.click('#clip-paste');
  await page.locator('#clip-write-status', { hasText: 'Done.' }).waitFor();
  assert.equal(customer.clipboard, 'lpadmin -p Office');
  const write = await customer.waitFor('message', (m) => m.type === 'clipboard.write');
  assert.equal(write.payload.paste, true);
});

test('a screenshot of the running console', async () => {
  await page.click('.tab[data-tab="chat"]');
  fs.mkdirSync(SCREENSHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SCREENSHOT_DIR, 'console-session.png') });
  assert.deepEqual(browser.problems, []);
});

test('H.264 frame records are decoded with WebCodecs', async () => {
  await customer.stopVideo();
  // Encode one key picture in the browser itself: no H.264 encoder is needed on the Node side.
  const annexB = await page.evaluate(async () => {
    const canvas = new OffscreenCanvas(640, 480);
    const g = canvas.getContext('2d');
    g.fillStyle = '#c0392b';
    g.fillRect(0, 0, 640, 480);
    g.fillStyle = '#ffffff';
    g.fillRect(160, 120, 320, 240);
    const chunks = [];
    const encoder = new VideoEncoder({ output: (chunk) => chunks.push(chunk), error: (e) => { throw e; } });
    encoder.configure({ codec: 'avc1.42E01E', width: 640, height: 480, avc: { format: 'annexb' }, latencyMode: 'realtime' });
    const frame = new VideoFrame(canvas, { timestamp: 0 });
    encoder.encode(frame, { keyFrame: true });
    frame.close();
    await encoder.flush();
    const bytes = new Uint8Array(chunks[0].byteLength);
    chunks[0].copyTo(bytes);
    return Array.from(bytes);
  });
  const seq = customer.sendFrame(h264Record(Buffer.from(annexB), 640, 480, true));
  await customer.waitFor('ack', (s) => s === seq);
  await page.waitForFunction(() => document.querySelector('#stat-codec').textContent === 'H.264' && document.querySelector('#screen').width === 640);
  const centre = await page.evaluate(() => Array.from(document.querySelector('#screen').getContext('2d').getImageData(320, 240, 1, 1).data.slice(0, 3)));
  assert.ok(centre.every((v) => v > 200), `centre ${centre}`);
  assert.deepEqual(browser.problems, []);
});

test('the console shows when the customer ends the session', async () => {
  await customer.close();
  await page.locator('#status[data-state="bad"]').waitFor();
  assert.match(await page.textContent('#stage-message'), /ended the session/);
});

'use strict';
// End to end, attended, on a real headless wlroots desktop (sway): the
// customer starts support in the real tolmira-support window (a native
// Wayland client) through the accessibility bus; sway asks nothing more; a
// technician joins from the console in headless Chromium through the
// development gateway, sees the desktop through sway's screen copy, clicks
// and types into a real Wayland window through sway's virtual pointer and
// keyboard, changes the picture; Stop support ends everything and leaves
// nothing held.
//
// The cases run in order and share one session, as a person would live it.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startAgent } = require('../support/customer_desktop');
const con = require('../support/console');
const { SCREEN, clickAtPace, typeAtPace, pictureFollowsSettings, waylandAgentEnvironment } = require('../support/wayland_desktop');
const { startWaylandSessionParts, stopWaylandSession } = require('../support/wayland_session_parts');
const { requireSwaySession, swayWindows, swayCommand } = require('./support/sway_desktop');

const CUSTOMER = 'Grace Hopper';
const AGENT_APP_ID = 'com.tolmira.tolmira-support';
const parts = {};
let page;
let gateway;
let colours;
let a11y;
let agent;

test.before(async () => {
  Object.assign(parts, await startWaylandSessionParts({ requireDesktop: requireSwaySession }));
  ({ page, gateway, colours, a11y } = parts);
  agent = startAgent({ env: waylandAgentEnvironment({ gateway, home: parts.home, extra: a11y.agentEnv }) });
  parts.agent = agent;
}, { timeout: 90000 });

test.after(() => stopWaylandSession(parts), { timeout: 30000 });

/** Waits until sway's windows satisfy the condition. */
async function waitUntilWindows(condition, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const windows = await swayWindows();
    if (condition(windows)) return windows;
    if (Date.now() > deadline) throw new Error(`sway never showed ${what}: ${JSON.stringify(windows)}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

const startButtonShown = (o) => o.role === 'push button' && o.name === 'Start support';
const screenshotDir = () => process.env.TOLMIRA_E2E_SCREENSHOT_DIR ?? path.join(os.tmpdir(), 'tolmira-e2e-screenshots');

const COLOURS = '[app_id="desktop_test_window"]';

test('the customer starts support and sway asks no question of its own', async () => {
  // The customer leaves full screen to see the agent's window (it floats
  // over the colour window) and works it as a screen reader does. A window
  // sway keeps covered draws nothing, and its buttons stay as they were.
  await swayCommand(`${COLOURS} fullscreen disable`);
  await waitUntilWindows((ws) => ws.some((w) => w.appId === AGENT_APP_ID && w.visible), 'the agent\'s window in sight');
  await a11y.waitForObject(startButtonShown, 'Start support');
  await a11y.setText('text', 'Your name', CUSTOMER);
  await a11y.waitForObject((o) => o.role === 'text' && o.name === 'Your name' && o.text === CUSTOMER, 'the name typed in');
  await a11y.press('check box', 'Authorize Tolmira Support');
  await a11y.waitForObject((o) => o.role === 'check box' && o.checked, 'the consent ticked');
  await a11y.waitForObject((o) => startButtonShown(o) && o.enabled, 'Start support ready to press');
  await a11y.press('push button', 'Start support');
  await page.goto(gateway.urls.console);
  await page.locator('#lobby-list button', { hasText: CUSTOMER }).waitFor({ timeout: 30000 });
  // No share dialog on wlroots: the desktop holds the colour window and the
  // agent's, and nothing else appeared.
  await swayCommand(`${COLOURS} fullscreen enable, focus`);
  const windows = await swayWindows();
  assert.deepEqual(windows.map((w) => w.appId).sort(), [AGENT_APP_ID, 'desktop_test_window'], JSON.stringify(windows));
  const front = windows.find((w) => w.appId === 'desktop_test_window');
  assert.deepEqual(front.rect, [0, 0, SCREEN.width, SCREEN.height]);
  assert.ok(front.fullscreen && front.focused, JSON.stringify(front));
});

test('the technician joins and sees the sway desktop, its four colour blocks in place', async () => {
  await con.joinFromWaitingList(page, gateway.urls.console, CUSTOMER);
  const seen = await con.expectBlocks(page, colours.layout.blocks, SCREEN, { codec: 'JPEG' });
  assert.equal(seen.width, SCREEN.width, 'the picture has the output\'s width');
  assert.equal(seen.height, SCREEN.height, 'the picture has the output\'s height');
});

test('clicks land on the block under the technician\'s pointer, and typed text arrives exactly', async () => {
  // The outer blocks: a picture scaled or shifted on its way sends one of them to its neighbour.
  for (const [index, colour] of [[0, 'red'], [3, 'yellow']]) {
    const [x, y, w, h] = colours.layout.blocks[index].rect;
    const mark = colours.proc.out.mark();
    await clickAtPace(page, [x + w / 2, y + h / 2], SCREEN);
    await colours.clicked(colour, mark);
  }
  // The customer's cursor shows in the picture: off the blocks' centres,
  // onto the field, before the picture is read again.
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height - 4);
  const text = 'Hello, Grace: 42 ok!';
  await typeAtPace(page, text);
  await colours.fieldText(text);
  await page.click('.tab[data-tab="session"]');
  fs.mkdirSync(screenshotDir(), { recursive: true });
  await page.screenshot({ path: path.join(screenshotDir(), 'wlroots-console.png') });
});

test('picture settings change the codec and size, and the picture follows in H.264', async () => {
  await pictureFollowsSettings(page, colours);
});

test('Stop support ends the session at once and lets go of the technician\'s Shift', async () => {
  await page.click('.tab[data-tab="session"]');
  // The technician holds Shift on the view when the customer stops.
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height - 4);
  await page.locator('#viewport').focus();
  const held = colours.proc.out.mark();
  await page.keyboard.down('ShiftLeft');
  await colours.proc.line((l) => l === 'shift:down', 10000, held);

  const stopped = colours.proc.out.mark();
  await a11y.press('push button', 'Stop support');
  await page.locator('#status[data-state="bad"]').waitFor({ timeout: 10000 });
  assert.match(await page.textContent('#stage-message'), /ended the session/);
  const frames = await con.framesShown(page);
  // The window with the keyboard sees Shift let go, though the technician
  // still holds it on the console: sway holds nothing down for the agent.
  await colours.proc.line((l) => l === 'shift:up', 10000, stopped).catch((err) => {
    throw new Error(`Shift stays down on the desktop after Stop support (${err.message})`);
  });
  await page.keyboard.up('ShiftLeft');
  assert.equal(await con.framesShown(page), frames, 'no picture after the end');
  assert.ok(agent.running(), 'the program stays open, ready to start again');
  await a11y.waitForObject(startButtonShown, 'Start support again');
  assert.deepEqual(parts.browser.problems.filter((p) => !/WebSocket/.test(p)), []);
});

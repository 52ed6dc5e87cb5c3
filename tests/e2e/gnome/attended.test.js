'use strict';
// End to end, attended, on a real headless GNOME desktop: the customer starts
// support in the real tolmira-support window (a native Wayland client) with
// the keyboard; a technician joins from the console in headless Chromium
// through the development gateway, sees the desktop through mutter's screen
// cast, clicks and types into a real Wayland text field, changes the
// picture; a still screen sends nothing; Stop support ends everything.
//
// The cases run in order and share one session, as a person would live it.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { waitUntil } = require('../../../tools/gateway/test/support/harness');
const { startAgent } = require('../support/customer_desktop');
const con = require('../support/console');
const { SCREEN, clickAtPace, typeAtPace, pictureFollowsSettings, waylandAgentEnvironment } = require('../support/wayland_desktop');
const { SHARE_DIALOG_TOOL, answerShareDialog, requireGnomeSession, startHands } = require('./support/gnome_desktop');
const { startWaylandSessionParts, stopWaylandSession } = require('../support/wayland_session_parts');
const { saveConsolePicture } = require('../support/console_picture');

const CUSTOMER = 'Ada Lovelace';
const parts = {};
let page;
let gateway;
let colours;
let hands;
let a11y;
let agent;
let session;

test.before(async () => {
  Object.assign(parts, await startWaylandSessionParts({ requireDesktop: requireGnomeSession, startHands }));
  ({ page, gateway, colours, hands, a11y } = parts);
  agent = startAgent({ env: waylandAgentEnvironment({ gateway, home: parts.home, extra: a11y.agentEnv }) });
  parts.agent = agent;
}, { timeout: 90000 });

test.after(() => stopWaylandSession(parts), { timeout: 30000 });

const focusedField = (o) => o.role === 'text' && o.name === 'Your name' && o.focused;
const startButtonShown = (o) => o.role === 'push button' && o.name === 'Start support';
const startButtonFocused = (o) => startButtonShown(o) && o.focused;

/** The customer types a name, ticks consent and presses Start support, all with the keyboard. */
async function startByKeyboard(name) {
  // The window opens over the colour window with the focus in the name field.
  await a11y.waitForObject(focusedField, 'the name field with the keyboard focus');
  await hands.keys('ctrl+a');
  await hands.typeText(name);
  // Enter moves on to the consent box, Space ticks it, Tab reaches Start support and Space presses it.
  await hands.keys('Return', 'space', 'Tab', 'space');
}

const gatewaySession = () => [...gateway.gateway.registry.sessions.values()].find((s) => s.technician);
const screenshotDir = () => process.env.TOLMIRA_E2E_SCREENSHOT_DIR ?? path.join(os.tmpdir(), 'tolmira-e2e-screenshots');

test('declining the desktop\'s share dialog ends Start with the refused permission', async () => {
  assert.ok(fs.existsSync(SHARE_DIALOG_TOOL), `${SHARE_DIALOG_TOOL} is missing`);
  await startByKeyboard(CUSTOMER);
  session = { env: process.env };
  assert.equal(await answerShareDialog(session, 'cancel'), true);
  const shown = await a11y.waitForObject((o) => /not allowed in the desktop's sharing dialog/.test(o.text || o.name), 'the refused permission');
  assert.match(shown.text || shown.name, /^Screen sharing was not allowed in the desktop's sharing dialog\. Press Start support and choose Share to try again\.$/);
  await a11y.waitForObject(startButtonShown, 'Start support again');
  await page.goto(gateway.urls.console);
  await page.waitForTimeout(1000);
  assert.equal(await page.locator('#lobby-list button', { hasText: CUSTOMER }).count(), 0, 'no session waits for a technician');
});

test('the customer starts support with the keyboard alone', async () => {
  // Name and consent stay from the declined start, and the keyboard focus
  // stays on Start support: Space presses it again.
  await a11y.waitForObject(startButtonFocused, 'Start support with the keyboard focus');
  await hands.keys('space');
  await answerShareDialog(session, 'share');
  await page.goto(gateway.urls.console);
  await page.locator('#lobby-list button', { hasText: CUSTOMER }).waitFor({ timeout: 30000 });
});

test('the technician joins and sees the GNOME desktop with the agent\'s window on it', async () => {
  await con.joinFromWaitingList(page, gateway.urls.console, CUSTOMER);
  // The agent's window covers the left of the screen; the right of the blue
  // block and the yellow one show beside it.
  const [blue, yellow] = colours.layout.blocks.slice(2);
  const beside = [{ ...blue, rect: [blue.rect[0] + blue.rect[2] * 0.8, 100, 20, 20] }, yellow];
  const seen = await con.expectBlocks(page, beside, SCREEN, { codec: 'JPEG' });
  assert.equal(seen.width, SCREEN.width, 'the picture has the monitor\'s width');
  assert.equal(seen.height, SCREEN.height, 'the picture has the monitor\'s height');
  // scripts/e2e-screenshots.sh --wayland keeps it in docs/images/.
  fs.mkdirSync(screenshotDir(), { recursive: true });
  await saveConsolePicture(page, path.join(screenshotDir(), 'gnome-customer-desktop.png'));
});

test('a click on the Wayland window raises it, and typed text arrives exactly in its field', async () => {
  const yellow = colours.layout.blocks[3].rect;
  const mark = colours.proc.out.mark();
  await clickAtPace(page, [yellow[0] + yellow[2] / 2, yellow[1] + yellow[3] / 2], SCREEN);
  await colours.clicked('yellow', mark);
  // Full screen and in front now: all four blocks are seen.
  await con.expectBlocks(page, colours.layout.blocks, SCREEN, { codec: 'JPEG' });
  // The field kept the window's keyboard focus.
  const text = 'Hello, Ada: 42 ok!';
  await typeAtPace(page, text);
  await colours.fieldText(text);
  await page.click('.tab[data-tab="session"]');
  await page.screenshot({ path: path.join(screenshotDir(), 'gnome-technician-console.png') });
});

test('picture settings change the codec and size, and the picture follows in H.264', async () => {
  await pictureFollowsSettings(page, colours);
});

test('a still screen sends no new pictures, and the next change does', async () => {
  const stats = gatewaySession().stats;
  const sample = async (ms) => {
    const before = [stats.framesFromCustomer, stats.videoBytesFromCustomer];
    await new Promise((r) => setTimeout(r, ms));
    return [stats.framesFromCustomer - before[0], stats.videoBytesFromCustomer - before[1]];
  };
  // H.264 sends a picture only when the screen changes.
  await con.applySettings(page, { codec: 'h264', maxWidth: 1280, fps: 30 });
  await con.expectBlocks(page, colours.layout.blocks, SCREEN, { codec: 'H.264' });
  await sample(1000); // the change of settings settles
  assert.deepEqual(await sample(2000), [0, 0], 'H.264 pictures over two seconds of a still screen');
  const before = stats.framesFromCustomer;
  await hands.typeText('.');
  await colours.fieldText('Hello, Ada: 42 ok!.');
  await waitUntil(() => stats.framesFromCustomer > before, 'a picture of the changed field');

  // JPEG at 30 pictures a second repeats the unchanged picture once a second, no more.
  await con.applySettings(page, { codec: 'jpeg', maxWidth: 1280, fps: 30 });
  await con.expectBlocks(page, colours.layout.blocks, SCREEN, { codec: 'JPEG' });
  await sample(1000);
  const [frames, bytes] = await sample(3000);
  assert.ok(frames >= 2 && frames <= 4, `${frames} JPEG pictures over three seconds of a still screen`);
  const last = await sample(1100);
  assert.equal(last[0], 1, 'one repeat in a second');
  assert.equal(last[1] * frames, bytes, 'the repeats are the same picture');
});

test('Stop support in the customer\'s window ends everything at once', async () => {
  await page.click('.tab[data-tab="session"]');
  // The technician holds Shift on the view when the customer stops.
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height - 4);
  await page.locator('#viewport').focus();
  const stats = gatewaySession().stats;
  const toCustomer = () => stats.messagesToCustomer + stats.packetsToCustomer;
  const sent = toCustomer();
  await page.keyboard.down('ShiftLeft');
  await waitUntil(() => toCustomer() > sent, 'the Shift sent to the agent');
  await new Promise((r) => setTimeout(r, 300));

  // The agent's window is behind the full-screen colour window: the customer
  // presses Stop support as a screen reader does.
  await a11y.press('push button', 'Stop support');
  await page.locator('#status[data-state="bad"]').waitFor({ timeout: 10000 });
  assert.match(await page.textContent('#stage-message'), /ended the session/);
  const frames = await con.framesShown(page);

  // The customer's own keyboard types a small letter: the technician's Shift is not held any more.
  const typed = colours.currentText();
  await hands.typeText('x');
  await colours.fieldText(`${typed}x`);
  await page.keyboard.up('ShiftLeft');
  assert.equal(await con.framesShown(page), frames, 'no picture after the end');
  assert.ok(agent.running(), 'the program stays open, ready to start again');
  await a11y.waitForObject(startButtonShown, 'Start support again');
  assert.deepEqual(parts.browser.problems.filter((p) => !/WebSocket/.test(p)), []);
});


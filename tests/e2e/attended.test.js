'use strict';
// End to end, attended: a customer at the keyboard of a real X desktop starts
// support in the real tolmira-support window; a technician joins from the
// console in headless Chromium through the development gateway, sees the
// desktop, types into a real X text field, changes the picture, chats and
// sends a file; Stop support in the customer's window ends everything.
//
// The cases run in order and share one session, as a person would live it.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const os = require('node:os');
const { waitUntil } = require('../../tools/gateway/test/support/harness');
const { agentEnvironment, startAgent } = require('./support/customer_desktop');
const { startSessionParts, stopSession } = require('./support/session_parts');
const con = require('./support/console');
const { check } = require('./support/processes');

const CUSTOMER = 'Grace Hopper';
let display;
let gateway;
let browser;
let page;
let colours;
let home;
let agent;
let layout;

test.before(async () => {
  ({ display, gateway, browser, page, colours, home } = await startSessionParts());
  agent = startAgent({ env: agentEnvironment({ display, gateway, home }) });
}, { timeout: 90000 });

test.after(() => stopSession({ agent, colours, browser, gateway, display, home }), { timeout: 30000 });

test('the customer starts support with the keyboard alone', async () => {
  const window = await display.windowNamed('Tolmira Support');
  await display.activate(window);
  // The name field has the focus; Enter moves on to the consent box, Space
  // ticks it, Tab reaches Start support and Space presses it.
  await display.typeText(CUSTOMER);
  await display.keys('Return', 'space', 'Tab', 'space');
  await page.goto(gateway.urls.console);
  await page.locator('#lobby-list button', { hasText: CUSTOMER }).waitFor({ timeout: 30000 });
});

test('the technician joins from the waiting list and sees the desktop in JPEG', async () => {
  await con.joinFromWaitingList(page, gateway.urls.console, CUSTOMER);
  layout = await colours.layout();
  await con.expectBlocks(page, layout.blocks, display.screen, { codec: 'JPEG' });
});

test('a click into a real X text field and typing there arrive with the right characters', async () => {
  const [x, y, w, h] = layout.field;
  const mark = colours.proc.out.mark();
  await con.clickScreenAt(page, [x + w / 2, y + h / 2], display.screen);
  await colours.fieldFocused(mark);
  const text = 'Hello, Grace: 42 ok!';
  await con.typeOnView(page, text);
  await colours.fieldText(text);
  const held = await colours.heldWhen((h) => h.keys === '');
  assert.equal(held.keys, '', 'no key is left down after typing');
});

test('picture settings change the codec and size, and the picture follows in H.264', async () => {
  await con.applySettings(page, { codec: 'h264', maxWidth: 960, fps: 30 });
  const seen = await con.expectBlocks(page, layout.blocks, display.screen, { codec: 'H.264' });
  assert.ok(seen.width <= 960, `picture width ${seen.width} after max_width 960`);
  assert.equal(seen.width / seen.height, display.screen.width / display.screen.height, 'the picture keeps the screen\'s shape');
  await con.applySettings(page, { codec: 'jpeg', maxWidth: 1280 });
  const back = await con.expectBlocks(page, layout.blocks, display.screen, { codec: 'JPEG' });
  assert.equal(back.width, 1280);
});

test('screenshots of both sides during the session', async () => {
  // scripts/e2e-screenshots.sh keeps them in docs/screenshots/.
  const dir = process.env.TOLMIRA_E2E_SCREENSHOT_DIR ?? path.join(os.tmpdir(), 'tolmira-e2e-screenshots');
  fs.mkdirSync(dir, { recursive: true });
  await page.click('.tab[data-tab="session"]');
  await con.expectBlocks(page, layout.blocks, display.screen, { codec: 'JPEG' });
  await page.screenshot({ path: path.join(dir, 'e2e-technician-console.png') });
  await check('import', ['-window', 'root', path.join(dir, 'e2e-customer-desktop.png')], { env: display.env });
});

test('chat from the technician reaches the customer\'s session', async () => {
  const session = [...gateway.gateway.registry.sessions.values()].find((s) => s.technician);
  const before = session.stats.messagesToCustomer;
  await page.click('.tab[data-tab="chat"]');
  await page.fill('#chat-input', 'Hello Grace, I can see your screen now.');
  await page.press('#chat-input', 'Enter');
  await page.locator('#chat-log li.from-me', { hasText: 'I can see your screen' }).waitFor();
  // The gateway relayed it to the agent, and the session carries on with pictures.
  await waitUntil(() => session.stats.messagesToCustomer > before, 'the chat line relayed to the customer');
  const frames = session.stats.framesFromCustomer;
  colours.proc.send('flip');
  await waitUntil(() => session.stats.framesFromCustomer > frames, 'a picture after the chat line');
  colours.proc.send('flip');
  assert.ok(session.customerOpen, 'the customer is still connected');
  // The customer's reply and the chat panel come with the customer's chat window.
});

test('a file offered to the customer is saved where the customer chooses, SHA-256 checked', async () => {
  await page.click('.tab[data-tab="files"]');
  const file = path.join(gateway.stateDir, 'driver-update.pkg');
  const content = crypto.randomBytes(150000);
  fs.writeFileSync(file, content);
  await page.setInputFiles('#file-input', file);
  // The customer's window asks where to save it; the customer types a place.
  const dialog = await display.windowNamed('Save file');
  await display.activate(dialog);
  const saved = path.join(home, 'driver-update.pkg');
  await display.keys('ctrl+a');
  await display.typeText(saved);
  await display.keys('Return');
  const transfer = page.locator('.transfer', { hasText: 'driver-update.pkg' });
  await transfer.getByText('Sent ✓', { exact: false }).waitFor({ timeout: 30000 });
  const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
  const deadline = Date.now() + 20000;
  while (!fs.existsSync(saved) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
  assert.equal(digest(fs.readFileSync(saved)), digest(content));
  const partial = fs.readdirSync(home, { recursive: true }).filter((f) => String(f).endsWith('.tolmira-download'));
  assert.deepEqual(partial, []);
});

test('copy and paste through the clipboard both ways, and a copy of the customer\'s selection', async () => {
  // The customer copies the field's text in their own application.
  await display.activate(await display.windowNamed('Tolmira E2E desktop'));
  await display.keys('ctrl+a', 'ctrl+c');
  await page.click('.tab[data-tab="clipboard"]');
  await page.click('#clip-read');
  await page.locator('#clip-text', { hasText: 'Hello, Grace: 42 ok!' }).waitFor({ timeout: 15000 });
  assert.equal(await page.textContent('#clip-text'), 'Hello, Grace: 42 ok!');

  // The technician's text replaces the selection in the customer's field.
  await page.fill('#clip-write-text', 'Pasted by the technician');
  await page.click('#clip-paste');
  await page.locator('#clip-write-status', { hasText: 'Done.' }).waitFor({ timeout: 15000 });
  await colours.fieldText('Pasted by the technician');

  // The customer types new text and selects it (the clipboard still holds the
  // pasted text); the technician copies the selection: the agent presses copy itself.
  await display.keys('ctrl+a');
  await display.typeText('Selected by the customer');
  await colours.fieldText('Selected by the customer');
  await display.keys('ctrl+a');
  await page.click('#clip-copy');
  await page.locator('#clip-text', { hasText: 'Selected by the customer' }).waitFor({ timeout: 15000 });
  const held = await colours.heldWhen((h) => h.keys === '');
  assert.equal(held.keys, '', 'no key is left down after the paste and the copy');
});

test('chat and a file from the customer\'s window reach the technician', async () => {
  const window = await display.windowNamed('Tolmira Support');
  await display.activate(window);
  // Stop support has the focus since Start; Tab reaches Chat and files.
  await display.keys('Tab', 'space');
  await display.windowNamed('Chat and files');
  await display.typeText('Thanks, I can see you too.');
  await display.keys('Return');
  await page.click('.tab[data-tab="chat"]');
  await page.locator('#chat-log li', { hasText: 'Thanks, I can see you too.' }).waitFor({ timeout: 15000 });

  // A file from the customer: Send file… comes after Send.
  const content = crypto.randomBytes(200000);
  const sent = path.join(home, 'screenshot-of-the-error.png');
  fs.writeFileSync(sent, content);
  await display.keys('Tab', 'Tab', 'space');
  await display.activate(await display.windowNamed('Send a file'));
  await display.keys('ctrl+a');
  await display.typeText(sent);
  await display.keys('Return');
  await page.click('.tab[data-tab="files"]');
  const offer = page.locator('.transfer', { hasText: 'screenshot-of-the-error.png' });
  await offer.getByRole('button', { name: 'Accept' }).click({ timeout: 15000 });
  await offer.getByText('Received and verified', { exact: false }).waitFor({ timeout: 30000 });
  const digest = crypto.createHash('sha256').update(content).digest('hex');
  assert.match(await offer.textContent(), new RegExp(digest));
  await display.activate(await display.windowNamed('Chat and files'));

  // Closing the panel gives the focus back to Chat and files; Stop support is before it.
  await display.keys('Escape', 'shift+Tab');
});

test('Stop support in the customer\'s window ends everything at once', async () => {
  await page.click('.tab[data-tab="session"]');
  // The technician holds Shift on the view when the customer stops.
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height - 4);
  await page.locator('#viewport').focus();
  await page.keyboard.down('ShiftLeft');
  const heldBefore = await colours.heldWhen((h) => h.keys !== '');
  assert.notEqual(heldBefore.keys, '', 'the technician\'s Shift is down on the X server');

  // Stop support has the keyboard focus in the customer's window since Start.
  const window = await display.windowNamed('Tolmira Support');
  await display.activate(window);
  await display.keys('space');

  await page.locator('#status[data-state="bad"]').waitFor({ timeout: 10000 });
  assert.match(await page.textContent('#stage-message'), /ended the session/);
  const frames = await con.framesShown(page);
  const held = await colours.heldWhen((h) => h.keys === '');
  assert.equal(held.keys, '', 'no key is left down');
  assert.equal(held.buttons, '0', 'no mouse button is left down');
  await page.keyboard.up('ShiftLeft');
  assert.equal(await con.framesShown(page), frames, 'no picture after the end');
  assert.ok(agent.running(), 'the program stays open, ready to start again');
  assert.deepEqual(browser.problems.filter((p) => !/WebSocket/.test(p)), []);
});

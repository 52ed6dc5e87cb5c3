'use strict';
// End to end, unattended: the bundle installed the way a user installs it,
// unattended access enabled from its command line, and the installed program
// started as the login item starts it. Nobody is at the keyboard: the agent
// starts a session by itself with an invisible window, the technician joins
// from the waiting list, sees and drives the desktop while a notice tells the
// person at the computer; offered files are
// declined by design; when the technician leaves, held keys are released and
// the agent waits for the next technician.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { BUILD, agentEnvironment, startAgent } = require('./support/customer_desktop');
const { startSessionParts, stopSession } = require('./support/session_parts');
const { check, run } = require('./support/processes');
const { applyKnob } = require('../../tools/gateway/lib/knobs');
const con = require('./support/console');

const DEVICE = 'Front desk';
let display;
let gateway;
let browser;
let page;
let colours;
let home;
let bundle;
let env;
let agent;
let layout;

// Records each call and succeeds, in place of the systemd user service.
const RECORDING_LAUNCHCTL = `#!/bin/sh
for a; do printf '[%s]' "$a"; done >> "$(dirname "$0")/launchctl-calls"
echo >> "$(dirname "$0")/launchctl-calls"
`;

test.before(async () => {
  ({ display, gateway, browser, page, colours, home } = await startSessionParts());
  // TOLMIRA_INSTALLED_BUNDLE names a bundle a package already installed;
  // otherwise the build is installed the way a user installs it.
  bundle = process.env.TOLMIRA_INSTALLED_BUNDLE;
  if (!bundle) {
    bundle = path.join(home, 'Applications', 'Tolmira Support.app');
    await check('cmake', ['--install', BUILD, '--prefix', bundle]);
  }
  const launchctl = path.join(home, 'recording', 'launchctl');
  fs.mkdirSync(path.dirname(launchctl));
  fs.writeFileSync(launchctl, RECORDING_LAUNCHCTL, { mode: 0o755 });
  env = { ...agentEnvironment({ display, gateway, home }), TOLMIRA_LAUNCHCTL: launchctl };
}, { timeout: 120000 });

test.after(() => stopSession({ agent, colours, browser, gateway, display, home }), { timeout: 30000 });

const program = () => path.join(bundle, 'bin', 'tolmira-support');

test('unattended access is enabled from the installed bundle', async () => {
  const r = await run(program(), ['--install-unattended', '--name', DEVICE], { env });
  assert.equal(r.code, 0, r.stderr);
  const calls = fs.readFileSync(path.join(home, 'recording', 'launchctl-calls'), 'utf8');
  assert.match(calls, /\[bootstrap\]\[gui\/\d+\]\[[^\]]*com\.tolmira\.support\.unattended\.plist\]/);
  const status = await run(program(), ['--status-unattended'], { env });
  assert.equal(status.code, 0, status.stderr);
  assert.match(status.stdout, new RegExp(DEVICE));
});

test('started as the login item starts it, the program waits for a technician with no window', async () => {
  agent = startAgent({ env, args: ['--unattended'], program: program() });
  await page.goto(gateway.urls.console);
  await page.locator('#lobby-list button', { hasText: DEVICE }).waitFor({ timeout: 30000 });
  const shown = await run('xdotool', ['search', '--onlyvisible', '--name', '^Tolmira Support$'], { env: display.env });
  assert.equal(shown.stdout.trim(), '', 'no window is shown');
});

// The windows named "Tolmira Support" that the display shows.
async function shownWindows() {
  const shown = await run('xdotool', ['search', '--onlyvisible', '--name', '^Tolmira Support$'], { env: display.env });
  return shown.stdout.trim().split('\n').filter(Boolean);
}

test('the technician joins, sees the desktop in JPEG and H.264 and types into a real text field', async () => {
  await con.joinFromWaitingList(page, gateway.urls.console, DEVICE);
  layout = await colours.layout();
  await con.expectBlocks(page, layout.blocks, display.screen, { codec: 'JPEG' });
  await con.applySettings(page, { codec: 'h264', maxWidth: 1280 });
  const seen = await con.expectBlocks(page, layout.blocks, display.screen, { codec: 'H.264' });
  assert.equal(seen.width, 1280);

  const [x, y, w, h] = layout.field;
  const mark = colours.proc.out.mark();
  await con.clickScreenAt(page, [x + w / 2, y + h / 2], display.screen);
  await colours.fieldFocused(mark);
  await con.typeOnView(page, 'Unattended, ok!');
  await colours.fieldText('Unattended, ok!');
  // Whoever is at the computer sees that a technician is connected.
  assert.equal((await shownWindows()).length, 1, 'the notice is shown while the technician is connected');
});

test('a file offered to an unattended computer is declined and nothing lands', async () => {
  await page.click('.tab[data-tab="files"]');
  const file = path.join(gateway.stateDir, 'setup.sh');
  fs.writeFileSync(file, crypto.randomBytes(40000));
  await page.setInputFiles('#file-input', file);
  await page.locator('.transfer', { hasText: 'setup.sh' }).getByText('Declined by the customer.').waitFor({ timeout: 15000 });
  const stray = fs.readdirSync(home, { recursive: true }).filter((f) => String(f).includes('setup.sh'));
  assert.deepEqual(stray, []);
});

test('the technician leaving releases held keys and the computer waits for the next one', async () => {
  await page.click('.tab[data-tab="session"]');
  await page.locator('#viewport').focus();
  await page.keyboard.down('ShiftLeft');
  assert.notEqual((await colours.heldWhen((h) => h.keys !== '')).keys, '', 'Shift is down on the X server');
  // The console would release it on leaving; a technician who is cut off cannot.
  applyKnob(gateway.gateway.registry.get(await supportId()), { op: 'disconnectTechnician' });
  assert.equal((await colours.heldWhen((h) => h.keys === '')).keys, '', 'no key is left down');
  await page.keyboard.up('ShiftLeft');
  await page.goto(gateway.urls.console);
  await page.locator('#lobby-list button', { hasText: DEVICE }).waitFor({ timeout: 30000 });
  assert.ok(agent.running());
  assert.deepEqual(await shownWindows(), [], 'the notice goes with the technician');
});

async function supportId() {
  return page.textContent('#fact-support-id').then((t) => t.replace(/\s/g, ''));
}
test('the program ended by its service manager ends the session and leaves no key held', async () => {
  await con.joinFromWaitingList(page, gateway.urls.console, DEVICE);
  await con.expectBlocks(page, layout.blocks, display.screen, { codec: 'JPEG' });
  await page.locator('#viewport').focus();
  await page.keyboard.down('ShiftLeft');
  assert.notEqual((await colours.heldWhen((h) => h.keys !== '')).keys, '', 'Shift is down on the X server');
  const ended = await agent.stop('SIGTERM');
  await page.locator('#status[data-state="bad"]').waitFor({ timeout: 10000 });
  assert.equal((await colours.heldWhen((h) => h.keys === '')).keys, '', 'no key is left down');
  await page.keyboard.up('ShiftLeft');
  assert.deepEqual(ended, { code: 0, signal: null }, 'the program ends cleanly');
});

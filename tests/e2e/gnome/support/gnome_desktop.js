'use strict';
// The customer's side on a real headless GNOME desktop (scripts/
// with-headless-gnome.sh: mutter, PipeWire, WirePlumber, a private session
// bus): the customer's keyboard and mouse through mutter's remote-desktop
// interface (gnome_hands.py) and the desktop's own share dialog. What every
// Wayland desktop shares is in ../../support/wayland_desktop.js.

const fs = require('node:fs');
const path = require('node:path');
const { spawnLines, check } = require('../../support/processes');
const { PYTHON, LAUNCHER } = require('../../support/wayland_desktop');

const HANDS = path.join(__dirname, 'gnome_hands.py');

/** Fails with the way to get a GNOME desktop when the test runs outside one. */
function requireGnomeSession() {
  for (const name of ['WAYLAND_DISPLAY', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_RUNTIME_DIR']) {
    if (!process.env[name]) throw new Error(`${name} is not set: run under scripts/with-headless-gnome.sh (scripts/e2e-gnome.sh does)`);
  }
  for (const file of [PYTHON, LAUNCHER]) {
    if (!fs.existsSync(file)) throw new Error(`${file} is missing: run scripts/install-deps.sh`);
  }
}

/** The customer's keyboard and mouse; each action resolves once mutter has taken it. */
async function startHands() {
  const proc = spawnLines(PYTHON, [HANDS]);
  await proc.line((l) => l === 'ready', 15000).catch((err) => {
    throw new Error(`the customer's keyboard did not start: ${proc.stderr} (${err.message})`);
  });
  const act = async (line) => {
    const mark = proc.out.mark();
    proc.send(line);
    const answer = await proc.line((l) => l === 'ok' || l.startsWith('error'), 20000, mark);
    if (answer !== 'ok') throw new Error(`${line}: ${answer}`);
  };
  return {
    typeText: (text) => act(`type ${text}`),
    keys: (...names) => act(`key ${names.join(' ')}`),
    click: ([x, y]) => act(`click ${x} ${y}`),
    stop: () => proc.stop(),
  };
}

/**
 * Answers the desktop's own share dialog that follows Start support, with
 * `share` (remote interaction allowed) or `cancel`, through the
 * answer_share_dialog tool (tests/os/), which waits for the dialog on this
 * desktop and answers it with the keyboard as a customer would.
 */
const SHARE_DIALOG_TOOL = path.join(__dirname, '..', '..', '..', 'os', 'answer_share_dialog');
async function answerShareDialog(session, answer) {
  if (!fs.existsSync(SHARE_DIALOG_TOOL)) throw new Error(`${SHARE_DIALOG_TOOL} is missing`);
  await check('python3', [SHARE_DIALOG_TOOL, answer], { env: session.env ?? process.env });
  return true;
}

module.exports = { SHARE_DIALOG_TOOL, requireGnomeSession, startHands, answerShareDialog };

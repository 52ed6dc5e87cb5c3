'use strict';
// The customer's side on a real headless sway desktop (scripts/
// with-headless-sway.sh: sway with one 1280x720 output on a private session
// bus): the windows sway manages, read and arranged through its IPC socket,
// so a test sees which windows are up, which is in front and where.

const fs = require('node:fs');
const { check } = require('../../support/processes');
const { PYTHON, LAUNCHER } = require('../../support/wayland_desktop');

/** Fails with the way to get a sway desktop when the test runs outside one. */
function requireSwaySession() {
  for (const name of ['WAYLAND_DISPLAY', 'SWAYSOCK', 'DBUS_SESSION_BUS_ADDRESS', 'XDG_RUNTIME_DIR']) {
    if (!process.env[name]) throw new Error(`${name} is not set: run under scripts/with-headless-sway.sh (scripts/e2e-wlroots.sh does)`);
  }
  for (const file of [PYTHON, LAUNCHER, '/usr/bin/swaymsg']) {
    if (!fs.existsSync(file)) throw new Error(`${file} is missing: run scripts/install-deps.sh`);
  }
}

/** Every window sway holds now: { appId, title, rect: [x, y, w, h], visible, focused, fullscreen }. */
async function swayWindows() {
  const tree = JSON.parse(await check('swaymsg', ['-r', '-t', 'get_tree']));
  const windows = [];
  const walk = (node) => {
    if (node.pid) {
      const { x, y, width, height } = node.rect;
      windows.push({
        appId: node.app_id,
        title: node.name,
        rect: [x, y, width, height],
        visible: node.visible,
        focused: node.focused,
        fullscreen: node.fullscreen_mode !== 0,
      });
    }
    for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
  };
  walk(tree);
  return windows;
}

/** Runs a sway command, as a key binding of the desktop would; fails when sway refuses it. */
async function swayCommand(command) {
  const answers = JSON.parse(await check('swaymsg', ['-r', command]));
  const refused = answers.filter((a) => !a.success);
  if (refused.length > 0) throw new Error(`sway refused ${command}: ${JSON.stringify(refused)}`);
}

module.exports = { requireSwaySession, swayWindows, swayCommand };

'use strict';
// The customer's window as a screen reader sees it: a private D-Bus session
// bus with the desktop's accessibility bus on it, so the benchmarks can read
// the texts the window shows and find its buttons to click them
// (accessible_window.py, through AT-SPI). Qt publishes its widgets there
// when QT_LINUX_ACCESSIBILITY_ALWAYS_ON is set.

const fs = require('node:fs');
const path = require('node:path');
const { spawnLines, check } = require('./processes');

const LAUNCHER = '/usr/libexec/at-spi-bus-launcher';
const PYTHON = '/usr/bin/python3';
const HELPER = path.join(__dirname, 'accessible_window.py');

async function startAccessibilityBus(display) {
  const displayEnv = display.env;
  if (!fs.existsSync(LAUNCHER)) throw new Error(`${LAUNCHER} is missing: apt-get install -y at-spi2-core`);
  await check(PYTHON, ['-c', 'import pyatspi']).catch(() => {
    throw new Error('pyatspi is missing: apt-get install -y python3-pyatspi gir1.2-atspi-2.0');
  });
  const bus = spawnLines('dbus-daemon', ['--session', '--nofork', '--print-address'], { env: displayEnv });
  const address = (await bus.line((l) => l.startsWith('unix:'), 10000)).trim();
  const env = { ...displayEnv, DBUS_SESSION_BUS_ADDRESS: address };
  const launcher = spawnLines(LAUNCHER, ['--launch-immediately'], { env });
  const helper = (...args) => check(PYTHON, [HELPER, ...args], { env });
  return {
    /** What a program must have in its environment to show up on the bus. */
    agentEnv: { DBUS_SESSION_BUS_ADDRESS: address, QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1' },
    /** Every object of the window and its dialogs: { role, name, text }. */
    async texts() {
      return JSON.parse(await helper('texts'));
    },
    /** Milliseconds the window takes to answer one question through the bus. */
    async answersInMs() {
      return Number((await helper('answers')).trim());
    },
    /** Clicks the middle of the object, as the customer would. */
    async click(role, name) {
      const [x, y, w, h] = (await helper('where', role, name)).trim().split(' ').map(Number);
      // No --sync: it waits for the pointer to move, which it never does when it
      // is already there (a second click on the same button). The server takes
      // the move and the click in order, from one connection.
      await display.xdotool('mousemove', String(Math.round(x + w / 2)), String(Math.round(y + h / 2)), 'click', '1');
    },
    async close() {
      await launcher.stop();
      await bus.stop();
    },
  };
}

module.exports = { startAccessibilityBus };

'use strict';
// The customer's side on a real headless Wayland desktop (GNOME under
// scripts/with-headless-gnome.sh, sway under scripts/with-headless-sway.sh):
// the full-screen Wayland window of known colours with its text field
// (tests/os/desktop_test_window.cpp), the agent's window read and pressed
// through the accessibility bus, clicks and keys on the console's view at a
// person's pace, and the agent's own environment there.

const { spawnLines, check, run } = require('./processes');
const { builtProgram, fieldHolds } = require('./customer_desktop');
const assert = require('node:assert/strict');
const con = require('./console');

const { keysFor } = con;

const PYTHON = '/usr/bin/python3';
const ACCESSIBLE_WINDOW = `${__dirname}/accessible_window.py`;
const LAUNCHER = '/usr/libexec/at-spi-bus-launcher';
// The one output both headless desktops start with.
const SCREEN = { width: 1280, height: 720 };

/**
 * The full-screen window of known colours: four blocks side by side (red,
 * green, blue, yellow) over all but a one-line text field along the bottom,
 * which keeps the keyboard focus and reports every change of its text. A
 * click on a block is reported with the block's colour.
 */
async function startColourWindow() {
  const proc = spawnLines(builtProgram('desktop_test_window'), [], { env: { ...process.env, QT_QPA_PLATFORM: 'wayland' } });
  await proc.line((l) => l === 'ready', 20000).catch((err) => {
    throw new Error(`the window of known colours never showed with the focus: ${proc.stderr} (${err.message})`);
  });
  const quarter = SCREEN.width / 4;
  const rgb = [[255, 0, 0], [0, 255, 0], [0, 0, 255], [255, 255, 0]];
  return {
    proc,
    layout: {
      // The blocks' top halves: the field below them is one line high.
      blocks: rgb.map((c, i) => ({ rect: [i * quarter, 0, quarter, SCREEN.height / 2], rgb: c })),
    },
    /** Waits until a click on the block of that colour arrives, from history index `since` on. */
    clicked: (colour, since) => proc.line((l) => l === `click:${colour}`, 10000, since),
    /** Waits until the field holds exactly this text. */
    fieldText: (text, timeoutMs) => fieldHolds(proc, text, timeoutMs),
    /** The text the field holds now, as its last report says. */
    currentText() {
      const last = proc.out.history.filter((h) => h.event === 'line' && h.data.startsWith('text:')).pop();
      return last?.data.slice(5) ?? '';
    },
    stop: () => proc.stop(),
  };
}

/**
 * The desktop's accessibility bus on the session bus, so the agent's window
 * can be read and its buttons pressed as a screen reader does; the agent
 * needs `agentEnv` in its environment to show up there.
 */
async function startAccessibility() {
  await check(PYTHON, ['-c', 'import gi, pyatspi']).catch(() => {
    throw new Error('python3-gi or pyatspi is missing: apt-get install -y python3-gi python3-pyatspi gir1.2-atspi-2.0');
  });
  const launcher = spawnLines(LAUNCHER, ['--launch-immediately']);
  const helper = (...args) => check(PYTHON, [ACCESSIBLE_WINDOW, ...args]);
  return {
    agentEnv: { QT_LINUX_ACCESSIBILITY_ALWAYS_ON: '1' },
    /** Every object of the window and its dialogs: { role, name, text, checked, focused, enabled }. */
    texts: async () => JSON.parse(await helper('texts')),
    /** Waits until one of the window's objects satisfies the condition; returns it. */
    async waitForObject(condition, what, timeoutMs = 20000) {
      const deadline = Date.now() + timeoutMs;
      let seen = [];
      for (;;) {
        const r = await run(PYTHON, [ACCESSIBLE_WINDOW, 'texts']);
        if (r.code === 0) {
          seen = JSON.parse(r.stdout);
          const found = seen.find(condition);
          if (found) return found;
        }
        if (Date.now() > deadline) {
          throw new Error(`the agent's window never showed ${what}; it shows ${JSON.stringify(seen.map((o) => o.text || o.name).filter(Boolean))}`);
        }
        await new Promise((r2) => setTimeout(r2, 200));
      }
    },
    /** Presses a button by its accessible action, as a screen reader user does. */
    press: (role, name) => helper('press', role, name),
    /** Puts text into an editable object, as a screen reader user does. */
    setText: (role, name, text) => helper('settext', role, name, text),
    close: () => launcher.stop(),
  };
}

/**
 * A click on the console's picture at a point of the customer's screen, at a
 * person's pace: pressed and released apart, as a hand does. Back to back, a
 * Qt Wayland client on headless mutter 43 loses some presses.
 */
async function clickAtPace(page, [x, y], screen) {
  const box = await page.locator('#screen').boundingBox();
  await page.mouse.move(box.x + (x / screen.width) * box.width, box.y + (y / screen.height) * box.height);
  await page.waitForTimeout(80);
  await page.mouse.down();
  await page.waitForTimeout(80);
  await page.mouse.up();
}

/** Types text on the console's view key by key, Shift included, at a person's pace, for the same reason. */
async function typeAtPace(page, text) {
  for (const ch of text) {
    await page.keyboard.press(keysFor(ch), { delay: 40 });
    await page.waitForTimeout(40);
  }
}

/**
 * Picture settings from the console: H.264 at max width 960 keeps the blocks
 * and the screen's shape, and JPEG at 1280 brings the full size back.
 */
async function pictureFollowsSettings(page, colours) {
  await con.applySettings(page, { codec: 'h264', maxWidth: 960, fps: 30 });
  const seen = await con.expectBlocks(page, colours.layout.blocks, SCREEN, { codec: 'H.264' });
  assert.ok(seen.width <= 960, `picture width ${seen.width} after max_width 960`);
  assert.equal(seen.width / seen.height, SCREEN.width / SCREEN.height, 'the picture keeps the screen\'s shape');
  await con.applySettings(page, { codec: 'jpeg', maxWidth: 1280 });
  const back = await con.expectBlocks(page, colours.layout.blocks, SCREEN, { codec: 'JPEG' });
  assert.equal(back.width, 1280);
}

/** The environment that points the agent at the test gateway, as a native Wayland client of this desktop. */
function waylandAgentEnvironment({ gateway, home, extra = {} }) {
  const env = { ...process.env, HOME: home, QT_QPA_PLATFORM: 'wayland', SSL_CERT_FILE: gateway.urls.ca, ...extra };
  env.TOLMIRA_ENROLL_URL = `${gateway.baseUrl}/v2/enroll`;
  env.TOLMIRA_ORIGIN = gateway.baseUrl;
  delete env.XDG_CONFIG_HOME;
  delete env.DISPLAY;
  return env;
}

module.exports = { SCREEN, PYTHON, LAUNCHER, startColourWindow, startAccessibility, clickAtPace, typeAtPace, pictureFollowsSettings, waylandAgentEnvironment };

'use strict';
// The customer's side of an end-to-end session: the real tolmira-support
// program and the test's own window of known colours with a real text field
// (tests/e2e/e2e_desktop.cpp), both on the virtual display.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { spawnLines } = require('./processes');

const ROOT = path.resolve(__dirname, '../../..');
const BUILD = path.resolve(process.env.TOLMIRA_BUILD_DIR ?? path.join(ROOT, 'build'));

function builtProgram(name) {
  const file = path.join(BUILD, 'bin', name);
  if (!fs.existsSync(file)) throw new Error(`${file} is missing: build it first (cmake --build ${BUILD} --target ${name})`);
  return file;
}

/**
 * Waits until a window of known colours reports that its field holds exactly
 * `text` ("text:…" lines, as both the X11 and the Wayland window print them).
 */
async function fieldHolds(proc, text, timeoutMs = 10000) {
  try {
    await proc.line((l) => l === `text:${text}`, timeoutMs);
  } catch (err) {
    const last = proc.out.history.filter((h) => h.event === 'line' && h.data.startsWith('text:')).pop();
    throw new Error(`the field never held ${JSON.stringify(text)}; last: ${JSON.stringify(last?.data.slice(5) ?? null)} (${err.message})`);
  }
}

/** The window of known colours; answers where its blocks and field are, and what the X server holds down. */
async function startColourWindow(display) {
  const proc = spawnLines(builtProgram('e2e_desktop'), [], { env: display.env });
  const first = await proc.line((l) => l.startsWith('layout '), 20000);
  const layout = async () => {
    const mark = proc.out.mark();
    proc.send('layout');
    return JSON.parse((await proc.line((l) => l.startsWith('layout '), 5000, mark)).slice(7));
  };
  return {
    proc,
    firstLayout: JSON.parse(first.slice(7)),
    layout,
    /** Waits until the field gets the keyboard, from history index `since` on. */
    fieldFocused: (since) => proc.line((l) => l === 'focus:field', 10000, since),
    /** Waits until the field holds exactly this text. */
    fieldText: (text, timeoutMs) => fieldHolds(proc, text, timeoutMs),
    /** The X key codes and mouse button bits the server holds down now. */
    async held() {
      const mark = proc.out.mark();
      proc.send('held');
      const keys = await proc.line((l) => l.startsWith('held:'), 5000, mark);
      const buttons = await proc.line((l) => l.startsWith('buttons:'), 5000, mark);
      return { keys: keys.slice(5), buttons: buttons.slice(8) };
    },
    /** Asks what the server holds down until the condition holds, or 5 s pass; returns the last answer. */
    async heldWhen(condition) {
      const deadline = Date.now() + 5000;
      for (;;) {
        const held = await this.held();
        if (condition(held) || Date.now() > deadline) return held;
        await new Promise((r) => setTimeout(r, 50));
      }
    },
    stop: () => proc.stop(),
  };
}

/** A throwaway home for the agent: its settings, preferences and downloads stay there. */
function makeHome() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), 'tolmira-e2e-home-'));
  fs.mkdirSync(path.join(home, '.config'), { recursive: true });
  return home;
}

/** The environment that points the agent at the test gateway and the virtual display. */
function agentEnvironment({ display, gateway, home }) {
  const env = { ...display.env, HOME: home, QT_QPA_PLATFORM: 'xcb', SSL_CERT_FILE: gateway.urls.ca };
  env.TOLMIRA_ENROLL_URL = `${gateway.baseUrl}/v2/enroll`;
  env.TOLMIRA_ORIGIN = gateway.baseUrl;
  delete env.XDG_CONFIG_HOME;
  delete env.DBUS_SESSION_BUS_ADDRESS;
  return env;
}

/** Starts the agent's program; `program` defaults to the one in the build folder. */
function startAgent({ env, args = [], program = builtProgram('tolmira-support') }) {
  return spawnLines(program, args, { env });
}

module.exports = { ROOT, BUILD, builtProgram, fieldHolds, startColourWindow, makeHome, agentEnvironment, startAgent };

'use strict';
// A virtual X display with a small window manager, and the customer's hands
// on it: xdotool types and presses keys the way a person at the keyboard would.

const fs = require('node:fs');
const { spawnLines, check, run } = require('./processes');

const SCREEN = { width: 1600, height: 900 };

function requireProgram(name, pkg) {
  const found = process.env.PATH.split(':').some((dir) => fs.existsSync(`${dir}/${name}`));
  if (!found) throw new Error(`${name} is missing: apt-get install -y ${pkg} (scripts/install-deps.sh installs it)`);
}

/** The window manager is up once it has claimed the root window. */
async function windowManagerUp(env, openbox, timeoutMs) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const r = await run('xprop', ['-root', '_NET_SUPPORTING_WM_CHECK'], { env });
    if (r.code === 0 && /window id/.test(r.stdout)) return null;
    if (Date.now() > end || !openbox.running()) {
      const state = openbox.running() ? 'running' : `exited ${JSON.stringify(openbox.proc.exitCode ?? openbox.proc.signalCode)}`;
      return `${state}; xprop: ${r.code} ${r.stdout}${r.stderr}; openbox: ${openbox.stderr}`;
    }
    await new Promise((r2) => setTimeout(r2, 50));
  }
}

/** Starts openbox, once more if the first one does not come up. */
async function startWindowManager(env, display) {
  const problems = [];
  for (let attempt = 0; attempt < 2; attempt += 1) {
    const openbox = spawnLines('openbox', ['--sm-disable'], { env });
    const problem = await windowManagerUp(env, openbox, 15000);
    if (!problem) return openbox;
    problems.push(problem);
    await openbox.stop('SIGKILL');
  }
  throw new Error(`openbox did not start on ${display}: ${problems.join(' | ')}`);
}

/** Starts Xvfb on a free display number and openbox on it. */
async function startDisplay() {
  requireProgram('Xvfb', 'xvfb');
  requireProgram('openbox', 'openbox');
  requireProgram('xdotool', 'xdotool');
  const xvfb = spawnLines('Xvfb', ['-displayfd', '3', '-screen', '0', `${SCREEN.width}x${SCREEN.height}x24`, '-nolisten', 'tcp'], {
    stdio: ['pipe', 'pipe', 'pipe', 'pipe'],
  });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`Xvfb did not start: ${xvfb.stderr}`)), 15000);
    xvfb.proc.stdio[3].on('data', (d) => {
      text += d;
      if (text.includes('\n')) {
        clearTimeout(timer);
        resolve(text.trim());
      }
    });
    xvfb.exited.then(() => reject(new Error(`Xvfb exited: ${xvfb.stderr}`)));
  });
  const display = `:${number}`;
  const env = { ...process.env, DISPLAY: display };
  const openbox = await startWindowManager(env, display);
  const xdotool = (...args) => check('xdotool', args, { env });
  return {
    display,
    env,
    screen: SCREEN,
    /** The X server's process id, for cases that stop it. */
    serverPid: xvfb.proc.pid,
    xdotool,
    /** The id of the visible window with exactly this title, waiting for it to appear. */
    async windowNamed(title, timeoutMs = 20000) {
      const deadline = Date.now() + timeoutMs;
      for (;;) {
        const r = await run('xdotool', ['search', '--onlyvisible', '--name', `^${title}$`], { env });
        const id = r.stdout.trim().split('\n').filter(Boolean)[0];
        if (id) return id;
        if (Date.now() > deadline) throw new Error(`no window named "${title}" appeared`);
        await new Promise((r2) => setTimeout(r2, 50));
      }
    },
    async activate(windowId) {
      await xdotool('windowactivate', '--sync', windowId);
    },
    /** Types text into the focused window, one key at a time. */
    typeText: (text) => xdotool('type', '--delay', '30', text),
    keys: (...names) => xdotool('key', '--delay', '60', ...names),
    async close() {
      await openbox.stop();
      await xvfb.stop();
    },
  };
}

module.exports = { startDisplay };

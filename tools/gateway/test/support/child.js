'use strict';
// Runs a program as a child process and keeps its standard output as lines,
// so a test can wait for a line that may already have come; Node programs
// can be read as JSON lines. Children are killed when the test process
// exits, whatever happens.

const { spawn } = require('node:child_process');
const readline = require('node:readline');
const { EventHistory } = require('../../lib/event-history');

const running = new Set();
process.on('exit', () => {
  for (const child of running) child.kill('SIGKILL');
});

function spawnLines(program, args = [], options = {}) {
  const proc = spawn(program, args, { stdio: ['pipe', 'pipe', 'pipe'], ...options });
  running.add(proc);
  const out = new EventHistory();
  let stderr = '';
  proc.stderr.on('data', (d) => {
    stderr += d;
  });
  proc.on('error', (err) => out.note('failed', err));
  readline.createInterface({ input: proc.stdout }).on('line', (line) => out.note('line', line));
  const exited = new Promise((resolve) => {
    proc.on('exit', (code, signal) => {
      running.delete(proc);
      out.note('exit', { code, signal });
      resolve({ code, signal });
    });
  });
  return {
    proc,
    out,
    exited,
    get stderr() {
      return stderr;
    },
    /** Waits for a line that satisfies the predicate, from `since` on (default: all). */
    line: (predicate, timeoutMs = 10000, since = 0) => out.waitFor('line', predicate, timeoutMs, since),
    send: (text) => proc.stdin.write(`${text}\n`),
    running: () => proc.exitCode === null && proc.signalCode === null,
    async stop(signal = 'SIGTERM', graceMs = 5000) {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill(signal);
      const timer = setTimeout(() => proc.kill('SIGKILL'), graceMs);
      const result = await exited;
      clearTimeout(timer);
      return result;
    },
  };
}

/** A Node program whose stdout lines are JSON (a human-readable line is skipped). */
function spawnJsonLines(script, args) {
  const child = spawnLines(process.execPath, [script, ...args]);
  const parse = (line) => {
    try {
      return JSON.parse(line);
    } catch {
      return null;
    }
  };
  // Inherits from the line reader, so its getters (stderr) stay live.
  return Object.assign(Object.create(child), {
    /** Waits for a JSON line satisfying the predicate. */
    json: (predicate, timeoutMs = 10000) =>
      child.line((l) => {
        const json = parse(l);
        return json !== null && predicate(json);
      }, timeoutMs).then(parse),
    send: (obj) => child.send(JSON.stringify(obj)),
    stop: () => child.stop('SIGTERM', 3000),
  });
}

module.exports = { spawnLines, spawnJsonLines };

'use strict';
// Runs a Node program as a child process and reads its stdout as JSON lines.
// Children are killed when the test process exits, whatever happens.

const { spawn } = require('node:child_process');
const readline = require('node:readline');
const { EventHistory } = require('../../lib/event-history');

const running = new Set();
process.on('exit', () => {
  for (const child of running) child.kill('SIGKILL');
});

function spawnJsonLines(script, args) {
  const proc = spawn(process.execPath, [script, ...args], { stdio: ['pipe', 'pipe', 'pipe'] });
  running.add(proc);
  const out = new EventHistory();
  out.stderr = '';
  proc.stderr.on('data', (d) => {
    out.stderr += d;
  });
  readline.createInterface({ input: proc.stdout }).on('line', (line) => {
    let json = null;
    try {
      json = JSON.parse(line);
    } catch {
      /* a human-readable line */
    }
    out.note('line', { text: line, json });
  });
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
    /** Waits for a JSON line satisfying the predicate. */
    json: (predicate, timeoutMs = 10000) => out.waitFor('line', (l) => l.json !== null && predicate(l.json), timeoutMs).then((l) => l.json),
    send: (obj) => proc.stdin.write(`${JSON.stringify(obj)}\n`),
    async stop() {
      if (proc.exitCode === null && proc.signalCode === null) proc.kill('SIGTERM');
      const timer = setTimeout(() => proc.kill('SIGKILL'), 3000);
      await exited;
      clearTimeout(timer);
    },
  };
}

module.exports = { spawnJsonLines };

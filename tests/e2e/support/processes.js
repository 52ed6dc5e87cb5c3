'use strict';
// Runs a program as a child process and keeps its standard output as lines,
// so a test can wait for a line that may already have come. Children are
// killed when the test process exits, whatever happens.

const { spawn } = require('node:child_process');
const readline = require('node:readline');
const { EventHistory } = require('../../../tools/gateway/lib/event-history');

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

/** Runs a program to its end; resolves with { code, stdout, stderr }. */
function run(program, args = [], options = {}) {
  return new Promise((resolve, reject) => {
    const proc = spawn(program, args, { stdio: ['ignore', 'pipe', 'pipe'], ...options });
    let stdout = '';
    let stderr = '';
    proc.stdout.on('data', (d) => {
      stdout += d;
    });
    proc.stderr.on('data', (d) => {
      stderr += d;
    });
    proc.on('error', reject);
    proc.on('exit', (code) => resolve({ code, stdout, stderr }));
  });
}

/** Like run, but rejects unless the program exits 0. */
async function check(program, args = [], options = {}) {
  const r = await run(program, args, options);
  if (r.code !== 0) throw new Error(`${program} ${args.join(' ')} exited ${r.code}: ${r.stderr.trim()}`);
  return r.stdout;
}

module.exports = { spawnLines, run, check };

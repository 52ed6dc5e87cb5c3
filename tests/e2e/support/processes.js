'use strict';
// Child processes for the end-to-end suite: the gateway tests' line reader,
// and programs run to their end.

const { spawn } = require('node:child_process');
const { spawnLines } = require('../../../tools/gateway/test/support/child');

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

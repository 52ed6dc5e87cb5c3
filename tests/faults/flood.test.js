'use strict';
// A peer that sends input and picture-settings messages as fast as the
// customer's connection takes them: 16 MiB text frames (the largest the
// gateway's relay carries) for 4 seconds, and small valid ones by the hundred
// thousand for 8 seconds. The
// program must neither keep nor queue what it cannot use: its resident memory
// may rise by at most 128 MiB over the level before the flood, whether it
// drops the messages or ends the session.

const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startFaultSession } = require('./support/session');

const MIB = 1024 * 1024;
// Room for one 16 MiB message read whole — its bytes as they arrive, the
// WebSocket's UTF-16 text of them and its UTF-8 copy, about four times its
// size at the peak, measured at 83–85 MiB — and the program's own work, and
// no more: the program may look at one such message, but must neither keep
// nor queue them. Keeping the flood takes hundreds of MiB in these seconds.
const BOUND_MIB = 128;
const BACKLOG_BYTES = 32 * MIB; // the gateway keeps at most this much unsent
let session;

test.before(async () => {
  session = await startFaultSession();
}, { timeout: 120000 });

test.after(() => session?.stop(), { timeout: 30000 });

/** One text frame of a control message of `totalBytes`, padded with an extra member. */
function paddedEnvelope(type, payload, sessionId, sequence, totalBytes) {
  const head = JSON.stringify({ v: 2, type, session_id: sessionId, sequence, payload: { ...payload, note: '' } });
  const cut = head.length - 3; // before the empty note's closing quote and the two closing braces
  const pad = Buffer.alloc(Math.max(0, totalBytes - head.length), 'x');
  return Buffer.concat([Buffer.from(head.slice(0, cut)), pad, Buffer.from(head.slice(cut))]);
}

const MOVE = { action: 'mouseMove', x: 0.5, y: 0.5 };
const SETTINGS = { profile: 'fast', show_cursor: true };

const rows = [
  { name: '16 MiB input messages', floodMs: 4000, next: (s, seq) => paddedEnvelope('input', MOVE, s, seq, 16 * MIB) },
  { name: '16 MiB picture-settings messages', floodMs: 4000, next: (s, seq) => paddedEnvelope('stream.configure', SETTINGS, s, seq, 16 * MIB) },
  {
    // Long enough that keeping every message (a few hundred bytes each) passes the bound.
    name: 'small input and picture-settings messages, interleaved',
    floodMs: 8000,
    next: (s, seq) => Buffer.from(JSON.stringify({ v: 2, type: seq % 2 ? 'input' : 'stream.configure', session_id: s, sequence: seq, payload: seq % 2 ? MOVE : SETTINGS })),
  },
];

const memoryKiB = (pid, field) => Number(new RegExp(`^${field}:\\s+(\\d+)`, 'm').exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]);

for (const row of rows) {
  test(`a peer flooding the program with ${row.name}`, async () => {
    await session.restart();
    const pid = session.agent.proc.pid;
    await new Promise((r) => setTimeout(r, 1000)); // pictures flowing, the level settled
    const before = memoryKiB(pid, 'VmRSS');
    fs.writeFileSync(`/proc/${pid}/clear_refs`, '5'); // the peak counts from here
    const gs = session.gatewaySession();
    const end = Date.now() + row.floodMs;
    let sent = 0;
    let bytes = 0;
    while (Date.now() < end && gs.customerOpen) {
      if (gs.customer.bufferedAmount > BACKLOG_BYTES) {
        await new Promise((r) => setImmediate(r));
        continue;
      }
      const frame = row.next(gs.sessionId, gs.nextSequence++);
      gs.customer.send(frame, { binary: false });
      sent += 1;
      bytes += frame.length;
      if (sent % 64 === 0) await new Promise((r) => setImmediate(r));
    }
    await new Promise((r) => setTimeout(r, 1000)); // what was sent is read by now
    const peak = memoryKiB(pid, 'VmHWM');
    const riseMiB = (peak - before) / 1024;
    const said = gs.customerOpen ? '' : ` (${(await session.desktop.shownLines()).find((l) => l.endsWith('Please start support again.')) ?? 'no text'})`;
    const report = `${sent} messages, ${(bytes / MIB).toFixed(0)} MiB sent; resident ${(before / 1024).toFixed(0)} MiB before, peak ${(peak / 1024).toFixed(0)} MiB; session ${gs.customerOpen ? 'goes on' : 'ended'}${said}`;
    process.stdout.write(`# ${row.name}: ${report}\n`);
    assert.ok(session.agent.running(), `the program is still running (${report})`);
    assert.ok(riseMiB <= BOUND_MIB, `resident memory rose ${riseMiB.toFixed(0)} MiB, more than ${BOUND_MIB} MiB (${report})`);
  });
}

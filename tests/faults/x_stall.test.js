'use strict';
// The X server stopped (SIGSTOP) for several seconds in the middle of a
// session, as a stalled compositor or a suspended display would: while it is
// stopped every X call of the program waits, and the technician goes on
// moving the mouse. Once the server goes on
// (SIGCONT), the program's window answers within a second and Stop support
// still ends the session.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startFaultSession } = require('./support/session');

const STOPPED_MS = 8000;
const ANSWER_WITHIN_MS = 1000;
let session;

test.before(async () => {
  session = await startFaultSession();
  await session.start();
}, { timeout: 120000 });

test.after(() => session?.stop(), { timeout: 30000 });

test('after the X server was stopped for seconds, the window answers within a second and Stop support works', async () => {
  const { display, desktop, technician } = session;
  const frames = technician.history.filter((h) => h.event === 'frame').length;
  process.kill(display.serverPid, 'SIGSTOP');
  // The technician goes on moving the mouse meanwhile, 60 times a second.
  let step = 0;
  const moving = setInterval(() => {
    step += 1;
    technician.input({ action: 'mouseMove', x: 0.3 + 0.4 * ((step % 100) / 100), y: 0.5 });
  }, 1000 / 60);
  try {
    await new Promise((r) => setTimeout(r, STOPPED_MS));
  } finally {
    clearInterval(moving);
    process.kill(display.serverPid, 'SIGCONT');
  }
  const answeredInMs = await desktop.a11y.answersInMs();
  assert.ok(answeredInMs <= ANSWER_WITHIN_MS, `the window answered ${answeredInMs} ms after it was asked, once the X server went on`);

  // Pictures come again, and Stop support ends the session for the technician.
  await technician.waitFor('frame', () => true, 10000, technician.history.findLastIndex((h) => h.event === 'frame') + 1);
  assert.ok(technician.history.filter((h) => h.event === 'frame').length > frames);
  const mark = technician.history.length;
  await desktop.a11y.click('push button', 'Stop support');
  await technician.waitFor('message', (m) => m.type === 'session.ended', 5000, mark);
  await desktop.waitForLine((l) => l === 'Disconnected. Your desktop is not being shared.', 'that sharing ended', 5000);
});

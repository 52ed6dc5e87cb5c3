'use strict';
// The program killed outright (SIGKILL: no handler runs) in the middle of a
// session, while the technician holds Shift and the left mouse button down on
// the customer's X server and a download is being written. The X server keeps
// what a dead client held down, so the customer's keyboard and mouse would
// stay stuck; after the program's next start nothing is held, and no
// ".tolmira-download" file is left from the interrupted download.

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { startFaultSession, waitUntil } = require('./support/session');
const { encodeFileChunk } = require('../../tools/gateway/lib/protocol');
const ids = require('../../tools/gateway/lib/ids');

const MIB = 1024 * 1024;
const SHIFT = 56; // the key codes are macOS virtual key codes
let session;

test.before(async () => {
  session = await startFaultSession();
  await session.start();
}, { timeout: 120000 });

test.after(() => session?.stop(), { timeout: 30000 });

test('after SIGKILL mid-session, the next start leaves nothing held and no partial download', async () => {
  const { technician, colours, home } = session;
  // A download the technician starts and then holds: 2 MiB of 8 are on the customer's disk.
  const size = 8 * MIB;
  const content = crypto.randomBytes(size);
  const id = ids.fileId();
  const saved = path.join(home, 'large-update.bin');
  // The program's own short hidden name beside the destination.
  const partialFile = () => fs.readdirSync(home).find((f) => f.endsWith('.tolmira-download'));
  let partial;
  technician.send('file.offer', { id, name: 'large-update.bin', size, sha256: crypto.createHash('sha256').update(content).digest('hex') });
  await session.desktop.chooseInDialog('Save file', saved);
  await technician.waitFor('message', (m) => m.type === 'file.accept' && m.payload.id === id, 15000);
  for (let offset = 0; offset < 2 * MIB; offset += 64 * 1024) technician.ws.send(encodeFileChunk(id, offset, content.subarray(offset, offset + 64 * 1024), 0));
  await waitUntil(() => {
    const found = partialFile();
    partial = found && path.join(home, found);
    return partial && fs.statSync(partial).size === 2 * MIB;
  }, 'the partial download on disk', 15000);

  // Away from every window, on the bare desktop, so the press starts nothing.
  technician.input({ action: 'mouseMove', x: 0.98, y: 0.98 });
  technician.input({ action: 'mouseDown', x: 0.98, y: 0.98, button: 'left', clickCount: 1 });
  technician.input({ action: 'keyDown', keyCode: SHIFT });
  const held = await colours.heldWhen((h) => h.keys !== '' && h.buttons !== '0');
  assert.notEqual(held.keys, '', 'Shift is down on the X server');
  assert.notEqual(held.buttons, '0', 'the left button is down on the X server');

  session.agent.proc.kill('SIGKILL');
  await session.agent.exited;
  const heldAfterKill = await colours.held();
  assert.deepEqual(heldAfterKill, held, 'the X server still holds what the dead program pressed: the case shows the fault');
  assert.ok(fs.existsSync(partial), 'the dead program left its partial download: the case shows the fault');

  session.agent = await session.desktop.startAgent({
    enrollUrl: `${session.gateway.baseUrl}/v2/enroll`,
    origin: session.gateway.baseUrl,
    caPath: session.gateway.urls.ca,
  });
  const after = await colours.heldWhen((h) => h.keys === '' && h.buttons === '0');
  assert.deepEqual(after, { keys: '', buttons: '0' }, 'after the next start no key and no mouse button is held');
  await waitUntil(() => session.leftovers(home).length === 0, 'no partial download', 10000).catch(() => {});
  assert.deepEqual(session.leftovers(home), [], 'no partial download is left after the next start');
  assert.ok(!fs.existsSync(saved), 'no file at the destination of the interrupted download');
});

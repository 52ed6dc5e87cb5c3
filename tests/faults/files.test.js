'use strict';
// A download the customer's disk cannot take: a file system that fills up
// mid-download (an 8 MiB tmpfs, a 12 MiB file) and a destination folder that
// is read-only (a read-only tmpfs; root ignores folder permissions). Each ends
// in the product's error text on the transfer line, leaves no partial file,
// and the session goes on: a chat line still goes each way.

const test = require('node:test');
const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startFaultSession, mountTmpfs, waitUntil } = require('./support/session');

const MIB = 1024 * 1024;
let session;
let work;

test.before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolmira-fault-files-'));
  session = await startFaultSession();
  await session.start();
}, { timeout: 120000 });

test.after(async () => {
  await session?.stop();
  fs.rmSync(work, { recursive: true, force: true });
}, { timeout: 30000 });

const rows = [
  {
    name: 'a file system that fills up during the download',
    mountOptions: 'size=8m,mode=0777',
    sizeMiB: 12,
    transferLine: (file) => (l) => l === `${file} could not be saved.`,
    what: (file) => `"${file} could not be saved."`,
    technicianSees: ['sent', 'rejected'], // however the agent stops the rest, the technician is not cut off
  },
  {
    name: 'a read-only destination folder',
    mountOptions: 'ro,size=1m,mode=0777',
    sizeMiB: 1,
    // The file system's own reason and the place, as the transfer line shows a
    // failure to accept (the attempted step's wording is the product's own).
    // The temporary file is a short hidden name of the program's own beside the destination.
    transferLine: (file, destination) => (l) =>
      /^cannot \w+ file: Read-only file system \[/.test(l) && l.includes(`[${path.dirname(destination)}/.`) && l.endsWith('.tolmira-download]'),
    what: (file, destination) => `"cannot … file: Read-only file system [${path.dirname(destination)}/.….tolmira-download]"`,
    technicianSees: ['rejected'], // not left waiting for an answer
  },
];

for (const row of rows) {
  test(row.name, async () => {
    await session.ensureConnected();
    const mount = await mountTmpfs(path.join(work, row.name.replace(/\W+/g, '-')), row.mountOptions);
    try {
      const fileName = `${row.name.split(' ')[1]}-${row.sizeMiB}MiB.bin`;
      const source = path.join(work, fileName);
      fs.writeFileSync(source, crypto.randomBytes(row.sizeMiB * MIB));
      const destination = path.join(mount.dir, fileName);
      await session.openChatAndFiles();
      const sending = session.technician.sendFile(source);
      await session.desktop.chooseInDialog('Save file', destination);
      const expected = row.transferLine(fileName, destination);
      const what = row.what(fileName, destination);
      const shown = await session.desktop.waitForLine((l) => expected(l) || l.endsWith('Please start support again.'), what, 30000);
      assert.ok(expected(shown), `the transfer line shows ${what} and the session does not end; the window shows "${shown}"`);
      const outcome = (await sending).outcome;
      assert.ok(row.technicianSees.includes(outcome), `the technician's offer ended ${outcome}`);
      await waitUntil(() => session.leftovers(mount.dir).length === 0, 'no partial download left', 10000).catch(() => {});
      assert.deepEqual(session.leftovers(mount.dir), [], 'no partial download is left');
      assert.ok(!fs.existsSync(destination), 'no file at the destination');
      await session.chatBothWays(`still here after ${row.name}`);
      await session.desktop.a11y.click('push button', 'Close chat and files');
    } finally {
      await mount.unmount();
    }
  });
}

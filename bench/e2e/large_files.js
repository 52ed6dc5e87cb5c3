'use strict';
// A large file each way through the whole product: the real program on a
// virtual X display, the development gateway, and the scripted technician.
// Technician → customer: the customer saves it through the window's save
// dialog; customer → technician: the customer sends it from the chat and
// files window. Both ends check SHA-256. Reports each way's rate against the
// customer's sending ceiling (65 536 bytes every 2 ms, the loop's own pace)
// and the agent's resident memory before, at its highest and after.
//
//   node bench/e2e/large_files.js [MiB=1024]

const crypto = require('node:crypto');
const fs = require('node:fs');
const path = require('node:path');
const { startGateway, waitUntil } = require('../../tools/gateway/test/support/harness');
const { sha256File } = require('../../tools/gateway/lib/technician-client');
const { startDisplay } = require('../../tests/e2e/support/display');
const { makeHome, agentEnvironment, startAgent } = require('../../tests/e2e/support/customer_desktop');
const { processStats } = require('./process_stats');

const MIB = 1024 * 1024;
const SIZE_MIB = Number(process.argv[2] ?? 1024);
const NAME = 'Large File Customer';
const CEILING_MB_S = 65536 / 0.002 / 1e6;

function writeFile(file, mib) {
  const fd = fs.openSync(file, 'w');
  const block = crypto.randomBytes(MIB);
  for (let i = 0; i < mib; i += 1) {
    block.writeUInt32LE(i, 0); // every block differs
    fs.writeSync(fd, block);
  }
  fs.closeSync(fd);
}

/** Samples the agent's RSS every 200 ms until stopped; returns the highest. */
function sampleMemory(pid) {
  let highest = processStats(pid).rssKiB;
  const timer = setInterval(() => {
    highest = Math.max(highest, processStats(pid).rssKiB);
  }, 200);
  return () => {
    clearInterval(timer);
    return highest;
  };
}

async function chooseInDialog(display, title, file) {
  await display.activate(await display.windowNamed(title, 120000));
  await display.keys('ctrl+a');
  await display.typeText(file);
  await display.keys('Return');
}

async function main() {
  const display = await startDisplay();
  const gateway = await startGateway();
  const home = makeHome();
  const agent = startAgent({ env: agentEnvironment({ display, gateway, home }) });
  const rows = [];
  try {
    await display.activate(await display.windowNamed('Tolmira Support'));
    await display.typeText(NAME);
    await display.keys('Return', 'space', 'Tab', 'space');
    const technician = await gateway.technician(null);
    await technician.joinCustomer(NAME);

    const source = path.join(gateway.stateDir, 'large.bin');
    writeFile(source, SIZE_MIB);
    const expected = await sha256File(source);
    const mb = (SIZE_MIB * MIB) / 1e6;

    // Technician → customer.
    const before = processStats(agent.proc.pid).rssKiB;
    const highest = sampleMemory(agent.proc.pid);
    const sending = technician.sendFile(source, { name: 'large-download.bin' });
    const saved = path.join(home, 'large-download.bin');
    await chooseInDialog(display, 'Save file', saved);
    const started = Date.now();
    const sent = await sending;
    if (sent.outcome !== 'sent') throw new Error(`the customer did not take the file: ${sent.outcome}`);
    await waitUntil(() => fs.existsSync(saved), 'the verified file in place', 600000);
    const seconds = (Date.now() - started) / 1000;
    const peak = highest();
    const same = (await sha256File(saved)) === expected;
    rows.push({ way: 'technician → customer', seconds, mbs: mb / seconds, before, peak, after: processStats(agent.proc.pid).rssKiB, same });
    fs.rmSync(saved);

    // Customer → technician, from the chat and files window.
    const received = path.join(gateway.stateDir, 'large-upload.bin');
    let saveResult = null;
    technician.on('message', (msg) => {
      if (msg.type === 'file.offer') technician.acceptFile(msg.payload.id, received);
    });
    technician.on('fileSaved', (s) => {
      saveResult = s;
    });
    const upBefore = processStats(agent.proc.pid).rssKiB;
    const upHighest = sampleMemory(agent.proc.pid);
    await display.activate(await display.windowNamed('Tolmira Support'));
    await display.keys('Tab', 'space'); // Stop support has the focus; Chat and files is next
    await display.windowNamed('Chat and files');
    await display.keys('Tab', 'Tab', 'space'); // past Send to Send file…
    await chooseInDialog(display, 'Send a file', source);
    const upStarted = Date.now();
    await waitUntil(() => saveResult !== null, 'the file at the technician', 600000);
    const upSeconds = (Date.now() - upStarted) / 1000;
    rows.push({
      way: 'customer → technician (hashing before the offer included)',
      seconds: upSeconds,
      mbs: mb / upSeconds,
      before: upBefore,
      peak: upHighest(),
      after: processStats(agent.proc.pid).rssKiB,
      same: saveResult.verified && saveResult.sha256 === expected,
    });
    fs.rmSync(received, { force: true });
    fs.rmSync(source, { force: true });
    technician.close();
  } finally {
    await agent.stop();
    await gateway.close();
    await display.close();
    fs.rmSync(home, { recursive: true, force: true });
  }

  console.log(`${SIZE_MIB} MiB each way; the customer's sending ceiling is ${CEILING_MB_S.toFixed(1)} MB/s`);
  console.log('| way | time | rate | rate / ceiling | agent RSS before → highest → after | SHA-256 |');
  console.log('|---|---|---|---|---|---|');
  for (const r of rows) {
    const mib = (kib) => (kib / 1024).toFixed(1);
    console.log(
      `| ${r.way} | ${r.seconds.toFixed(1)} s | ${r.mbs.toFixed(1)} MB/s | ${((100 * r.mbs) / CEILING_MB_S).toFixed(0)} % | ` +
        `${mib(r.before)} → ${mib(r.peak)} → ${mib(r.after)} MiB | ${r.same ? 'same' : 'DIFFERENT'} |`,
    );
  }
  if (rows.some((r) => !r.same)) process.exitCode = 1;
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});

'use strict';
// The gateway killed (SIGKILL) in the middle of a file transfer, each way,
// with the real program on a virtual X display and the scripted technician:
//
//  1. technician → customer: killed once a third of the file is in the
//     customer's partial download;
//  2. customer → technician (sent from the chat and files window): killed once
//     a third has reached the technician.
//
// After each kill: what the customer's window shows, read through the
// accessibility bus — how many lines report the lost connection (one is
// right), the transfer line, whether a ".tolmira-download" file is left in
// the home folder — and whether the next session works: the gateway is
// started again on the same port, the customer ticks consent and presses
// Start support, a technician joins and sees a picture, and after the last
// kill a small file goes to the customer and is checked.
//
//   node bench/e2e/gateway_fault.js [MiB=256]

const crypto = require('node:crypto');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { waitUntil } = require('../../tools/gateway/test/support/harness');
const { TechnicianClient, sha256File } = require('../../tools/gateway/lib/technician-client');
const { spawnLines } = require('../../tests/e2e/support/processes');
const { startDisplay } = require('../../tests/e2e/support/display');
const { makeHome, agentEnvironment, startAgent } = require('../../tests/e2e/support/customer_desktop');
const { startAccessibilityBus } = require('../../tests/e2e/support/accessibility');

const MIB = 1024 * 1024;
const SIZE_MIB = Number(process.argv[2] ?? 256);
const NAME = 'Fault Customer';
const GATEWAY = path.join(__dirname, '../../tools/gateway/bin/gateway.js');
const LOSS = /Please start support again\.$/;
const SETTLE_MS = 3000; // a second loss report would come within this

function writeFile(file, mib) {
  const fd = fs.openSync(file, 'w');
  const block = crypto.randomBytes(MIB);
  for (let i = 0; i < mib; i += 1) {
    block.writeUInt32LE(i, 0);
    fs.writeSync(fd, block);
  }
  fs.closeSync(fd);
}

const sizeOf = (file) => (fs.existsSync(file) ? fs.statSync(file).size : 0);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** The development gateway as a process of its own, so it can be killed. */
async function startGatewayProcess(stateDir, port = 0) {
  const child = spawnLines(process.execPath, [GATEWAY, '--port', String(port), '--state-dir', stateDir, '--quiet']);
  const first = JSON.parse(await child.line(() => true, 30000));
  return { child, port: first.port, caPath: first.ca, baseUrl: `https://localhost:${first.port}` };
}

async function joinTechnician(gateway) {
  const technician = new TechnicianClient({ url: gateway.baseUrl, ca: fs.readFileSync(gateway.caPath) });
  await technician.connect();
  await technician.joinCustomer(NAME);
  return technician;
}

/** The lines of the window (and its dialogs) that report a lost connection. */
function lossLines(texts) {
  const lines = [];
  for (const t of texts) {
    const own = new Set([t.name, ...t.text.split('\n')].map((l) => l.trim()).filter((l) => LOSS.test(l)));
    lines.push(...own);
  }
  return lines;
}

async function waitForLoss(a11y) {
  const end = Date.now() + 60000;
  for (;;) {
    const texts = await a11y.texts();
    if (lossLines(texts).length > 0) return;
    if (Date.now() > end) throw new Error(`the window never reported the lost connection: ${JSON.stringify(texts.map((t) => t.name))}`);
    await sleep(200);
  }
}

async function chooseInDialog(display, title, file) {
  await display.activate(await display.windowNamed(title, 60000));
  await display.keys('ctrl+a');
  await display.typeText(file);
  await display.keys('Return');
}

/** Consent ticked (unless it still is) and Start support pressed, with the mouse. */
async function startSupport(a11y) {
  const consent = (await a11y.texts()).find((t) => t.role === 'check box' && t.name === 'Authorize Tolmira Support');
  if (!consent?.checked) await a11y.click('check box', 'Authorize Tolmira Support');
  await a11y.click('push button', 'Start support');
}

/** After a kill: what the customer sees once things settled. */
async function afterKill({ a11y, home, agent, way, killedAtBytes, total, transferPattern }) {
  const killed = Date.now();
  await waitForLoss(a11y);
  const shownAfterMs = Date.now() - killed;
  await sleep(SETTLE_MS);
  const texts = await a11y.texts();
  const losses = lossLines(texts);
  const transfer = texts.map((t) => t.name).find((n) => transferPattern.test(n)) ?? '(none)';
  // A dropped partial download is deleted on the file worker: give it a moment.
  const leftovers = () => fs.readdirSync(home).filter((n) => n.endsWith('.tolmira-download'));
  await waitUntil(() => leftovers().length === 0, 'no partial download left', 10000).catch(() => {});
  return {
    way,
    killedAt: `${((100 * killedAtBytes) / total).toFixed(0)} %`,
    shownAfterMs,
    losses,
    transfer,
    leftovers: leftovers(),
    agentRunning: agent.running(),
  };
}

async function main() {
  const display = await startDisplay();
  const a11y = await startAccessibilityBus(display);
  const stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolmira-fault-gw-'));
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolmira-fault-'));
  let gateway = await startGatewayProcess(stateDir);
  const home = makeHome();
  const env = { ...agentEnvironment({ display, gateway: { urls: { ca: gateway.caPath }, baseUrl: gateway.baseUrl }, home }), ...a11y.agentEnv };
  const agent = startAgent({ env });
  const rows = [];
  const technicians = [];
  const total = SIZE_MIB * MIB;
  let nextSessionWorks = null;
  try {
    const source = path.join(work, 'fault.bin');
    writeFile(source, SIZE_MIB);
    await display.windowNamed('Tolmira Support');
    for (let tries = 0; !(await a11y.texts().catch(() => [])).some((t) => t.name === 'Start support'); tries += 1) {
      if (tries > 100) throw new Error('the window never showed up on the accessibility bus');
      await sleep(200);
    }
    const typeName = async () => {
      await a11y.click('text', 'Your name');
      await display.typeText(NAME);
    };
    await typeName();

    // 1. Technician → customer.
    await startSupport(a11y);
    let technician = await joinTechnician(gateway);
    technicians.push(technician);
    // The gateway again on the same port; the customer starts again and a
    // technician joins and sees a picture.
    const nextSession = async () => {
      gateway = await startGatewayProcess(stateDir, gateway.port);
      await startSupport(a11y);
      const joined = await joinTechnician(gateway);
      technicians.push(joined);
      await joined.waitFor('frame', () => true, 30000);
      return joined;
    };
    const saved = path.join(home, 'fault-download.bin');
    const partial = `${saved}.tolmira-download`;
    const sending = technician.sendFile(source, { name: 'fault-download.bin' }).catch((err) => ({ outcome: err.message }));
    await chooseInDialog(display, 'Save file', saved);
    await waitUntil(() => sizeOf(partial) >= total / 3, 'a third of the download on disk', 120000);
    const downloadedAtKill = sizeOf(partial);
    gateway.child.proc.kill('SIGKILL');
    await sending;
    rows.push({
      ...(await afterKill({ a11y, home, agent, way: 'technician → customer', killedAtBytes: downloadedAtKill, total, transferPattern: /fault-download\.bin/ })),
      destination: fs.existsSync(saved) ? 'PRESENT' : 'absent',
    });

    // 2. Customer → technician, in the next session.
    technician = await nextSession();
    const received = path.join(work, 'fault-upload.bin');
    let uploadedAtKill = 0;
    const killed = new Promise((resolve) => {
      technician.on('message', (msg) => {
        if (msg.type === 'file.offer') technician.acceptFile(msg.payload.id, received);
      });
      technician.on('fileProgress', (p) => {
        if (p.direction !== 'in' || p.bytes < total / 3 || uploadedAtKill) return;
        uploadedAtKill = p.bytes;
        gateway.child.proc.kill('SIGKILL');
        resolve();
      });
    });
    await a11y.click('push button', 'Chat and files');
    await display.windowNamed('Chat and files');
    await a11y.click('push button', 'Send file');
    await chooseInDialog(display, 'Send a file', source);
    await killed;
    rows.push({
      ...(await afterKill({ a11y, home, agent, way: 'customer → technician', killedAtBytes: uploadedAtKill, total, transferPattern: /fault\.bin/ })),
      destination: '(the technician\'s)',
    });
    await a11y.click('push button', 'Close chat and files');

    // 3. The session after: a picture and a small file, checked.
    technician = await nextSession();
    const small = path.join(work, 'after.bin');
    writeFile(small, 4);
    const after = path.join(home, 'after.bin');
    const smallSending = technician.sendFile(small, { name: 'after.bin' });
    await chooseInDialog(display, 'Save file', after);
    const outcome = (await smallSending).outcome;
    await waitUntil(() => fs.existsSync(after), 'the small file saved', 30000);
    nextSessionWorks = outcome === 'sent' && (await sha256File(after)) === (await sha256File(small));
  } finally {
    await Promise.all(technicians.map((t) => t.close().catch(() => {})));
    await agent.stop();
    await gateway.child.stop();
    await a11y.close();
    await display.close();
    for (const dir of [home, work, stateDir]) fs.rmSync(dir, { recursive: true, force: true });
  }

  console.log(`Gateway killed mid-transfer, ${SIZE_MIB} MiB file; the customer's window read through the accessibility bus`);
  console.log('| way | killed at | loss shown after | lines reporting the loss | transfer line | ".tolmira-download" left | finished file | agent |');
  console.log('|---|---|---|---|---|---|---|---|');
  for (const r of rows) {
    console.log(
      `| ${r.way} | ${r.killedAt} | ${r.shownAfterMs} ms | ${r.losses.length}: ${r.losses.map((l) => `"${l}"`).join(', ')} | ${r.transfer} | ` +
        `${r.leftovers.length ? r.leftovers.join(', ') : 'none'} | ${r.destination} | ${r.agentRunning ? 'running' : 'ENDED'} |`,
    );
  }
  console.log(`next session after both kills (a picture, a 4 MiB file saved and checked): ${nextSessionWorks ? 'works' : 'FAILED'}`);
  const bad = rows.some((r) => r.losses.length !== 1 || r.leftovers.length || r.destination === 'PRESENT' || !r.agentRunning) || !nextSessionWorks;
  if (bad) process.exitCode = 1;
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});

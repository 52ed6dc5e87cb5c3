'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const crypto = require('node:crypto');
const { execFileSync } = require('node:child_process');
const { spawnJsonLines } = require('../support/child');
const { ScriptedCustomer } = require('../support/customer');
const { testPicture } = require('../support/jpeg');

const GATEWAY = path.join(__dirname, '..', '..', 'bin', 'gateway.js');
const TECHNICIAN = path.join(__dirname, '..', '..', 'bin', 'technician.js');

let stateDir;
test.before(() => {
  stateDir = fs.mkdtempSync(path.join(os.tmpdir(), 'tolmira-cli-'));
});
test.after(() => fs.rmSync(stateDir, { recursive: true, force: true }));

/** Signs a certificate for another site with the development CA: verification must refuse it. */
function assertCaVouchesOnlyForThisMachine(caDir) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'tolmira-foreign-'));
  try {
    const openssl = (...args) => execFileSync('openssl', args, { cwd: work, stdio: ['ignore', 'pipe', 'pipe'] }).toString();
    openssl('ecparam', '-name', 'prime256v1', '-genkey', '-noout', '-out', 'site.key');
    openssl('req', '-new', '-key', 'site.key', '-subj', '/CN=bank.example', '-out', 'site.csr');
    fs.writeFileSync(path.join(work, 'site.ext'), 'subjectAltName=DNS:bank.example\n');
    openssl('x509', '-req', '-in', 'site.csr', '-CA', path.join(caDir, 'ca.pem'), '-CAkey', path.join(caDir, 'ca.key'),
      '-set_serial', '7', '-days', '1', '-extfile', 'site.ext', '-out', 'site.pem');
    assert.throws(() => openssl('verify', '-CAfile', path.join(caDir, 'ca.pem'), 'site.pem'), /permitted subtree violation/);
  } finally {
    fs.rmSync(work, { recursive: true, force: true });
  }
}

async function startCli(extra = []) {
  const gw = spawnJsonLines(GATEWAY, ['--port', '0', '--state-dir', stateDir, ...extra]);
  const first = await gw.out.waitFor('line', () => true, 10000);
  return { gw, first: JSON.parse(first) };
}

test('the first stdout line says where the gateway listens, and the CA is made once', async () => {
  const { gw, first } = await startCli(['--control']);
  try {
    assert.deepEqual(Object.keys(first), ['event', 'port', 'ca', 'enroll', 'console', 'control', 'technician_token']);
    assert.equal(first.technician_token, null, 'on loopback no token is asked for');
    assert.equal(first.event, 'listening');
    assert.ok(first.port > 0);
    assert.equal(first.ca, path.join(stateDir, 'ca', 'ca.pem'));
    assert.equal(first.enroll, `https://localhost:${first.port}/v2/enroll`);
    assert.equal(first.console, `https://localhost:${first.port}/console/`);
    assert.equal(first.control, `https://localhost:${first.port}/control`);
    const ca = new crypto.X509Certificate(fs.readFileSync(first.ca));
    assert.equal(ca.ca, true);
    const server = new crypto.X509Certificate(fs.readFileSync(path.join(stateDir, 'server', 'server.pem')));
    assert.ok(server.checkIssued(ca) && server.verify(ca.publicKey));
    assert.match(server.subjectAltName, /DNS:localhost/);
    assert.match(server.subjectAltName, /IP Address:127\.0\.0\.1/);
    assert.equal(fs.statSync(path.join(stateDir, 'ca', 'ca.key')).mode & 0o077, 0);
    assertCaVouchesOnlyForThisMachine(path.join(stateDir, 'ca'));
  } finally {
    await gw.stop();
  }
  const caBefore = fs.readFileSync(first.ca);
  const again = await startCli();
  try {
    assert.equal(again.first.control, null);
    assert.deepEqual(fs.readFileSync(again.first.ca), caBefore);
  } finally {
    await again.gw.stop();
  }
});

test('bad arguments are refused with a usage line', async () => {
  for (const args of [['--port', 'x'], ['--bogus'], ['--origin', 'http://localhost:1']]) {
    const gw = spawnJsonLines(GATEWAY, args);
    const { code } = await gw.exited;
    assert.equal(code, 2, args.join(' '));
  }
});

test('the technician client is driven by JSON lines', async () => {
  const { gw, first } = await startCli(['--control']);
  const tech = spawnJsonLines(TECHNICIAN, ['--url', `https://localhost:${first.port}`, '--ca', first.ca, '--wait-session', '--name', 'CLI tech']);
  const customer = new ScriptedCustomer({ baseUrl: `https://localhost:${first.port}`, ca: fs.readFileSync(first.ca) });
  try {
    await customer.enroll();
    await customer.connect();
    const joined = await tech.json((j) => j.event === 'joined');
    assert.equal(joined.support_id, customer.enrollment.support_id);
    await customer.waitFor('message', (m) => m.type === 'technician.connected');

    const picture = testPicture(128, 80, 3);
    const seq = customer.sendFrame(picture);
    const frame = await tech.json((j) => j.event === 'frame');
    assert.deepEqual(frame, { event: 'frame', sequence: seq, bytes: picture.length, kind: 'jpeg', sha256: crypto.createHash('sha256').update(picture).digest('hex') });
    await customer.waitFor('ack', (s) => s === seq);

    tech.send({ cmd: 'chat', text: 'from the CLI', ref: 1 });
    tech.send({ cmd: 'input', action: 'keyDown', keyCode: 12 });
    tech.send({ cmd: 'configure', profile: 'sharp', show_cursor: false, codec: 'h264' });
    await customer.waitFor('message', (m) => m.type === 'stream.configure' && m.payload.codec === 'h264');
    assert.deepEqual(customer.chats, ['from the CLI']);
    assert.deepEqual(customer.inputs, [{ action: 'keyDown', keyCode: 12 }]);
    assert.deepEqual(await tech.json((j) => j.event === 'done' && j.ref === 1), { event: 'done', cmd: 'chat', ref: 1 });

    customer.chat('hello CLI');
    const chat = await tech.json((j) => j.event === 'message' && j.type === 'chat');
    assert.equal(chat.payload.text, 'hello CLI');

    const data = crypto.randomBytes(100000);
    const upload = customer.offerFile('notes.bin', data);
    const offer = await tech.json((j) => j.event === 'message' && j.type === 'file.offer');
    const saveTo = path.join(stateDir, 'notes.bin');
    tech.send({ cmd: 'acceptFile', id: offer.payload.id, saveTo });
    const saved = await tech.json((j) => j.event === 'file.saved');
    assert.equal(saved.verified, true);
    assert.deepEqual(fs.readFileSync(saveTo), data);
    await upload;

    const clip = tech.json((j) => j.event === 'done' && j.cmd === 'clipboardRead');
    tech.send({ cmd: 'clipboardRead', copy_selection: true });
    assert.equal((await clip).result.payload.text, 'customer clipboard text');

    tech.send({ cmd: 'control', op: 'state', ref: 'st' });
    const state = await tech.json((j) => j.ref === 'st');
    assert.equal(state.result.technician_joined, true);

    tech.send({ cmd: 'nonsense', ref: 9 });
    assert.match((await tech.json((j) => j.event === 'error' && j.ref === 9)).message, /unknown command/);

    tech.send({ cmd: 'quit' });
    assert.equal((await tech.exited).code, 0);
    await customer.waitFor('message', (m) => m.type === 'technician.disconnected');
    assert.deepEqual(customer.violations, []);
  } finally {
    await customer.close();
    await tech.stop();
    await gw.stop();
  }
});

test('the scriptable technician lists the waiting customers and joins one by name', async () => {
  const { gw, first } = await startCli();
  const url = `https://localhost:${first.port}`;
  const customers = ['Ada Lovelace', 'Alan Turing'].map(
    (name) => new ScriptedCustomer({ baseUrl: url, ca: fs.readFileSync(first.ca), enrollment: { customer_name: name } }),
  );
  try {
    for (const c of customers) {
      await c.enroll();
      await c.connect();
    }
    const list = spawnJsonLines(TECHNICIAN, ['--url', url, '--ca', first.ca, '--list']);
    const listed = await list.json((j) => j.event === 'waiting');
    assert.deepEqual(listed.customers.map((c) => c.customer_name), ['Ada Lovelace', 'Alan Turing']);
    assert.ok(listed.customers.every((c) => !Number.isNaN(Date.parse(c.waiting_since)) && c.computer_name));
    assert.equal((await list.exited).code, 0);

    const tech = spawnJsonLines(TECHNICIAN, ['--url', url, '--ca', first.ca, '--customer', 'Alan Turing']);
    const joined = await tech.json((j) => j.event === 'joined');
    assert.equal(joined.customer.name, 'Alan Turing');
    await customers[1].waitFor('message', (m) => m.type === 'technician.connected');

    // Without a join option the technician waits for a join command.
    const lobby = spawnJsonLines(TECHNICIAN, ['--url', url, '--ca', first.ca]);
    lobby.send({ cmd: 'waiting', ref: 'w' });
    const waiting = await lobby.json((j) => j.ref === 'w');
    assert.deepEqual(waiting.result.map((c) => c.customer_name), ['Ada Lovelace']);
    lobby.send({ cmd: 'join', support_id: waiting.result[0].support_id, ref: 'j' });
    assert.equal((await lobby.json((j) => j.ref === 'j')).result.customer.name, 'Ada Lovelace');
    await Promise.all([tech.stop(), lobby.stop()]);
  } finally {
    await Promise.all(customers.map((c) => c.close()));
    await gw.stop();
  }
});

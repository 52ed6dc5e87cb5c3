'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const WebSocket = require('ws');
const { startGateway, waitUntil } = require('../support/harness');
const { testPicture } = require('../support/jpeg');
const { encodeEnvelope, encodePacket, encodeFileChunk, PacketKind } = require('../../lib/protocol');

let h;
test.before(async () => {
  h = await startGateway();
});
test.after(() => h.close());

/** A bare relay socket; resolves with helpers once open (or the refusal status). */
function rawSocket(url, origin = h.gateway.origin) {
  return new Promise((resolve) => {
    const ws = new WebSocket(url, { ca: h.ca, headers: origin ? { Origin: origin } : {} });
    const closed = new Promise((r) => ws.on('close', (code, reason) => r({ code, reason: reason.toString() })));
    ws.on('unexpected-response', (req, res) => resolve({ status: res.statusCode }));
    ws.on('error', () => {});
    ws.on('open', () => resolve({ ws, closed }));
  });
}

const hello = (e, overrides = {}) =>
  encodeEnvelope('hello', overrides.session_id ?? e.session_id, overrides.sequence ?? 0, {
    protocol: 'Tolmira.Support/2',
    role: 'client',
    ticket: overrides.ticket ?? e.ticket,
  });

test('the relay accepts only the configured Origin', async () => {
  const c = await h.customer({ connect: false });
  for (const origin of [null, 'https://evil.example', 'http://localhost:' + h.urls.port]) {
    assert.equal((await rawSocket(c.enrollment.relay_url, origin)).status, 403, String(origin));
  }
  const { ws } = await rawSocket(c.enrollment.relay_url);
  ws.close();
});

test('ticket rules: a wrong, reused or expired ticket or a foreign session closes with a 4xxx code', async () => {
  const cases = [
    ['unknown ticket', (e) => hello(e, { ticket: 'not-a-ticket' }), 4001],
    ['another session id', (e) => hello(e, { session_id: 'ses_other' }), 4007],
    ['first message is not hello', (e) => encodeEnvelope('chat', e.session_id, 0, { text: 'hi' }), 4005],
    ['malformed first message', () => '{"v":2', 4002],
    ['hello without the protocol', (e) => encodeEnvelope('hello', e.session_id, 0, { role: 'client', ticket: e.ticket }), 4002],
    ['hello with sequence 1', (e) => hello(e, { sequence: 1 }), 4002],
  ];
  for (const [what, first, code] of cases) {
    const c = await h.customer({ connect: false });
    const { ws, closed } = await rawSocket(c.enrollment.relay_url);
    ws.send(first(c.enrollment));
    const result = await closed;
    assert.equal(result.code, code, what);
    assert.ok(result.reason.length > 0, what);
  }

  const used = await h.customer();
  const again = await rawSocket(used.enrollment.relay_url);
  again.ws.send(hello(used.enrollment));
  assert.deepEqual(await again.closed, { code: 4003, reason: 'ticket already used' });

  const late = await h.customer({ connect: false });
  await fetchControl(late.enrollment.support_id, { op: 'expireTicket' });
  const expired = await rawSocket(late.enrollment.relay_url);
  expired.ws.send(hello(late.enrollment));
  assert.deepEqual(await expired.closed, { code: 4004, reason: 'ticket expired' });
});

test('a customer that never says hello is let go', async () => {
  const quick = await startGateway({ helloTimeoutMs: 100 });
  try {
    const c = await quick.customer({ connect: false });
    const { closed } = await new Promise((resolve) => {
      const ws = new WebSocket(c.enrollment.relay_url, { ca: quick.ca, headers: { Origin: quick.gateway.origin } });
      const done = new Promise((r) => ws.on('close', (code) => r(code)));
      ws.on('open', () => resolve({ closed: done }));
    });
    assert.equal(await closed, 4008);
  } finally {
    await quick.close();
  }
});

test('pairing: a technician joins by support id and both sides are told', async () => {
  const c = await h.customer();
  const t = await h.technician(c.enrollment.support_id);
  assert.equal(t.joined.customer.name, 'Ada Customer');
  assert.equal(t.joined.customer_connected, true);
  assert.deepEqual(t.joined.features, { videoAck: true, cursorChannel: true, clipboardText: true, streamTuning: true, videoH264: true });
  await c.waitFor('message', (m) => m.type === 'technician.connected');

  const second = await h.technician(null);
  await assert.rejects(second.join(c.enrollment.support_id), /already has a technician/);
  assert.equal((await second.waitFor('closed')).code, 4409);

  const stranger = await h.technician(null);
  await assert.rejects(stranger.join('000000000'), /unknown support id/);
  assert.equal((await stranger.waitFor('closed')).code, 4404);

  await t.close();
  await c.waitFor('message', (m) => m.type === 'technician.disconnected');
  const next = await h.technician(c.enrollment.support_id);
  await c.waitFor('message', (m) => m.type === 'technician.connected', 5000, c.history.findIndex((x) => x.data?.type === 'technician.disconnected'));
  await c.close();
  const ended = await next.waitFor('message', (m) => m.type === 'session.ended');
  assert.equal(ended.code, 1000);
  assert.equal((await next.waitFor('closed')).code, 4410);
  assert.deepEqual(c.violations, []);
});

test('a technician may join before the customer connects, or wait for any customer', async () => {
  const early = await h.customer({ connect: false });
  const t = await h.technician(early.enrollment.support_id);
  assert.equal(t.joined.customer_connected, false);
  await early.connect();
  await t.waitFor('message', (m) => m.type === 'customer.connected');
  await early.waitFor('message', (m) => m.type === 'technician.connected');

  const fresh = await startGateway();
  try {
    const waiter = await fresh.technician(null);
    const joined = waiter.joinWaiting(5000);
    await waiter.waitFor('message', (m) => m.type === 'waiting');
    const c = await fresh.customer();
    assert.equal((await joined).support_id, c.enrollment.support_id);
    await c.waitFor('message', (m) => m.type === 'technician.connected');
  } finally {
    await fresh.close();
  }
});

test('every message type is relayed both ways and the customer sees one numbered series', async () => {
  const c = await h.customer();
  const t = await h.technician(c.enrollment.support_id);
  await c.waitFor('message', (m) => m.type === 'technician.connected');

  t.chat('hello');
  t.send('status', { text: 'Technician is looking' });
  t.configure({ profile: 'fast', show_cursor: true, codec: 'h264' });
  t.input({ action: 'keyDown', keyCode: 0 });
  const read = t.clipboardRead(true);
  const write = t.clipboardWrite('pasted text', true);
  c.chat('hi there');
  c.sendFrame(testPicture(64, 48, 1));
  const frame = await t.waitFor('frame');
  assert.equal(frame.kind, 'jpeg');
  assert.equal((await read).payload.text, 'customer clipboard text');
  assert.deepEqual((await write).payload, { id: (await write).payload.id, ok: true, code: 'ok' });
  assert.equal(c.clipboard, 'pasted text');
  t.input({ action: 'mouseMove', x: 0.25, y: 0.75 });
  const cursor = await t.waitFor('message', (m) => m.type === 'cursor.position');
  assert.deepEqual(cursor.payload, { x: 0.25, y: 0.75, visible: true });

  // files both ways: the technician's chunks are renumbered into the customer's series
  const data = Buffer.alloc(70000, 5);
  require('node:fs').writeFileSync(`${h.stateDir}/out.bin`, data);
  const sent = await t.sendFile(`${h.stateDir}/out.bin`, { name: 'out.bin' });
  assert.equal(sent.outcome, 'sent');
  const saved = await c.waitFor('fileSaved');
  assert.equal(saved.verified, true);
  const upload = c.offerFile('in.bin', Buffer.alloc(65537, 9));
  const offer = await t.waitFor('message', (m) => m.type === 'file.offer');
  t.acceptFile(offer.payload.id, `${h.stateDir}/in.bin`);
  assert.equal((await upload).outcome, 'sent');
  assert.equal((await t.waitFor('fileSaved')).verified, true);

  const received = c.history.filter((x) => x.event === 'message').map((x) => x.data);
  const types = received.map((m) => m.type);
  for (const type of ['technician.connected', 'chat', 'status', 'stream.configure', 'input', 'clipboard.read', 'clipboard.write', 'video.ack', 'file.offer', 'file.complete', 'file.accept']) {
    assert.ok(types.includes(type), type);
  }
  // Control messages and file chunks together form one strictly increasing series from 0.
  const chunkSeqs = c.history.filter((x) => x.event === 'fileChunk').map((x) => x.data.sequence);
  const all = [...received.map((m) => m.sequence), ...chunkSeqs].sort((a, b) => a - b);
  assert.deepEqual(all, all.map((_, i) => i));
  assert.ok(received.every((m) => m.sessionId === c.enrollment.session_id));
  const techTypes = t.history.filter((x) => x.event === 'message').map((x) => x.data.type);
  for (const type of ['chat', 'clipboard.data', 'clipboard.result', 'cursor.position', 'file.accept', 'file.complete']) assert.ok(techTypes.includes(type), type);
  assert.deepEqual(c.violations, []);
});

test('technician messages the agent would refuse are answered with an error and not relayed', async () => {
  const c = await h.customer();
  const t = await h.technician(c.enrollment.support_id);
  const mark = c.mark();
  for (const [type, payload] of [
    ['input', { action: 'mouseMove', x: 2, y: 0 }],
    ['stream.configure', { profile: 'ultra', show_cursor: true }],
    ['hello', {}],
    ['constructor', {}],
    ['file.complete', { id: 'z'.repeat(32), size: 1, sha256: 'a'.repeat(64) }],
  ]) {
    const m = t.mark();
    t.send(type, payload);
    const err = await t.waitFor('message', (x) => x.type === 'error', 5000, m);
    assert.equal(err.code, 'invalid_message', type);
  }
  const m = t.mark();
  t.ws.send(encodeFileChunk('q'.repeat(32), 0, Buffer.from('x'), 0));
  assert.equal((await t.waitFor('message', (x) => x.type === 'error', 5000, m)).message, 'file packet was not accepted');
  t.chat('still fine');
  await c.waitFor('message', (x) => x.type === 'chat', 5000, mark);
  assert.deepEqual(c.history.slice(mark).filter((x) => x.event === 'message').map((x) => x.data.type), ['chat']);
});

test('customer protocol faults close its connection with a 4xxx code and a reason', async () => {
  const cases = [
    ['sequence regressed', (c) => c.ws.send(encodeEnvelope('chat', c.enrollment.session_id, 0, { text: 'x' })), 4006],
    ['wrong session id', (c) => c.ws.send(encodeEnvelope('chat', 'ses_x', 5, { text: 'x' })), 4007],
    ['second hello', (c) => c.ws.send(encodeEnvelope('hello', c.enrollment.session_id, 5, {})), 4005],
    ['gateway-only type', (c) => c.ws.send(encodeEnvelope('video.ack', c.enrollment.session_id, 5, { sequence: 1 })), 4002],
    ['cursor outside the picture', (c) => c.ws.send(encodeEnvelope('cursor.position', c.enrollment.session_id, 5, { x: 1.5, y: 0, visible: true })), 4002],
    ['integer written as a real', (c) => c.ws.send(`{"v":2,"type":"chat","session_id":"${c.enrollment.session_id}","sequence":5.0,"payload":{"text":"x"}}`), 4002],
    ['empty video frame', (c) => c.ws.send(encodePacket(PacketKind.videoFrame, Buffer.alloc(0), 5)), 4002],
    ['binary sequence regressed', (c) => c.ws.send(encodePacket(PacketKind.videoFrame, Buffer.from([1]), 0)), 4006],
    ['chunk for a file never accepted', (c) => c.ws.send(encodeFileChunk('k'.repeat(32), 0, Buffer.from('x'), 5)), 4009],
    ['bad packet magic', (c) => c.ws.send(Buffer.from('XXXX0000000000000000')), 4002],
  ];
  for (const [what, act, code] of cases) {
    const c = await h.customer();
    const t = await h.technician(c.enrollment.support_id);
    await c.waitFor('message', (m) => m.type === 'technician.connected');
    act(c);
    const closed = await c.waitFor('closed');
    assert.equal(closed.code, code, what);
    assert.ok(closed.reason.length > 0 && Buffer.byteLength(closed.reason) <= 123, what);
    assert.equal((await t.waitFor('closed')).code, 4410, what);
    assert.ok(h.logs.some((l) => l.includes(`session ${c.enrollment.support_id}: closing the customer connection: ${code}`)), what);
  }
});

test('an upload under way when the technician leaves is dropped quietly', async () => {
  const c = await h.customer();
  const t = await h.technician(c.enrollment.support_id);
  const upload = c.offerFile('big.bin', Buffer.alloc(65536 * 6, 1));
  const offer = await t.waitFor('message', (m) => m.type === 'file.offer');
  t.acceptFile(offer.payload.id, `${h.stateDir}/big.bin`);
  const session = h.gateway.registry.get(c.enrollment.support_id);
  await waitUntil(() => session.fromCustomer.summary()[0]?.received > 0, 'first chunk');
  await t.close();
  assert.equal((await upload).outcome, 'sent'); // the agent finishes a started transfer regardless
  c.chat('still connected');
  await waitUntil(() => h.gateway.registry.get(c.enrollment.support_id).stats.messagesFromCustomer >= 3, 'chat');
  assert.equal(h.gateway.registry.get(c.enrollment.support_id).customerOpen, true);
  assert.deepEqual(c.violations, []);
});

function fetchControl(supportId, body) {
  return require('../support/customer').post(`${h.baseUrl}/control/${supportId}`, { ca: h.ca, body });
}

test('a session whose ticket expires unused ends, and a technician waiting in it is told', async () => {
  const c = await h.customer({ connect: false });
  const t = await h.technician(c.enrollment.support_id);
  h.gateway.registry.sweep(Date.parse(c.enrollment.expires_at) + 1);
  assert.equal((await t.waitFor('closed')).code, 4410);
  await c.connect();
  assert.deepEqual(await c.waitFor('closed'), { code: 4004, reason: 'ticket expired' });
});

test('message types named like object members are handled as unknown types', async () => {
  const c = await h.customer();
  const t = await h.technician(c.enrollment.support_id);
  await c.waitFor('message', (m) => m.type === 'technician.connected');
  for (const type of ['hasOwnProperty', '__proto__', 'toString']) c.sendControl(type, {});
  for (const type of ['hasOwnProperty', '__proto__', 'toString']) await t.waitFor('message', (m) => m.type === type);
  assert.equal(h.gateway.registry.get(c.enrollment.support_id).customerOpen, true);
});

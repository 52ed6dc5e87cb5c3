'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startGateway, waitUntil } = require('../support/harness');
const { post } = require('../support/customer');
const { testPicture } = require('../support/jpeg');

let h;
test.before(async () => {
  h = await startGateway();
});
test.after(() => h.close());

const picture = testPicture(64, 48, 7);
const control = (supportId, body, headers) => post(`${h.baseUrl}/control/${supportId}`, { ca: h.ca, body, headers });

async function pair(options = {}) {
  const c = await h.customer(options);
  const t = await h.technician(c.enrollment.support_id, { autoAck: options.autoAck ?? true });
  await c.waitFor('message', (m) => m.type === 'technician.connected');
  return { c, t, id: c.enrollment.support_id };
}

const acks = (c) => c.history.filter((x) => x.event === 'message' && x.data.type === 'video.ack').map((x) => x.data.payload.sequence);

test("video.ack follows the technician's own acknowledgement of each frame", async () => {
  const { c, t } = await pair({ autoAck: false });
  const seq = c.sendFrame(picture);
  const frame = await t.waitFor('frame');
  assert.equal(frame.sequence, seq);
  await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(acks(c), [], 'nothing is acknowledged before the technician does');
  t.ack(seq + 100); // an unknown frame is ignored
  t.ack(seq);
  t.ack(seq); // a duplicate is ignored
  await c.waitFor('ack');
  await new Promise((r) => setTimeout(r, 50));
  assert.deepEqual(acks(c), [seq]);
});

test('without video_ack in the enrollment no acknowledgement is sent', async () => {
  const { c, t } = await pair({ enrollment: { video_ack: false } });
  c.sendFrame(picture);
  await t.waitFor('frame');
  await new Promise((r) => setTimeout(r, 100));
  assert.deepEqual(acks(c), []);
  assert.equal(t.joined.features.videoAck, false);
});

test('acknowledgements can be delayed, withheld and released', async () => {
  const { c, t, id } = await pair();
  assert.equal((await control(id, { op: 'ackDelayMs', value: 300 })).status, 200);
  const started = Date.now();
  c.sendFrame(picture);
  await c.waitFor('ack');
  assert.ok(Date.now() - started >= 290, 'delayed');

  await t.control({ op: 'ackDelayMs', value: 0 });
  await t.control({ op: 'withholdAcks', value: true });
  const seq = c.sendFrame(picture);
  await t.waitFor('frame', (f) => f.sequence === seq);
  await waitUntil(() => h.gateway.registry.get(id).heldAcks.length === 1, 'held ack');
  assert.ok(!acks(c).includes(seq));
  const state = await t.control({ op: 'withholdAcks', value: false });
  assert.deepEqual(state, {});
  await c.waitFor('ack', (s) => s === seq);
});

test('raw, malformed and out-of-order messages reach the customer as asked', async () => {
  const { c, t, id } = await pair();
  const mark = c.mark();
  const r1 = await control(id, { op: 'sendEnvelope', type: 'chat', payload: { text: 'numbered' } });
  assert.equal(r1.status, 200);
  const seq = r1.json.result.sequence;
  await c.waitFor('message', (m) => m.type === 'chat' && m.sequence === seq, 5000, mark);
  // An overridden sequence goes out as given: here one that repeats, which the agent must refuse.
  await control(id, { op: 'sendEnvelope', type: 'chat', payload: { text: 'again' }, sequence: seq });
  assert.equal(await c.waitFor('violation'), 'message sequence regressed');
  assert.equal((await t.waitFor('closed')).code, 4410);

  const other = await pair();
  await control(other.id, { op: 'sendRaw', text: '{"v":2,"type":"chat"' });
  assert.match(await other.c.waitFor('violation'), /undecodable/);

  const third = await pair();
  await control(third.id, { op: 'sendEnvelope', type: 'chat', payload: { text: 'x' }, session_id: 'ses_wrong' });
  assert.equal(await third.c.waitFor('violation'), 'session identifier does not match');

  const fourth = await pair();
  await control(fourth.id, { op: 'sendRawBinary', base64: Buffer.from('garbage').toString('base64') });
  assert.equal(await fourth.c.waitFor('violation'), 'invalid incoming file packet');
});

test('close with a given code and reason, drop, drop mid-transfer, remove the technician', async () => {
  const a = await pair();
  await a.t.control({ op: 'close', code: 4321, reason: 'test says goodbye' });
  assert.deepEqual(await a.c.waitFor('closed'), { code: 4321, reason: 'test says goodbye' });

  const b = await pair();
  assert.equal((await control(b.id, { op: 'drop' })).status, 200);
  assert.equal((await b.c.waitFor('closed')).code, 1006);

  const d = await pair();
  await control(d.id, { op: 'dropAfterBytes', value: 100000, direction: 'toCustomer', kind: 'file' });
  require('node:fs').writeFileSync(`${h.stateDir}/mid.bin`, Buffer.alloc(300000, 1));
  const sending = d.t.sendFile(`${h.stateDir}/mid.bin`);
  assert.equal((await d.c.waitFor('closed')).code, 1006);
  const chunks = d.c.history.filter((x) => x.event === 'fileChunk').length;
  assert.equal(chunks, 1, 'only the chunk within the limit arrived');
  await sending;
  assert.equal((await d.t.waitFor('closed')).code, 4410);

  const r = await pair();
  await control(r.id, { op: 'disconnectTechnician' });
  assert.equal((await r.t.waitFor('closed')).code, 4411);
  await r.c.waitFor('message', (m) => m.type === 'technician.disconnected');
  assert.equal(h.gateway.registry.get(r.id).technician, null);

  const u = await pair();
  await control(u.id, { op: 'dropAfterBytes', value: 0, direction: 'fromCustomer', kind: 'video' });
  u.c.sendFrame(picture);
  assert.equal((await u.c.waitFor('closed')).code, 1006);
  assert.equal(u.t.history.filter((x) => x.event === 'frame').length, 0);
});

test('the control endpoint is strict about what it accepts', async () => {
  const { id, t } = await pair();
  const cases = [
    [{ op: 'nope' }, 400, /unknown op/],
    [{ op: 'ackDelayMs', value: -1 }, 400, /value/],
    [{ op: 'close', code: 1006 }, 400, /code/],
    [{ op: 'withholdAcks', value: 'yes' }, 400, /boolean/],
  ];
  for (const [body, status, message] of cases) {
    const res = await control(id, body);
    assert.equal(res.status, status, JSON.stringify(body));
    assert.match(res.json.error, message);
  }
  assert.equal((await control('123456789', { op: 'state' })).status, 404);
  assert.equal((await control(id, { op: 'state' }, { 'Content-Type': 'text/plain' })).status, 415);
  assert.equal((await control(id, { op: 'state' }, { Origin: 'https://evil.example' })).status, 403);
  const state = (await control(id, { op: 'state' })).json.result;
  assert.equal(state.support_id, id);
  assert.equal(state.technician_joined, true);
  assert.equal(typeof state.next_sequence, 'number');
  await assert.rejects(t.control({ op: 'close', code: 5 }), /code must be/);
});

test('without --control there are no knobs', async () => {
  const plain = await startGateway({ control: false });
  try {
    const c = await plain.customer();
    const t = await plain.technician(c.enrollment.support_id);
    await assert.rejects(t.control({ op: 'drop' }), /not_allowed/);
    const res = await post(`${plain.baseUrl}/control/${c.enrollment.support_id}`, { ca: plain.ca, body: { op: 'drop' } });
    assert.equal(res.status, 404);
    assert.equal(plain.gateway.urls().control, null);
  } finally {
    await plain.close();
  }
});

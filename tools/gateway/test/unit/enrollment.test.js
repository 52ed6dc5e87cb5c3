'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startGateway } = require('../support/harness');
const { enrollmentBody, post } = require('../support/customer');

let h;
test.before(async () => {
  h = await startGateway();
});
test.after(() => h.close());

const enroll = (options) => post(`${h.baseUrl}/v2/enroll`, { ca: h.ca, body: enrollmentBody(), ...options });

test('an enrollment answers a support id, relay, expiry, session, ticket and the requested flags', async () => {
  const before = Date.now();
  const res = await enroll({ body: enrollmentBody({ cursor_channel: false }) });
  assert.equal(res.status, 200);
  assert.match(res.headers['content-type'], /^application\/json/);
  const e = res.json;
  assert.deepEqual(Object.keys(e), ['support_id', 'session_id', 'ticket', 'relay_url', 'expires_at', 'video_ack', 'cursor_channel', 'clipboard_text']);
  assert.match(e.support_id, /^\d{9}$/);
  assert.equal(e.relay_url, `wss://localhost:${h.urls.port}/v2/relay`);
  assert.match(e.expires_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$/);
  const ttl = Date.parse(e.expires_at) - before;
  assert.ok(ttl > 298000 && ttl <= 300000, `ttl ${ttl}`);
  assert.ok(e.ticket.length >= 43 && e.session_id.length <= 128);
  assert.equal(e.video_ack, true);
  assert.equal(e.cursor_channel, false);
  const second = (await enroll()).json;
  assert.notEqual(second.support_id, e.support_id);
  assert.notEqual(second.ticket, e.ticket);
  assert.notEqual(second.session_id, e.session_id);
  // The ticket is a credential: it never reaches the log.
  assert.ok(!h.logs.some((line) => line.includes(e.ticket)));
});

test('wrong method, path, media type or body gets a clear HTTP error', async () => {
  const cases = [
    [{ method: 'GET', body: '' }, 405, /use POST/],
    [{ method: 'PUT' }, 405, /use POST/],
    [{ headers: { 'Content-Type': 'text/plain' } }, 415, /application\/json/],
    [{ headers: { 'Content-Type': 'application/json; charset=latin1' } }, 415, /charset=utf-8/],
    [{ headers: { accept: 'text/html' } }, 406, /application\/json/],
    [{ body: '{"protocol":' }, 400, /not valid JSON/],
    [{ body: Buffer.from([0x7b, 0xff, 0x7d]) }, 400, /UTF-8/],
    [{ body: '[]' }, 400, /JSON object/],
    [{ body: enrollmentBody({ protocol: 'Tolmira.Support/1' }) }, 400, /protocol/],
    [{ body: enrollmentBody({ role: 'technician' }) }, 400, /role/],
    [{ body: enrollmentBody({ customer_name: '  ' }) }, 400, /customer_name/],
    [{ body: enrollmentBody({ video_ack: 'true' }) }, 400, /video_ack/],
    [{ body: enrollmentBody({ client_nonce: 'short=' }) }, 400, /client_nonce/],
    [{ body: 'x'.repeat(70000) }, 413, /exceeds/],
  ];
  for (const [options, status, message] of cases) {
    const res = await enroll(options);
    assert.equal(res.status, status, JSON.stringify(options).slice(0, 80));
    assert.match(res.json.error, message);
  }
  const wrongPath = await post(`${h.baseUrl}/v2/enrol`, { ca: h.ca, body: enrollmentBody() });
  assert.equal(wrongPath.status, 404);
  assert.equal((await enroll({ method: 'GET', body: '' })).headers.allow, 'POST');
});

test('a client nonce is accepted once', async () => {
  const body = enrollmentBody();
  assert.equal((await enroll({ body })).status, 200);
  const again = await enroll({ body });
  assert.equal(again.status, 409);
  assert.match(again.json.error, /client_nonce/);
});

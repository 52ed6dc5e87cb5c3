'use strict';
// Who may act as a technician: on loopback anyone on this machine; listening
// beyond it, only technicians who present the token printed at start. Test
// controls answer only peers on this machine.

const test = require('node:test');
const assert = require('node:assert/strict');
const { startGateway } = require('../support/harness');
const { TechnicianClient } = require('../../lib/technician-client');
const { isLoopbackHost } = require('../../lib/technician-token');

test('a gateway listening beyond this machine asks technicians for its token', async () => {
  const h = await startGateway({ host: '0.0.0.0' });
  try {
    const token = h.urls.technicianToken;
    assert.match(token, /^[A-Za-z0-9_-]{32}$/);
    const customer = await h.customer({ enrollment: { customer_name: 'Grace Hopper' } });

    for (const wrong of [null, 'not-the-token', `${token}x`]) {
      const t = new TechnicianClient({ url: h.baseUrl, ca: h.ca, token: wrong });
      await assert.rejects(t.connect(), /token/);
      await t.close().catch(() => {});
    }
    // Nothing but the token is heard first: not even the session list.
    const sneaky = new TechnicianClient({ url: h.baseUrl, ca: h.ca });
    const welcome = await sneaky.open();
    assert.equal(welcome.token_required, true);
    await assert.rejects(sneaky.sessions(), /technician_token_required/);
    await sneaky.waitFor('closed', (c) => c.code === 4401);
    assert.ok(!h.logs.some((line) => line.includes(token)), 'the token is never logged');

    const technician = await h.technician(null, { token });
    const waiting = await technician.waitingCustomers();
    assert.deepEqual(waiting.map((s) => s.customer_name), ['Grace Hopper']);
    await technician.join(waiting[0].support_id);
    await customer.waitFor('message', (m) => m.type === 'technician.connected');
  } finally {
    await h.close();
  }
});

test('a configured token is asked for on loopback too', async () => {
  const token = 'configured-by-the-launcher-0123456789';
  const h = await startGateway({ technicianToken: token });
  try {
    assert.equal(h.urls.technicianToken, token);
    const customer = await h.customer({ enrollment: { customer_name: 'Ada Lovelace' } });
    for (const wrong of [null, 'configured-by-the-launcher-012345678']) {
      const t = new TechnicianClient({ url: h.baseUrl, ca: h.ca, token: wrong });
      await assert.rejects(t.connect(), /token/);
      await t.close().catch(() => {});
    }
    const technician = await h.technician(customer.enrollment.support_id, { token });
    assert.equal(technician.welcome.token_required, true);
    await customer.waitFor('message', (m) => m.type === 'technician.connected');
    assert.ok(!h.logs.some((line) => line.includes(token)), 'the token is never logged');
  } finally {
    await h.close();
  }
});

test('a configured token too short to resist guessing is refused at start', async () => {
  for (const weak of ['short', 'sixteen chars ok']) {
    await assert.rejects(startGateway({ technicianToken: weak }), /at least 16 characters without blanks/);
  }
});

test('on loopback no token is asked for', async () => {
  const h = await startGateway();
  try {
    assert.equal(h.urls.technicianToken, null);
    const technician = await h.technician();
    assert.equal(technician.welcome.token_required, false);
    assert.deepEqual(await technician.waitingCustomers(), []);
  } finally {
    await h.close();
  }
});

test('test controls answer only technicians on this machine', async () => {
  const h = await startGateway({ control: true, isLoopbackPeer: () => false });
  try {
    const customer = await h.customer();
    const technician = await h.technician(customer.enrollment.support_id);
    assert.equal(technician.welcome.control, false);
    await assert.rejects(technician.control({ op: 'drop' }), /not_allowed: test controls are offered on loopback only/);
    technician.chat('still here');
    await customer.waitFor('message', (m) => m.type === 'chat');
  } finally {
    await h.close();
  }
});

test('loopback hosts are told from the others', () => {
  for (const host of ['127.0.0.1', '127.3.2.1', 'localhost', '::1', '[::1]', '::ffff:127.0.0.1']) assert.ok(isLoopbackHost(host), host);
  for (const host of ['0.0.0.0', '::', '192.168.1.20', 'gateway.example', '10.0.0.1']) assert.ok(!isLoopbackHost(host), host);
});

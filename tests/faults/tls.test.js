'use strict';
// TLS peers the agent must refuse, for enrollment and for the relay: a host
// name the certificate does not name, an expired certificate, and an issuer
// the agent does not trust. Each leaves the customer with the gateway error
// and no session: the peer never hears a request or a WebSocket upgrade. The
// last row is the same peers with a good certificate, which the agent does
// reach, so the table tells a refused handshake from a peer that is merely
// unreachable.

const test = require('node:test');
const assert = require('node:assert/strict');
const https = require('node:https');
const crypto = require('node:crypto');
const { makeCertificates } = require('./support/certificates');
const { startCustomerDesktop } = require('./support/customer');

const UNREACHABLE = 'Could not reach the secure support gateway. Check your Internet connection and try again.';
const CUSTOMER = 'Tess Ellis';

/** An HTTPS peer that counts what reaches it over TLS; its certificate can change between rows. */
function startPeer(certificate, answer) {
  const peer = { connections: 0, handshakes: 0, requests: 0, upgrades: 0 };
  const server = https.createServer({ ...certificate, minVersion: 'TLSv1.2' }, (req, res) => {
    peer.requests += 1;
    answer(req, res);
  });
  server.on('connection', () => {
    peer.connections += 1;
  });
  server.on('secureConnection', () => {
    peer.handshakes += 1;
  });
  server.on('tlsClientError', () => {});
  server.on('upgrade', (req, socket) => {
    peer.upgrades += 1;
    socket.destroy(); // reached: that is all this peer needs to know
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      peer.port = server.address().port;
      // A new certificate for new connections; the agent keeps none open from an earlier row.
      peer.use = (c) => {
        server.setSecureContext({ ...c, minVersion: 'TLSv1.2' });
        server.closeAllConnections();
      };
      peer.close = () => {
        server.closeAllConnections();
        return new Promise((r) => server.close(() => r()));
      };
      resolve(peer);
    });
  });
}

const counts = (peer) => ({ handshakes: peer.handshakes, requests: peer.requests, upgrades: peer.upgrades });

let certs;
let desktop;
let enrollment;
let relay;
let agent;

test.before(async () => {
  certs = makeCertificates();
  relay = await startPeer(certs.good, (req, res) => res.writeHead(426).end());
  enrollment = await startPeer(certs.good, (req, res) => {
    req.resume();
    req.on('end', () => {
      res.writeHead(200, { 'Content-Type': 'application/json', Connection: 'close' });
      res.end(JSON.stringify({
        support_id: '482913057',
        session_id: `ses_${crypto.randomBytes(18).toString('base64url')}`,
        ticket: crypto.randomBytes(32).toString('base64url'),
        relay_url: `wss://localhost:${relay.port}/v2/relay`,
        expires_at: new Date(Date.now() + 300000).toISOString(),
        video_ack: true,
        cursor_channel: true,
        clipboard_text: true,
      }));
    });
  });
  desktop = await startCustomerDesktop();
  const origin = `https://localhost:${enrollment.port}`;
  agent = await desktop.startAgent({ enrollUrl: `${origin}/v2/enroll`, origin, caPath: certs.trustedCaPath });
}, { timeout: 90000 });

test.after(async () => {
  await agent?.stop();
  await desktop?.close();
  await enrollment?.close();
  await relay?.close();
  certs?.remove();
}, { timeout: 30000 });

/** Presses Start support and waits until the peer has been tried and the window shows an outcome. */
async function startAgainst(peer) {
  const tried = peer.connections;
  await desktop.startSupport(CUSTOMER);
  const end = Date.now() + 20000;
  while (peer.connections === tried) {
    if (Date.now() > end) throw new Error('the agent never tried the peer');
    await new Promise((r) => setTimeout(r, 50));
  }
  const waiting = 'Waiting for a Tolmira technician. Stop support ends access at any time.';
  return desktop.waitForLine((l) => l === UNREACHABLE || l === waiting, 'an outcome of Start support');
}

test('TLS peers the agent must refuse, for enrollment and for the relay', async (t) => {
  const table = [];
  for (const [fault, certificate] of Object.entries(certs.faults)) {
    table.push({ name: `enrollment: ${fault}`, enrollment: certificate, relay: certs.good, refused: enrollment });
    table.push({ name: `relay: ${fault}`, enrollment: certs.good, relay: certificate, refused: relay });
  }
  for (const row of table) {
    await t.test(row.name, async () => {
      enrollment.use(row.enrollment);
      relay.use(row.relay);
      const before = counts(row.refused);
      const shown = await startAgainst(row.refused);
      assert.equal(shown, UNREACHABLE, 'the customer reads the gateway error');
      assert.deepEqual(counts(row.refused), before, 'no handshake with the refused peer completed: it heard no request and no upgrade');
      assert.ok(agent.running(), 'the program stays open');
    });
  }
  await t.test('control: the same peers with good certificates are reached', async () => {
    enrollment.use(certs.good);
    relay.use(certs.good);
    const before = relay.upgrades;
    await desktop.startSupport(CUSTOMER);
    const end = Date.now() + 10000;
    while (relay.upgrades === before && Date.now() < end) await new Promise((r) => setTimeout(r, 50));
    assert.equal(relay.upgrades, before + 1, 'the relay heard the WebSocket upgrade');
  });
});

'use strict';
// The customer's side of the relay: the first message must be a "hello" with a
// valid, unused, unexpired one-time ticket; the session then takes over.

const { PROTOCOL, decodeEnvelope } = require('./protocol');
const { Close, clampReason } = require('./close-codes');
const { keepAlive } = require('./heartbeat');

function handleCustomer(ws, { registry, log, helloTimeoutMs, heartbeatMs, remote }) {
  let session = null;
  const reject = ([code, reason], detail) => {
    log(`customer ${remote}: rejected: ${code} ${reason}${detail ? ` (${detail})` : ''}`);
    ws.close(code, clampReason(reason));
  };
  const helloTimer = setTimeout(() => reject(Close.helloTimeout), helloTimeoutMs);
  ws.on('close', () => clearTimeout(helloTimer));
  keepAlive(ws, heartbeatMs);

  ws.on('message', (data, isBinary) => {
    try {
      receive(data, isBinary);
    } catch (err) {
      log(`customer ${remote}: internal error: ${err.stack}`);
      ws.close(1011, 'internal error');
    }
  });

  function receive(data, isBinary) {
    if (session) {
      session.handleCustomerFrame(data, isBinary);
      return;
    }
    if (ws.readyState !== ws.OPEN) return; // rejected already; ignore what was in flight
    clearTimeout(helloTimer);
    if (isBinary) return reject(Close.helloRequired, 'binary frame before hello');
    let env;
    try {
      env = decodeEnvelope(data.toString('utf8'));
    } catch (err) {
      return reject(Close.invalidMessage, err.message);
    }
    if (env.type !== 'hello') return reject(Close.helloRequired, `first message was ${env.type}`);
    const { protocol, role, ticket } = env.payload;
    if (protocol !== PROTOCOL || role !== 'client' || typeof ticket !== 'string' || ticket.length === 0) {
      return reject(Close.invalidMessage, 'invalid hello');
    }
    if (env.sequence !== 0) return reject(Close.invalidMessage, 'hello must carry sequence 0');
    const found = registry.findByTicket(ticket);
    if (!found) return reject(Close.ticketRejected, 'unknown ticket');
    if (env.sessionId !== found.sessionId) return reject(Close.sessionMismatch, 'hello for another session');
    if (found.ticketUsed) return reject(Close.ticketUsed);
    if (Date.now() > found.expiresAt || found.state === 'ended') return reject(Close.ticketExpired);
    session = found;
    session.attachCustomer(ws);
    registry.customerReady(session);
  }
}

module.exports = { handleCustomer };

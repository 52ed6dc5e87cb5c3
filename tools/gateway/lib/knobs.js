'use strict';
// Failure injection for tests: each operation acts on one session. Shared by
// the loopback control endpoint and by technicians (when the gateway runs with
// --control).

const { encodePacket, PacketKind } = require('./protocol');
const { isIntegerMember } = require('./strict-json');
const { Close } = require('./close-codes');

class KnobError extends Error {}

const need = (ok, message) => {
  if (!ok) throw new KnobError(message);
};
const needCustomer = (session) => need(session.customerOpen, 'the customer is not connected');
const optionalInt = (cmd, key) => cmd[key] === undefined || cmd[key] === null || (isIntegerMember(cmd, key) && cmd[key] >= 0);

function decodeBase64(text) {
  need(typeof text === 'string' && /^[A-Za-z0-9+/_-]*={0,2}$/.test(text), 'base64 is required');
  return Buffer.from(text, 'base64');
}

const operations = {
  state: (s) => s.inspect(),

  ackDelayMs(s, cmd) {
    need(isIntegerMember(cmd, 'value') && cmd.value >= 0 && cmd.value <= 600000, 'value must be 0 to 600000');
    s.ackDelayMs = cmd.value;
  },

  withholdAcks(s, cmd) {
    need(typeof cmd.value === 'boolean', 'value must be a boolean');
    s.setWithholdAcks(cmd.value);
  },

  sendRaw(s, cmd) {
    need(typeof cmd.text === 'string', 'text is required');
    needCustomer(s);
    s.sendRawToCustomer(cmd.text);
  },

  sendRawBinary(s, cmd) {
    const bytes = decodeBase64(cmd.base64);
    needCustomer(s);
    s.sendRawToCustomer(bytes);
  },

  sendEnvelope(s, cmd) {
    need(typeof cmd.type === 'string', 'type is required');
    need(optionalInt(cmd, 'sequence'), 'sequence must be a non-negative integer');
    need(cmd.session_id === undefined || typeof cmd.session_id === 'string', 'session_id must be a string');
    needCustomer(s);
    const sequence = s.sendToCustomer(cmd.type, cmd.payload ?? {}, { sequence: cmd.sequence ?? undefined, sessionId: cmd.session_id });
    return { sequence };
  },

  sendPacket(s, cmd) {
    const kind = cmd.kind ?? PacketKind.fileChunk;
    need(isIntegerMember(cmd, 'kind') || cmd.kind === undefined, 'kind must be an integer');
    need(kind >= 0 && kind <= 255, 'kind must be a byte');
    need(optionalInt(cmd, 'sequence'), 'sequence must be a non-negative integer');
    needCustomer(s);
    const packet = encodePacket(kind, decodeBase64(cmd.base64 ?? ''), 0);
    return { sequence: s.sendPacketToCustomer(packet, { sequence: cmd.sequence ?? undefined }) };
  },

  close(s, cmd) {
    const code = cmd.code ?? 1000;
    need(Number.isInteger(code) && (code === 1000 || (code >= 3000 && code <= 4999)), 'code must be 1000 or 3000 to 4999');
    need(cmd.reason === undefined || (typeof cmd.reason === 'string' && Buffer.byteLength(cmd.reason) <= 123), 'reason must be a string of at most 123 bytes');
    needCustomer(s);
    s.log(`closing the customer connection on request: ${code} ${cmd.reason ?? ''}`);
    s.customer.close(code, cmd.reason ?? '');
  },

  drop(s) {
    needCustomer(s);
    s.log('dropping the customer connection on request');
    s.dropCustomer();
  },

  dropAfterBytes(s, cmd) {
    need(isIntegerMember(cmd, 'value') && cmd.value >= 0, 'value must be a non-negative integer');
    const direction = cmd.direction ?? 'toCustomer';
    const kind = cmd.kind ?? 'any';
    need(['toCustomer', 'fromCustomer'].includes(direction), 'direction must be toCustomer or fromCustomer');
    need(['any', 'file', 'video'].includes(kind), 'kind must be any, file or video');
    s.dropRule = { remaining: cmd.value, direction, kind };
  },

  disconnectTechnician(s) {
    need(s.technician !== null, 'no technician has joined');
    const tech = s.technician;
    tech.close(...Close.technicianRemoved);
    s.detachTechnician(tech); // at once, not when the closing handshake ends
  },

  expireTicket(s) {
    s.expiresAt = Date.now() - 1000;
  },
};

/** Runs one knob command on a session; returns its result or throws KnobError. */
function applyKnob(session, cmd) {
  need(cmd !== null && typeof cmd === 'object' && !Array.isArray(cmd), 'a JSON object is required');
  const op = operations[Object.hasOwn(operations, cmd.op) ? cmd.op : ''];
  need(op, `unknown op ${JSON.stringify(cmd.op)}`);
  return op(session, cmd) ?? {};
}

module.exports = { applyKnob, KnobError, KNOB_OPS: Object.keys(operations) };

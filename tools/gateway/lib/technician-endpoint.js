'use strict';
// The technician's side: present the technician token when the gateway asks
// for one, join a waiting customer's session (or wait for the next one), then
// exchange the catalogue's messages as plain {type, payload} objects. See
// README.md, "Technician protocol".

const { parseStrictJson } = require('./strict-json');
const { Close, clampReason } = require('./close-codes');
const { applyKnob, KnobError } = require('./knobs');
const { keepAlive } = require('./heartbeat');

const SUPPORT_ID = /^\d{9}$/;

class TechnicianLink {
  constructor(ws, name) {
    this.ws = ws;
    this.name = name;
    this.session = null;
    this.waiting = false;
  }

  get bufferedAmount() {
    return this.ws.bufferedAmount;
  }

  send(obj) {
    if (this.ws.readyState === this.ws.OPEN) this.ws.send(JSON.stringify(obj));
  }

  sendBinary(buf) {
    if (this.ws.readyState === this.ws.OPEN) this.ws.send(buf);
  }

  close(code, reason) {
    if (this.ws.readyState <= this.ws.OPEN) this.ws.close(code, clampReason(reason));
  }
}

function handleTechnician(ws, { registry, log, controlEnabled, loopbackPeer, technicianToken, heartbeatMs, remote }) {
  const link = new TechnicianLink(ws, '');
  keepAlive(ws, heartbeatMs);
  // Test knobs steer a customer's session at will: only from this machine.
  const controlAllowed = controlEnabled && loopbackPeer;
  let authenticated = technicianToken === null;
  link.send({
    type: 'welcome',
    protocol: 'tolmira-technician/1',
    lobby: true,
    control: controlAllowed,
    token_required: !authenticated,
  });

  const reply = (msg, extra) => link.send(msg.ref === undefined ? extra : { ...extra, ref: msg.ref });
  const error = (msg, code, message) => reply(msg, { type: 'error', code, message });
  const fail = ([code, reason], msg, message) => {
    if (msg) error(msg, reason.replace(/ /g, '_'), message ?? reason);
    log(`technician ${remote}: closing: ${code} ${reason}`);
    link.close(code, reason);
  };

  const joined = (msg, session) => {
    if (!session.attachTechnician(link)) return fail(Close.sessionBusy, msg);
    link.session = session;
    reply(msg, {
      type: 'joined',
      support_id: session.supportId,
      session_id: session.sessionId,
      customer: {
        name: session.client.customerName,
        computer_name: session.client.computerName,
        platform: session.client.platform,
      },
      features: session.features,
      customer_connected: session.customerOpen,
    });
    return undefined;
  };

  const join = (msg) => {
    if (link.session || link.waiting) return error(msg, 'already_joined', 'this connection has joined a session already');
    if (typeof msg.name === 'string') link.name = msg.name.slice(0, 80);
    if (msg.wait === true) {
      const ready = registry.joinable().find((s) => s.customerOpen);
      if (ready) return joined(msg, ready);
      reply(msg, { type: 'waiting' });
      link.waiting = true;
      registry.addWaiter(link, (session) => {
        link.waiting = false;
        joined(msg, session);
      });
      return undefined;
    }
    if (typeof msg.support_id !== 'string' || !SUPPORT_ID.test(msg.support_id)) {
      return fail(Close.technicianInvalid, msg, 'support_id must contain exactly nine digits');
    }
    const session = registry.get(msg.support_id);
    if (!session || session.state === 'ended') return fail(Close.unknownSession, msg);
    return joined(msg, session);
  };

  const control = (msg) => {
    if (!controlEnabled) return error(msg, 'not_allowed', 'the gateway runs without --control');
    if (!controlAllowed) return error(msg, 'not_allowed', 'test controls are offered on loopback only');
    try {
      const { type: _t, ref: _r, ...cmd } = msg;
      return reply(msg, { type: 'control.result', ok: true, result: applyKnob(link.session, cmd) });
    } catch (err) {
      if (!(err instanceof KnobError)) throw err;
      return error(msg, 'control_failed', err.message);
    }
  };

  ws.on('message', (data, isBinary) => {
    try {
      receive(data, isBinary);
    } catch (err) {
      log(`technician ${remote}: internal error: ${err.stack}`);
      link.close(1011, 'internal error');
    }
  });

  function receive(data, isBinary) {
    // A technician the session has let go (ended, or removed by a knob) is no longer relayed.
    const current = link.session !== null && link.session.technician === link;
    if (isBinary) {
      if (!authenticated) return fail(Close.tokenRequired, null);
      if (!current) return fail(Close.technicianInvalid, null);
      const problem = link.session.handleTechnicianPacket(data);
      if (problem) link.send({ type: 'error', code: 'invalid_packet', message: problem });
      return undefined;
    }
    let msg;
    try {
      msg = parseStrictJson(data.toString('utf8'));
    } catch {
      return fail(Close.technicianInvalid, null);
    }
    if (msg === null || typeof msg !== 'object' || Array.isArray(msg) || typeof msg.type !== 'string') {
      return fail(Close.technicianInvalid, null);
    }
    if (!authenticated) {
      if (msg.type !== 'authenticate' || !technicianToken.matches(msg.token)) {
        log(`technician ${remote}: refused without a valid technician token`);
        return fail(Close.tokenRequired, msg, 'this gateway asks technicians for the token it printed at start');
      }
      authenticated = true;
      return reply(msg, { type: 'authenticated' });
    }
    switch (msg.type) {
      case 'authenticate':
        return reply(msg, { type: 'authenticated' });
      case 'sessions':
        return reply(msg, { type: 'sessions', sessions: registry.list() });
      case 'join':
        return join(msg);
      case 'leave':
        return link.close(1000, 'left');
      default:
        break;
    }
    if (!current) return error(msg, 'not_joined', 'join a session first');
    if (msg.type === 'control') return control(msg);
    const problem = link.session.handleTechnicianMessage(msg);
    if (problem) error(msg, 'invalid_message', `${msg.type}: ${problem}`);
    return undefined;
  }

  ws.on('close', () => {
    registry.removeWaiter(link);
    if (link.session) link.session.detachTechnician(link);
  });
}

module.exports = { handleTechnician };

'use strict';
// One support session: the customer's relay connection, at most one
// technician, and everything that flows between them. Everything the gateway
// sends to the customer takes the next number of one series, control messages
// and binary packets alike, and carries the enrollment's session id.

const {
  PacketKind,
  MAX_VIDEO_FRAME_BYTES,
  ProtocolError,
  decodeEnvelope,
  encodeEnvelope,
  parsePacket,
  parseFileChunk,
  setPacketSequence,
} = require('./protocol');
const { fromCustomer, fromTechnician, GATEWAY_TO_CUSTOMER_ONLY } = require('./validate');
const { isIntegerMember } = require('./strict-json');
const { TransferBook } = require('./transfer-book');
const { Close, clampReason } = require('./close-codes');

const OPEN = 1;
const MAX_PENDING_FRAMES = 256;
// Without acknowledgements nothing paces the customer to the technician's link;
// beyond this much unsent data, video frames for the technician are skipped.
const TECHNICIAN_VIDEO_BACKLOG_BYTES = 8 * 1024 * 1024;

class Session {
  constructor({ supportId, sessionId, ticketKey, expiresAt, client, features, knobDefaults, log }) {
    this.supportId = supportId;
    this.sessionId = sessionId;
    this.ticketKey = ticketKey;
    this.expiresAt = expiresAt; // ms since epoch
    this.client = client; // { customerName, computerName, platform }
    this.features = features; // { videoAck, cursorChannel, clipboardText, streamTuning, videoH264 }
    this.log = (line) => log(`session ${supportId}: ${line}`);
    this.createdAt = Date.now();
    this.customerConnectedAt = null;
    this.state = 'enrolled'; // enrolled -> connected -> ended
    this.ticketUsed = false;
    this.customer = null;
    this.technician = null;
    this.nextSequence = 0;
    this.lastCustomerSequence = -1;
    this.pendingFrames = new Set();
    this.ackDelayMs = knobDefaults?.ackDelayMs ?? 0;
    this.withholdAcks = knobDefaults?.withholdAcks ?? false;
    this.heldAcks = [];
    this.dropRule = null;
    this.timers = new Set();
    this.fromCustomer = new TransferBook();
    this.fromTechnician = new TransferBook();
    this.endInfo = null;
    this.stats = {
      framesFromCustomer: 0,
      videoBytesFromCustomer: 0,
      framesSkipped: 0,
      acksFromTechnician: 0,
      acksIgnored: 0,
      acksSent: 0,
      messagesToCustomer: 0,
      packetsToCustomer: 0,
      messagesFromCustomer: 0,
    };
  }

  get customerOpen() {
    return this.customer !== null && this.customer.readyState === OPEN;
  }

  // ---- customer side -------------------------------------------------------

  /** Called once the customer's hello has been accepted. */
  attachCustomer(ws) {
    this.state = 'connected';
    this.customerConnectedAt = Date.now();
    this.ticketUsed = true;
    this.customer = ws;
    this.lastCustomerSequence = 0; // the hello
    ws.on('close', (code, reason) => this.customerClosed(code, reason.toString('utf8')));
    this.log(`customer connected (${this.client.customerName}, ${this.client.computerName}, ${this.client.platform})`);
    if (this.technician) {
      this.sendToCustomer('technician.connected', {});
      this.technician.send({ type: 'customer.connected' });
    }
  }

  handleCustomerFrame(data, isBinary) {
    if (this.state !== 'connected' || !this.customerOpen) return; // closing: the rest is not relayed
    try {
      if (isBinary) this.customerPacket(data);
      else this.customerMessage(data.toString('utf8'));
    } catch (err) {
      if (err instanceof Violation) this.closeCustomer(err.close, err.message);
      else throw err;
    }
  }

  customerMessage(text) {
    let env;
    try {
      env = decodeEnvelope(text);
    } catch (err) {
      throw new Violation(Close.invalidMessage, err.message);
    }
    if (env.sessionId !== this.sessionId) throw new Violation(Close.sessionMismatch, env.sessionId);
    if (env.sequence <= this.lastCustomerSequence) {
      throw new Violation(Close.sequenceRegressed, `${env.sequence} after ${this.lastCustomerSequence}`);
    }
    this.lastCustomerSequence = env.sequence;
    this.stats.messagesFromCustomer += 1;
    const { type, payload } = env;
    if (type === 'hello') throw new Violation(Close.helloRequired, 'hello sent twice');
    if (GATEWAY_TO_CUSTOMER_ONLY.has(type)) throw new Violation(Close.invalidMessage, `unexpected ${type}`);
    const problem = fromCustomer[type]?.(payload);
    if (problem) throw new Violation(Close.invalidMessage, `${type}: ${problem}`);
    if (!this.trackCustomerMessage(type, payload)) return;
    if (!fromCustomer[type]) this.log(`relaying unknown type ${JSON.stringify(type)} from the customer`);
    this.technician?.send({ type, sequence: env.sequence, payload });
  }

  /** Updates transfer state; false when the message belongs to no present technician. */
  trackCustomerMessage(type, p) {
    switch (type) {
      case 'cursor.position':
        if (!this.features.cursorChannel) throw new Violation(Close.invalidMessage, 'cursor channel was not granted');
        return true;
      case 'file.offer':
        if (this.technician) this.fromCustomer.offer(p.id, p.name, p.size, p.sha256);
        return true;
      case 'file.accept':
        this.fromTechnician.accept(p.id);
        return true;
      case 'file.reject':
        this.fromTechnician.remove(p.id);
        return true;
      case 'file.complete': {
        if (this.fromCustomer.isOrphan(p.id)) {
          this.fromCustomer.remove(p.id);
          return false;
        }
        const problem = this.fromCustomer.complete(p.id, p.size, p.sha256);
        if (problem) throw new Violation(Close.invalidFileData, problem);
        return true;
      }
      case 'file.cancel': {
        const orphan = this.fromCustomer.isOrphan(p.id);
        this.fromCustomer.remove(p.id);
        return !orphan;
      }
      default:
        return true;
    }
  }

  customerPacket(buf) {
    let packet;
    try {
      packet = parsePacket(buf);
    } catch (err) {
      throw new Violation(Close.invalidMessage, err.message);
    }
    if (packet.sequence > BigInt(Number.MAX_SAFE_INTEGER)) throw new Violation(Close.invalidMessage, 'sequence out of range');
    const sequence = Number(packet.sequence);
    if (sequence <= this.lastCustomerSequence) {
      throw new Violation(Close.sequenceRegressed, `packet ${sequence} after ${this.lastCustomerSequence}`);
    }
    this.lastCustomerSequence = sequence;
    if (this.dropRuleHits('fromCustomer', packet.kind, buf.length)) return;
    if (packet.kind === PacketKind.videoFrame) this.customerVideo(sequence, packet.payload, buf);
    else this.customerFileChunk(buf);
  }

  customerVideo(sequence, frame, packet) {
    if (frame.length === 0) throw new Violation(Close.invalidMessage, 'empty video frame');
    if (frame.length > MAX_VIDEO_FRAME_BYTES) throw new Violation(Close.invalidMessage, 'video frame too large');
    this.stats.framesFromCustomer += 1;
    this.stats.videoBytesFromCustomer += frame.length;
    const tech = this.technician;
    if (!tech) return; // a frame already under way when the technician left
    if (!this.features.videoAck && tech.bufferedAmount > TECHNICIAN_VIDEO_BACKLOG_BYTES) {
      this.stats.framesSkipped += 1;
      return;
    }
    if (this.features.videoAck) {
      this.pendingFrames.add(sequence);
      if (this.pendingFrames.size > MAX_PENDING_FRAMES) {
        this.pendingFrames.delete(this.pendingFrames.values().next().value);
      }
    }
    tech.sendBinary(packet);
  }

  customerFileChunk(buf) {
    let chunk;
    try {
      chunk = parseFileChunk(buf);
    } catch (err) {
      throw new Violation(Close.invalidFileData, err.message);
    }
    if (this.fromCustomer.isOrphan(chunk.fileId)) return;
    const problem = this.fromCustomer.chunk(chunk.fileId, chunk.offset, chunk.data.length);
    if (problem) throw new Violation(Close.invalidFileData, problem);
    this.technician?.sendBinary(buf);
  }

  closeCustomer([code, reason], detail) {
    const full = detail ? `${reason}: ${detail}` : reason;
    this.log(`closing the customer connection: ${code} ${full}`);
    if (this.customer && this.customer.readyState <= OPEN) this.customer.close(code, clampReason(full));
  }

  customerClosed(code, reason) {
    this.log(`customer disconnected (${code}${reason ? ` ${reason}` : ''})`);
    this.finish(code, reason);
  }

  /** Ends the session for good; a joined technician is told and let go. */
  finish(code, reason, at = Date.now()) {
    if (this.state === 'ended') return;
    this.state = 'ended';
    this.endInfo = { code, reason, at };
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    const tech = this.technician;
    this.technician = null;
    if (tech) {
      tech.send({ type: 'session.ended', code, reason });
      tech.close(...Close.sessionEnded);
    }
  }

  // ---- sending to the customer ----------------------------------------------

  /**
   * Sends one control message. A `sequence` override is sent as given and does
   * not move the series; a `sessionId` override replaces the session id.
   */
  sendToCustomer(type, payload, { sequence, sessionId } = {}) {
    if (!this.customerOpen) return null;
    const seq = sequence ?? this.nextSequence++;
    this.customer.send(encodeEnvelope(type, sessionId ?? this.sessionId, seq, payload));
    this.stats.messagesToCustomer += 1;
    return seq;
  }

  /** Sends a packet (which the gateway owns) after numbering it in the series. */
  sendPacketToCustomer(packet, { sequence } = {}) {
    if (!this.customerOpen) return null;
    if (this.dropRuleHits('toCustomer', packet[5], packet.length)) return null;
    const seq = sequence ?? this.nextSequence++;
    setPacketSequence(packet, seq);
    this.customer.send(packet);
    this.stats.packetsToCustomer += 1;
    return seq;
  }

  sendRawToCustomer(data) {
    if (!this.customerOpen) return false;
    this.customer.send(data);
    return true;
  }

  // ---- technician side -----------------------------------------------------

  attachTechnician(link) {
    if (this.technician) return false;
    this.technician = link;
    this.log(`technician ${link.name ? `"${link.name}" ` : ''}joined`);
    if (this.customerOpen) this.sendToCustomer('technician.connected', {});
    return true;
  }

  detachTechnician(link) {
    if (this.technician !== link) return;
    this.technician = null;
    this.pendingFrames.clear();
    this.heldAcks = []; // the agent forgets the awaited frame when the technician leaves
    this.fromCustomer.orphanAll();
    this.fromTechnician.clear();
    this.log('technician left');
    if (this.customerOpen) this.sendToCustomer('technician.disconnected', {});
  }

  /** Handles one control message of the joined technician; returns an error message or null. */
  handleTechnicianMessage(msg) {
    const { type } = msg;
    const payload = msg.payload ?? {};
    if (payload === null || typeof payload !== 'object' || Array.isArray(payload)) return 'payload must be an object';
    if (type === 'video.ack') return this.technicianAck(payload);
    const check = fromTechnician[type];
    if (!check) return `unsupported message type ${JSON.stringify(type)}`;
    const problem = check(payload);
    if (problem) return problem;
    if (!this.customerOpen) return 'the customer is not connected';
    switch (type) {
      case 'file.offer':
        this.fromTechnician.offer(payload.id, payload.name, payload.size, payload.sha256);
        break;
      case 'file.accept':
        this.fromCustomer.accept(payload.id);
        break;
      case 'file.reject':
        this.fromCustomer.remove(payload.id);
        break;
      case 'file.complete': {
        const wrong = this.fromTechnician.complete(payload.id, payload.size, payload.sha256);
        if (wrong) return wrong;
        break;
      }
      case 'file.cancel':
        this.fromTechnician.remove(payload.id);
        break;
      default:
        break;
    }
    this.sendToCustomer(type, payload);
    return null;
  }

  /** A file chunk from the technician, renumbered into the customer's series. */
  handleTechnicianPacket(buf) {
    let chunk;
    try {
      const packet = parsePacket(buf);
      if (packet.kind !== PacketKind.fileChunk) return 'a technician may only send file chunks';
      chunk = parseFileChunk(buf);
    } catch (err) {
      if (err instanceof ProtocolError) return err.message;
      throw err;
    }
    if (!this.customerOpen) return 'the customer is not connected';
    const problem = this.fromTechnician.chunk(chunk.fileId, chunk.offset, chunk.data.length);
    if (problem) return problem;
    this.sendPacketToCustomer(buf);
    return null;
  }

  technicianAck(payload) {
    if (!isIntegerMember(payload, 'sequence')) return 'video.ack needs an integer sequence';
    this.stats.acksFromTechnician += 1;
    const seq = payload.sequence;
    if (!this.features.videoAck || !this.pendingFrames.delete(seq)) {
      this.stats.acksIgnored += 1;
      return null;
    }
    if (this.withholdAcks) this.heldAcks.push(seq);
    else this.deliverAck(seq);
    return null;
  }

  deliverAck(seq) {
    const send = () => {
      if (this.sendToCustomer('video.ack', { sequence: seq }) !== null) this.stats.acksSent += 1;
    };
    if (this.ackDelayMs <= 0) {
      send();
      return;
    }
    const timer = setTimeout(() => {
      this.timers.delete(timer);
      send();
    }, this.ackDelayMs);
    this.timers.add(timer);
  }

  setWithholdAcks(on) {
    this.withholdAcks = on;
    if (!on) {
      const held = this.heldAcks;
      this.heldAcks = [];
      for (const seq of held) this.deliverAck(seq);
    }
  }

  // ---- failure injection ---------------------------------------------------

  /**
   * Counts binary bytes against a "drop after N bytes" rule. Returns true (and
   * destroys the customer's TCP connection) when a packet would pass the limit.
   */
  dropRuleHits(direction, kind, length) {
    const rule = this.dropRule;
    if (!rule || rule.direction !== direction) return false;
    if (rule.kind !== 'any' && rule.kind !== (kind === PacketKind.videoFrame ? 'video' : 'file')) return false;
    if (length <= rule.remaining) {
      rule.remaining -= length;
      return false;
    }
    this.dropRule = null;
    this.log(`dropping the customer connection mid-transfer (${direction})`);
    this.dropCustomer();
    return true;
  }

  dropCustomer() {
    if (this.customer) this.customer.terminate();
  }

  // ---- inspection ----------------------------------------------------------

  describe() {
    return {
      support_id: this.supportId,
      session_id: this.sessionId,
      state: this.state,
      customer_name: this.client.customerName,
      computer_name: this.client.computerName,
      platform: this.client.platform,
      created_at: new Date(this.createdAt).toISOString(),
      // Since the customer pressed Start support, as far as the gateway can tell.
      waiting_since: new Date(this.customerConnectedAt ?? this.createdAt).toISOString(),
      expires_at: new Date(this.expiresAt).toISOString(),
      customer_connected: this.customerOpen,
      technician_joined: this.technician !== null,
      features: this.features,
    };
  }

  inspect() {
    return {
      ...this.describe(),
      ticket_used: this.ticketUsed,
      next_sequence: this.nextSequence,
      last_customer_sequence: this.lastCustomerSequence,
      pending_frames: [...this.pendingFrames],
      knobs: {
        ack_delay_ms: this.ackDelayMs,
        withhold_acks: this.withholdAcks,
        held_acks: [...this.heldAcks],
        drop_after_bytes: this.dropRule ? { ...this.dropRule } : null,
      },
      transfers: { from_customer: this.fromCustomer.summary(), from_technician: this.fromTechnician.summary() },
      stats: { ...this.stats },
      ended: this.endInfo,
    };
  }
}

/** A protocol fault of the customer; ends its connection with the given close code. */
class Violation extends Error {
  constructor(close, detail) {
    super(detail);
    this.close = close;
  }
}

module.exports = { Session };

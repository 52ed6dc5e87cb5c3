'use strict';
// A scripted customer: enrolls, connects with the Origin header, says hello and
// then behaves like the agent on the wire — frames paced by acknowledgements,
// pointer echo, clipboard answers, file transfers both ways. It checks what the
// gateway sends as strictly as the agent does and records every fault in
// `violations`, so that tests using it also test the gateway.

const https = require('node:https');
const crypto = require('node:crypto');
const WebSocket = require('ws');
const { EventHistory } = require('../../lib/event-history');
const ids = require('../../lib/ids');
const { fromTechnician } = require('../../lib/validate');
const { PROTOCOL, PacketKind, decodeEnvelope, encodeEnvelope, encodePacket, encodeFileChunk, parsePacket, parseFileChunk } = require('../../lib/protocol');

const delay = (ms) => new Promise((r) => setTimeout(r, ms));

function enrollmentBody(overrides = {}) {
  return {
    protocol: PROTOCOL,
    role: 'client',
    customer_name: 'Ada Customer',
    platform: 'macos',
    computer_name: "Ada's MacBook",
    stream_tuning: true,
    video_h264: true,
    video_ack: true,
    cursor_channel: true,
    clipboard_text: true,
    client_nonce: crypto.randomBytes(32).toString('base64url') + '=',
    ...overrides,
  };
}

/** POSTs to the enrollment endpoint; resolves with { status, headers, body, json }. */
function post(url, { ca, body, headers = {}, method = 'POST' }) {
  return new Promise((resolve, reject) => {
    const req = https.request(url, { method, ca, headers: { 'Content-Type': 'application/json; charset=utf-8', accept: 'application/json', ...headers } }, (res) => {
      const parts = [];
      res.on('data', (d) => parts.push(d));
      res.on('end', () => {
        const text = Buffer.concat(parts).toString('utf8');
        let json = null;
        try {
          json = JSON.parse(text);
        } catch {
          /* not JSON */
        }
        resolve({ status: res.statusCode, headers: res.headers, body: text, json });
      });
    });
    req.setTimeout(10000, () => req.destroy(new Error('request timed out')));
    req.on('error', reject);
    req.end(typeof body === 'string' || Buffer.isBuffer(body) ? body : JSON.stringify(body));
  });
}

class ScriptedCustomer extends EventHistory {
  constructor({ baseUrl, ca, origin, enrollment = {} }) {
    super();
    this.baseUrl = baseUrl;
    this.ca = ca;
    this.origin = origin ?? baseUrl;
    this.enrollmentOverrides = enrollment;
    this.violations = [];
    this.nextSequence = 0;
    this.lastIncoming = -1;
    this.technicianPresent = false;
    this.inputs = [];
    this.chats = [];
    this.clipboard = 'customer clipboard text';
    this.outgoing = new Map(); // id -> { resolve } awaiting the technician's decision
    this.incoming = new Map(); // id -> { offer, chunks, received }
    this.savedFiles = [];
    this.awaitedAck = null;
    this.autoAcceptFiles = true;
  }

  async enroll() {
    const res = await post(`${this.baseUrl}/v2/enroll`, { ca: this.ca, body: enrollmentBody(this.enrollmentOverrides) });
    if (res.status !== 200) throw new Error(`Gateway enrollment failed (${res.status}): ${res.body}`);
    const e = res.json;
    const problems = [];
    if (!/^\d{9}$/.test(e.support_id)) problems.push('support_id must contain exactly nine digits');
    if (new URL(e.relay_url).protocol !== 'wss:') problems.push('relay_url must use wss');
    if (Number.isNaN(Date.parse(e.expires_at))) problems.push('expires_at is invalid');
    if (typeof e.session_id !== 'string' || !e.session_id || Buffer.byteLength(e.session_id) > 128) problems.push('session_id is invalid');
    if (typeof e.ticket !== 'string' || !e.ticket || Buffer.byteLength(e.ticket) > 4096) problems.push('ticket is invalid');
    if (problems.length) throw new Error(problems.join('; '));
    this.enrollment = e;
    return e;
  }

  /** Opens the relay connection and sends hello; resolves once the socket is open. */
  connect({ ticket = this.enrollment.ticket, sessionId = this.enrollment.session_id, origin = this.origin } = {}) {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(this.enrollment.relay_url, { ca: this.ca, headers: { Origin: origin }, maxPayload: 1 << 20, handshakeTimeout: 10000 });
      this.ws = ws;
      ws.on('unexpected-response', (req, res) => reject(new Error(`handshake refused with HTTP ${res.statusCode}`)));
      ws.on('open', () => {
        this.sendControl('hello', { protocol: PROTOCOL, role: 'client', ticket }, sessionId);
        resolve();
      });
      ws.on('error', (err) => {
        reject(err);
        this.note('fault', err.message);
      });
      ws.on('message', (data, isBinary) => this.receive(data, isBinary));
      ws.on('close', (code, reason) => {
        this.technicianPresent = false;
        for (const w of this.outgoing.values()) w.resolve('closed');
        this.note('closed', { code, reason: reason.toString('utf8') });
      });
    });
  }

  violation(message) {
    this.violations.push(message);
    this.note('violation', message);
    if (this.ws.readyState === WebSocket.OPEN) this.ws.close(1000);
  }

  sendControl(type, payload, sessionId = this.enrollment.session_id) {
    const seq = this.nextSequence++;
    this.ws.send(encodeEnvelope(type, sessionId, seq, payload));
    return seq;
  }

  // ---- receiving ------------------------------------------------------------

  receive(data, isBinary) {
    if (this.ws.readyState !== WebSocket.OPEN) return;
    if (isBinary) {
      this.receivePacket(data);
      return;
    }
    let env;
    try {
      env = decodeEnvelope(data.toString('utf8'));
    } catch (err) {
      this.violation(`undecodable message: ${err.message}`);
      return;
    }
    if (env.sessionId !== this.enrollment.session_id) return this.violation('session identifier does not match');
    if (env.sequence <= this.lastIncoming) return this.violation('message sequence regressed');
    this.lastIncoming = env.sequence;
    const problem = fromTechnician[env.type]?.(env.payload);
    if (problem && env.type !== 'chat' && env.type !== 'status') return this.violation(`${env.type}: ${problem}`);
    this.note('message', env);
    this.dispatch(env);
    return undefined;
  }

  dispatch({ type, payload }) {
    switch (type) {
      case 'technician.connected':
        this.technicianPresent = true;
        break;
      case 'technician.disconnected':
        this.technicianPresent = false;
        this.awaitedAck = null;
        for (const [id, f] of this.incoming) if (f.accepted) this.incoming.delete(id);
        break;
      case 'chat':
        this.chats.push(payload.text);
        break;
      case 'video.ack':
        if (payload.sequence === this.awaitedAck) {
          this.awaitedAck = null;
          this.note('ack', payload.sequence);
        }
        break;
      case 'input':
        this.inputs.push(payload);
        this.note('input', payload);
        if (payload.action.startsWith('mouse') && this.enrollment.cursor_channel && this.technicianPresent) {
          this.sendControl('cursor.position', { x: payload.x, y: payload.y, visible: true });
        }
        break;
      case 'clipboard.read':
        this.sendControl('clipboard.data', { id: payload.id, text: this.clipboard });
        break;
      case 'clipboard.write':
        this.clipboard = payload.text;
        this.sendControl('clipboard.result', { id: payload.id, ok: true, code: 'ok' });
        break;
      case 'file.accept':
      case 'file.reject':
        this.outgoing.get(payload.id)?.resolve(type);
        break;
      case 'file.offer':
        this.incoming.set(payload.id, { offer: payload, chunks: [], received: 0, accepted: false });
        if (this.autoAcceptFiles) this.acceptFile(payload.id);
        break;
      case 'file.complete':
        this.completeIncoming(payload);
        break;
      case 'file.cancel':
        this.incoming.delete(payload.id);
        break;
      default:
        break;
    }
  }

  receivePacket(buf) {
    let packet;
    let chunk;
    try {
      packet = parsePacket(buf);
      if (packet.kind !== PacketKind.fileChunk) throw new Error('kind');
      chunk = parseFileChunk(buf);
    } catch {
      return this.violation('invalid incoming file packet');
    }
    if (Number(packet.sequence) <= this.lastIncoming) return this.violation('binary sequence regressed');
    this.lastIncoming = Number(packet.sequence);
    const f = this.incoming.get(chunk.fileId);
    if (!f || !f.accepted) return this.violation('file packet was not accepted');
    if (chunk.offset !== f.received || f.received + chunk.data.length > f.offer.size) return this.violation('invalid incoming file offset');
    f.chunks.push(Buffer.from(chunk.data));
    f.received += chunk.data.length;
    this.note('fileChunk', { id: chunk.fileId, sequence: Number(packet.sequence), bytes: chunk.data.length });
    return undefined;
  }

  acceptFile(id) {
    const f = this.incoming.get(id);
    f.accepted = true;
    this.sendControl('file.accept', { id });
  }

  completeIncoming(p) {
    const f = this.incoming.get(p.id);
    this.incoming.delete(p.id);
    if (!f || !f.accepted || p.size !== f.offer.size || p.sha256 !== f.offer.sha256) {
      return this.violation('file completion does not match the accepted offer');
    }
    const data = Buffer.concat(f.chunks);
    const saved = { id: p.id, name: f.offer.name, data, verified: data.length === p.size && crypto.createHash('sha256').update(data).digest('hex') === p.sha256 };
    this.savedFiles.push(saved);
    this.note('fileSaved', saved);
    return undefined;
  }

  // ---- sending --------------------------------------------------------------

  /** Sends one video frame; with acknowledgements on, remembers it as awaited. */
  sendFrame(frame) {
    const seq = this.nextSequence++;
    if (this.enrollment.video_ack) this.awaitedAck = seq;
    this.ws.send(encodePacket(PacketKind.videoFrame, frame, seq));
    this.note('frameSent', seq);
    return seq;
  }

  /**
   * Sends frames from makeFrame(n) while the technician is present, never more
   * than one unacknowledged, at most one every intervalMs, until stopVideo().
   */
  startVideo(makeFrame, intervalMs = 50) {
    this.videoRunning = true;
    let n = 0;
    const loop = async () => {
      while (this.videoRunning && this.ws.readyState === WebSocket.OPEN) {
        if (this.technicianPresent && this.awaitedAck === null) this.sendFrame(makeFrame(n++));
        await delay(this.awaitedAck === null ? intervalMs : 5);
      }
    };
    this.videoDone = loop();
  }

  async stopVideo() {
    this.videoRunning = false;
    await this.videoDone;
  }

  chat(text) {
    return this.sendControl('chat', { text });
  }

  /** Offers data as a file and, once accepted, sends it like the agent does. */
  async offerFile(name, data, decisionTimeoutMs = 15000) {
    const id = ids.fileId();
    const sha256 = crypto.createHash('sha256').update(data).digest('hex');
    const decision = new Promise((resolve) => this.outgoing.set(id, { resolve }));
    this.sendControl('file.offer', { id, name, size: data.length, sha256 });
    let timer;
    const timeout = new Promise((resolve) => {
      timer = setTimeout(() => resolve('timeout'), decisionTimeoutMs);
    });
    const outcome = await Promise.race([decision, timeout]);
    clearTimeout(timer);
    this.outgoing.delete(id);
    if (outcome !== 'file.accept') return { id, outcome };
    for (let sent = 0; sent < data.length; sent += 65536) {
      if (this.ws.readyState !== WebSocket.OPEN) return { id, outcome: 'closed' };
      this.ws.send(encodeFileChunk(id, sent, data.subarray(sent, sent + 65536), this.nextSequence++));
      await delay(2);
    }
    this.sendControl('file.complete', { id, size: data.length, sha256 });
    return { id, outcome: 'sent', sha256 };
  }

  close() {
    if (!this.ws || this.ws.readyState === WebSocket.CLOSED) return Promise.resolve();
    const closed = this.waitFor('closed', () => true, 5000, 0).catch(() => this.ws.terminate());
    this.ws.close(1000);
    return closed;
  }
}

module.exports = { ScriptedCustomer, enrollmentBody, post };

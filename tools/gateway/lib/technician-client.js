'use strict';
// A scriptable technician: joins a session through the gateway's technician
// endpoint and offers every console action as a method. Used by bin/technician.js,
// by the gateway's own tests and by the agent's integration tests.

const fs = require('node:fs');
const path = require('node:path');
const crypto = require('node:crypto');
const { EventHistory } = require('./event-history');
const WebSocket = require('ws');
const ids = require('./ids');
const { PacketKind, parsePacket, parseFileChunk, encodeFileChunk, ProtocolError } = require('./protocol');
const { frameKind, parseH264Header } = require('./frame-kind');

const CHUNK_BYTES = 65536;
const SEND_BACKLOG_BYTES = 1024 * 1024;
const PROGRESS_STEP_BYTES = 1024 * 1024;

class TechnicianError extends Error {}

function sha256File(file) {
  return new Promise((resolve, reject) => {
    const hash = crypto.createHash('sha256');
    fs.createReadStream(file)
      .on('data', (d) => hash.update(d))
      .on('end', () => resolve(hash.digest('hex')))
      .on('error', reject);
  });
}

const delay = (ms) => new Promise((r) => setTimeout(r, ms));

class TechnicianClient extends EventHistory {
  /**
   * url: the gateway's https (or wss) base URL; ca: PEM text or path of the
   * development CA; name: shown to the gateway; autoAck: acknowledge every
   * frame on receipt (the agent sends the next frame only then); token: the
   * technician token a gateway listening beyond its machine printed at start.
   */
  constructor({ url, ca, name = 'technician', autoAck = true, keepFrames = false, token = null }) {
    super();
    const base = new URL(url);
    base.protocol = base.protocol === 'http:' || base.protocol === 'ws:' ? 'ws:' : 'wss:';
    base.pathname = '/v2/technician';
    this.url = base.toString();
    this.ca = ca && !String(ca).includes('-----BEGIN') ? fs.readFileSync(ca) : ca;
    this.name = name;
    this.autoAck = autoAck;
    this.keepFrames = keepFrames;
    this.token = token;
    this.ws = null;
    this.joined = null;
    this.incoming = new Map(); // file id -> offer, and once accepted the transfer state
    this.outgoing = new Map(); // file id -> { resolve } while waiting for the customer's decision
    this.closed = null;
    this.nextRef = 1;
  }

  /** Connects and, when the gateway asks for it, presents the technician token. */
  async connect() {
    const welcome = await this.open();
    if (welcome.token_required) {
      if (!this.token) throw new TechnicianError('this gateway asks for the technician token it printed at start');
      await this.request({ type: 'authenticate', token: this.token }, ['authenticated']);
    }
    return welcome;
  }

  open() {
    return new Promise((resolve, reject) => {
      const ws = new WebSocket(this.url, { ca: this.ca, maxPayload: 32 * 1024 * 1024, handshakeTimeout: 10000 });
      this.ws = ws;
      ws.on('message', (data, isBinary) => {
        try {
          if (isBinary) this.onPacket(data);
          else this.onMessage(JSON.parse(data.toString('utf8')), resolve);
        } catch (err) {
          this.note('fault', { code: 'client_error', message: err.message });
        }
      });
      ws.on('error', (err) => {
        if (!this.closed) reject(err);
        this.note('fault', { code: 'socket_error', message: err.message });
      });
      ws.on('close', (code, reason) => {
        this.closed = { code, reason: reason.toString('utf8') };
        for (const f of this.incoming.values()) if (f.fd !== undefined) this.discardIncoming(f);
        for (const waiter of this.outgoing.values()) waiter.resolve('closed');
        reject(new TechnicianError(`connection closed (${code})`));
        this.note('closed', this.closed);
      });
    });
  }

  onMessage(msg, welcomed) {
    switch (msg.type) {
      case 'welcome':
        this.welcome = msg;
        welcomed(msg);
        break;
      case 'joined':
        this.joined = msg;
        break;
      case 'file.offer':
        this.incoming.set(msg.payload.id, { ...msg.payload });
        break;
      case 'file.accept':
      case 'file.reject':
        this.outgoing.get(msg.payload.id)?.resolve(msg.type);
        break;
      case 'file.complete':
        this.completeIncoming(msg.payload);
        break;
      case 'file.cancel': {
        const f = this.incoming.get(msg.payload.id);
        if (f?.fd !== undefined) this.discardIncoming(f);
        this.incoming.delete(msg.payload.id);
        break;
      }
      case 'technician.disconnected':
        break;
      default:
        break;
    }
    this.note('message', msg);
  }

  onPacket(buf) {
    let packet;
    try {
      packet = parsePacket(buf);
    } catch (err) {
      this.note('fault', { code: 'invalid_packet', message: err.message });
      return;
    }
    const sequence = Number(packet.sequence);
    if (packet.kind === PacketKind.videoFrame) {
      const frame = packet.payload;
      const kind = frameKind(frame);
      const info = {
        sequence,
        bytes: frame.length,
        kind,
        sha256: crypto.createHash('sha256').update(frame).digest('hex'),
        ...(kind === 'h264' ? parseH264Header(frame) : {}),
      };
      if (this.keepFrames) Object.defineProperty(info, 'data', { value: Buffer.from(frame), enumerable: false });
      this.note('frame', info);
      if (this.autoAck && this.joined?.features?.videoAck) this.ack(sequence);
      return;
    }
    this.onFileChunk(buf);
  }

  onFileChunk(buf) {
    let chunk;
    try {
      chunk = parseFileChunk(buf);
    } catch (err) {
      if (!(err instanceof ProtocolError)) throw err;
      this.note('fault', { code: 'invalid_packet', message: err.message });
      return;
    }
    const f = this.incoming.get(chunk.fileId);
    if (!f || f.fd === undefined || chunk.offset !== f.received || f.received + chunk.data.length > f.size) {
      this.note('fault', { code: 'unexpected_chunk', message: `chunk for ${chunk.fileId} at ${chunk.offset} was not expected` });
      return;
    }
    fs.writeSync(f.fd, chunk.data);
    f.hash.update(chunk.data);
    f.received += chunk.data.length;
    if (f.received - f.reported >= PROGRESS_STEP_BYTES || f.received === f.size) {
      f.reported = f.received;
      this.note('fileProgress', { id: f.id, direction: 'in', bytes: f.received, size: f.size });
    }
  }

  completeIncoming(p) {
    const f = this.incoming.get(p.id);
    if (!f || f.fd === undefined) return;
    this.incoming.delete(p.id);
    fs.closeSync(f.fd);
    f.fd = undefined;
    const sha256 = f.hash.digest('hex');
    const verified = f.received === f.size && p.size === f.size && p.sha256 === f.sha256 && sha256 === f.sha256;
    if (verified) fs.renameSync(f.tempPath, f.saveTo);
    else fs.rmSync(f.tempPath, { force: true });
    this.note('fileSaved', { id: f.id, name: f.name, path: verified ? f.saveTo : null, size: f.received, sha256, verified });
  }

  discardIncoming(f) {
    fs.closeSync(f.fd);
    f.fd = undefined;
    fs.rmSync(f.tempPath, { force: true });
  }

  // ---- sending --------------------------------------------------------------

  sendJson(obj) {
    if (!this.ws || this.ws.readyState !== WebSocket.OPEN) throw new TechnicianError('not connected');
    this.ws.send(JSON.stringify(obj));
  }

  /** Sends one catalogue message; the gateway numbers it for the customer. */
  send(type, payload = {}) {
    this.sendJson({ type, payload });
  }

  /** Sends a message carrying a ref and waits for the gateway's answer to it. */
  request(msg, replyTypes, timeoutMs = 10000) {
    const ref = this.nextRef++;
    const answer = this.waitFor('message', (m) => m.ref === ref && (replyTypes.includes(m.type) || m.type === 'error'), timeoutMs);
    this.sendJson({ ...msg, ref });
    return answer.then((m) => {
      if (m.type === 'error') throw new TechnicianError(`${m.code}: ${m.message}`);
      return m;
    });
  }

  async join(supportId, timeoutMs = 10000) {
    const m = await this.request({ type: 'join', support_id: supportId, name: this.name }, ['joined'], timeoutMs);
    return m;
  }

  /** Joins the first session with a connected customer, waiting for one if needed. */
  async joinWaiting(timeoutMs = 60000) {
    return this.request({ type: 'join', wait: true, name: this.name }, ['joined'], timeoutMs);
  }

  async sessions() {
    return (await this.request({ type: 'sessions' }, ['sessions'])).sessions;
  }

  /** Customers who started support and wait for a technician, longest waiting first. */
  async waitingCustomers() {
    const waiting = (await this.sessions()).filter((s) => s.customer_connected && !s.technician_joined);
    return waiting.sort((a, b) => a.waiting_since.localeCompare(b.waiting_since));
  }

  /** Joins the waiting customer called `customerName`, polling until one waits or time runs out. */
  async joinCustomer(customerName, timeoutMs = 60000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const match = (await this.waitingCustomers()).find((s) => s.customer_name === customerName);
      if (match) return this.join(match.support_id, Math.max(1000, end - Date.now()));
      if (Date.now() > end) throw new TechnicianError(`no customer named ${JSON.stringify(customerName)} is waiting`);
      await delay(250);
    }
  }

  chat(text) {
    this.send('chat', { text });
  }

  configure(settings) {
    this.send('stream.configure', settings);
  }

  input(record) {
    this.send('input', record);
  }

  ack(sequence) {
    this.send('video.ack', { sequence });
  }

  /** Runs a test knob on the joined session (the gateway must run with --control). */
  async control(cmd) {
    return (await this.request({ type: 'control', ...cmd }, ['control.result'])).result;
  }

  /** Asks for the customer's clipboard; resolves with the clipboard.data or clipboard.result message. */
  clipboardRead(copySelection = false, timeoutMs = 15000) {
    const id = ids.requestId();
    const answer = this.waitFor('message', (m) => ['clipboard.data', 'clipboard.result'].includes(m.type) && m.payload.id === id, timeoutMs);
    this.send('clipboard.read', { id, copy_selection: copySelection });
    return answer;
  }

  clipboardWrite(text, paste = false, timeoutMs = 15000) {
    const id = ids.requestId();
    const answer = this.waitFor('message', (m) => m.type === 'clipboard.result' && m.payload.id === id, timeoutMs);
    this.send('clipboard.write', { id, text, paste });
    return answer;
  }

  /**
   * Offers a file, waits for the customer's answer and streams it. Resolves
   * with { id, name, size, sha256, outcome: 'sent' | 'rejected' | 'closed' }.
   */
  async sendFile(file, { name = path.basename(file), decisionTimeoutMs = 120000 } = {}) {
    const { size } = fs.statSync(file);
    const sha256 = await sha256File(file);
    const id = ids.fileId();
    const decision = new Promise((resolve) => this.outgoing.set(id, { resolve }));
    let timer;
    const timeout = new Promise((resolve) => {
      timer = setTimeout(() => resolve('timeout'), decisionTimeoutMs);
    });
    this.send('file.offer', { id, name, size, sha256 });
    const outcome = await Promise.race([decision, timeout]);
    clearTimeout(timer);
    this.outgoing.delete(id);
    const result = { id, name, size, sha256 };
    if (outcome === 'timeout') {
      this.send('file.cancel', { id });
      return { ...result, outcome: 'timeout' };
    }
    if (outcome !== 'file.accept') return { ...result, outcome: outcome === 'file.reject' ? 'rejected' : 'closed' };
    const fd = fs.openSync(file, 'r');
    try {
      const buf = Buffer.allocUnsafe(CHUNK_BYTES);
      let sent = 0;
      let reported = 0;
      while (sent < size) {
        const n = fs.readSync(fd, buf, 0, Math.min(CHUNK_BYTES, size - sent), sent);
        if (n === 0) throw new TechnicianError('file shrank while sending');
        while (this.ws.readyState === WebSocket.OPEN && this.ws.bufferedAmount > SEND_BACKLOG_BYTES) await delay(2);
        if (this.ws.readyState !== WebSocket.OPEN) return { ...result, outcome: 'closed' };
        this.ws.send(encodeFileChunk(id, sent, buf.subarray(0, n), 0));
        sent += n;
        if (sent - reported >= PROGRESS_STEP_BYTES || sent === size) {
          reported = sent;
          this.note('fileProgress', { id, direction: 'out', bytes: sent, size });
        }
      }
    } finally {
      fs.closeSync(fd);
    }
    this.send('file.complete', { id, size, sha256 });
    this.note('fileSent', { id, name, size, sha256 });
    return { ...result, outcome: 'sent' };
  }

  /** Accepts an offered file; it is written to saveTo once verified. */
  acceptFile(id, saveTo) {
    const f = this.incoming.get(id);
    if (!f || f.fd !== undefined) throw new TechnicianError(`no open offer ${id}`);
    f.saveTo = path.resolve(saveTo);
    f.tempPath = `${f.saveTo}.part`;
    f.fd = fs.openSync(f.tempPath, 'w');
    f.hash = crypto.createHash('sha256');
    f.received = 0;
    f.reported = 0;
    this.send('file.accept', { id });
  }

  rejectFile(id) {
    this.incoming.delete(id);
    this.send('file.reject', { id });
  }

  close(code = 1000, reason = 'done') {
    if (this.ws && this.ws.readyState <= WebSocket.OPEN) this.ws.close(code, reason);
    if (this.closed) return Promise.resolve(this.closed);
    return this.waitFor('closed', () => true, 5000).catch(() => {
      this.ws.terminate();
      return this.closed;
    });
  }
}

module.exports = { TechnicianClient, TechnicianError, sha256File };

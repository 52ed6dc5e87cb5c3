// File transfers in both directions: offers, acceptance, 64 KiB chunk packets,
// progress, and SHA-256 verification of everything received.

import { el, formatBytes, randomId, sha256Hex } from './util.js';

const CHUNK = 65536;
const MAX_SIZE = 1073741824;
const BACKLOG = 1 << 20;
const FORBIDDEN = /[\\/:*?"<>|\u0000-\u001f]/g;

/** A name the customer's side accepts: no path characters, at most 240 bytes. */
export function cleanFileName(name) {
  let n = name.replace(FORBIDDEN, '_').trim();
  while (new TextEncoder().encode(n).length > 240) n = n.slice(0, -1);
  return n === '' || n === '.' || n === '..' ? 'file' : n;
}

/** A file chunk packet: "TLSP", version 2, kind 2, sequence (the gateway renumbers), id, offset, data. */
export function fileChunkPacket(id, offset, data) {
  const packet = new Uint8Array(56 + data.byteLength);
  packet.set([0x54, 0x4c, 0x53, 0x50, 2, 2, 0, 0]);
  for (let i = 0; i < 32; i += 1) packet[16 + i] = id.charCodeAt(i);
  new DataView(packet.buffer).setBigUint64(48, BigInt(offset));
  packet.set(new Uint8Array(data), 56);
  return packet;
}

export class FilesPanel {
  constructor({ list, connection, log, onAttention }) {
    this.list = list;
    this.connection = connection;
    this.log = log;
    this.onAttention = onAttention;
    this.outgoing = new Map();
    this.incoming = new Map();
  }

  row(direction, name, size) {
    const state = el('div', { class: 'state' });
    const buttons = el('div', { class: 'transfer-actions' });
    const progress = el('progress', { max: String(size), value: '0' });
    const hash = el('div', { class: 'hash' });
    const li = el(
      'li',
      { class: 'transfer' },
      el('div', { class: 'head' }, el('span', { class: 'name', text: name }), el('span', { class: 'dir', text: `${direction === 'out' ? 'to customer' : 'from customer'} · ${formatBytes(size)}` })),
      progress,
      state,
      buttons,
      hash,
    );
    this.list.prepend(li);
    const setState = (text, tone = '', ...actions) => {
      state.className = `state ${tone}`;
      state.textContent = text;
      buttons.replaceChildren(...actions);
      buttons.hidden = actions.length === 0;
    };
    return { li, progress, hash, setState };
  }

  // ---- to the customer -----------------------------------------------------

  async send(file) {
    if (file.size < 1 || file.size > MAX_SIZE) {
      this.log(`${file.name} cannot be sent: files must be between 1 byte and 1 GiB.`, true);
      return;
    }
    const name = cleanFileName(file.name);
    const id = randomId();
    const ui = this.row('out', name, file.size);
    ui.setState('Computing SHA-256…');
    const sha256 = await sha256Hex(file);
    ui.hash.textContent = `SHA-256 ${sha256}`;
    const t = { id, name, file, size: file.size, sha256, ui, cancelled: false };
    this.outgoing.set(id, t);
    ui.setState('Waiting for the customer to accept…', '', el('button', { class: 'btn btn-small', text: 'Cancel', onclick: () => this.cancelOutgoing(t) }));
    this.connection.send('file.offer', { id, name, size: file.size, sha256 });
    this.log(`Offered ${name} (${formatBytes(file.size)}).`);
  }

  cancelOutgoing(t) {
    t.cancelled = true;
    this.outgoing.delete(t.id);
    this.connection.send('file.cancel', { id: t.id });
    t.ui.setState('Cancelled.', 'bad');
  }

  async stream(t) {
    t.ui.setState('Sending…', '', el('button', { class: 'btn btn-small', text: 'Cancel', onclick: () => this.cancelOutgoing(t) }));
    for (let offset = 0; offset < t.size; offset += CHUNK) {
      if (t.cancelled || !this.connection.open) return;
      const data = await t.file.slice(offset, offset + CHUNK).arrayBuffer();
      while (this.connection.open && this.connection.bufferedAmount > BACKLOG) await new Promise((r) => setTimeout(r, 5));
      if (t.cancelled || !this.connection.open) return;
      this.connection.sendBinary(fileChunkPacket(t.id, offset, data));
      t.ui.progress.value = offset + data.byteLength;
    }
    this.connection.send('file.complete', { id: t.id, size: t.size, sha256: t.sha256 });
    this.outgoing.delete(t.id);
    t.ui.setState('Sent ✓  The customer checks it against the SHA-256 below.', 'ok');
    this.log(`${t.name} was sent.`);
  }

  // ---- from the customer ---------------------------------------------------

  offered(p) {
    const ui = this.row('in', p.name, p.size);
    ui.hash.textContent = `SHA-256 ${p.sha256}`;
    const t = { ...p, ui, chunks: [], received: 0, accepted: false };
    this.incoming.set(p.id, t);
    ui.setState(
      'The customer offers this file.',
      '',
      el('button', { class: 'btn btn-small btn-primary', text: 'Accept', onclick: () => this.accept(t) }),
      el('button', { class: 'btn btn-small', text: 'Decline', onclick: () => this.reject(t) }),
    );
    this.log(`The customer offers ${p.name} (${formatBytes(p.size)}).`);
    this.onAttention();
  }

  accept(t) {
    t.accepted = true;
    this.connection.send('file.accept', { id: t.id });
    t.ui.setState('Receiving…');
  }

  reject(t) {
    this.incoming.delete(t.id);
    this.connection.send('file.reject', { id: t.id });
    t.ui.setState('Declined.', 'bad');
  }

  chunk(id, offset, data) {
    const t = this.incoming.get(id);
    if (!t || !t.accepted || offset !== t.received || t.received + data.byteLength > t.size) {
      this.log(`A file chunk for an unknown or finished transfer arrived and was ignored.`, true);
      return;
    }
    t.chunks.push(data);
    t.received += data.byteLength;
    t.ui.progress.value = t.received;
  }

  async completed(p) {
    const t = this.incoming.get(p.id);
    if (!t || !t.accepted) return;
    this.incoming.delete(p.id);
    const blob = new Blob(t.chunks, { type: 'application/octet-stream' });
    t.chunks = [];
    t.ui.setState('Verifying SHA-256…');
    const digest = await sha256Hex(blob);
    const ok = t.received === t.size && p.size === t.size && p.sha256 === t.sha256 && digest === t.sha256;
    if (!ok) {
      t.ui.setState('Verification failed: the received data does not match its SHA-256.', 'bad');
      this.log(`${t.name} failed verification.`, true);
      return;
    }
    const url = URL.createObjectURL(blob);
    const save = el('a', { class: 'btn btn-small btn-primary', href: url, download: t.name, text: 'Save' });
    t.ui.setState('Received and verified ✓', 'ok', save);
    this.log(`${t.name} was received and verified.`);
  }

  cancelled(p) {
    const t = this.incoming.get(p.id);
    if (!t) return;
    this.incoming.delete(p.id);
    t.ui.setState('Cancelled by the customer.', 'bad');
  }

  // ---- the customer's answers to our offers --------------------------------

  answered(type, p) {
    const t = this.outgoing.get(p.id);
    if (!t) return;
    if (type === 'file.accept') {
      this.stream(t);
    } else {
      this.outgoing.delete(p.id);
      t.ui.setState('Declined by the customer.', 'bad');
      this.log(`The customer declined ${t.name}.`);
    }
  }
}

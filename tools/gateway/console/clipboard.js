// Clipboard requests: read (optionally copying the selection first), write
// (optionally pasting). Answers are matched to requests by their ids.

import { randomId, utf8Length } from './util.js';

const RESULT_TEXT = {
  ok: 'Done.',
  unavailable: 'The customer’s clipboard is not available.',
  too_large: 'The clipboard text is larger than 64 KiB.',
  read_failed: 'The customer’s clipboard could not be read.',
  write_failed: 'The customer’s clipboard could not be written.',
  input_failed: 'The copy or paste keystroke could not be sent.',
};

export class ClipboardPanel {
  constructor({ els, connection, log }) {
    this.els = els;
    this.connection = connection;
    this.log = log;
    this.pending = new Map(); // id -> { kind, timer }
    els.read.addEventListener('click', () => this.read(false));
    els.copy.addEventListener('click', () => this.read(true));
    els.write.addEventListener('click', () => this.write(false));
    els.paste.addEventListener('click', () => this.write(true));
  }

  track(kind, statusEl) {
    const id = randomId();
    const timer = setTimeout(() => {
      if (this.pending.delete(id)) statusEl.textContent = 'No answer from the customer.';
    }, 15000);
    this.pending.set(id, { kind, timer, statusEl });
    return id;
  }

  read(copySelection) {
    const id = this.track('read', this.els.readStatus);
    this.els.readStatus.textContent = copySelection ? 'Copying the selection…' : 'Reading…';
    this.connection.send('clipboard.read', { id, copy_selection: copySelection });
  }

  write(paste) {
    const text = this.els.writeText.value;
    if (utf8Length(text) > 65536) {
      this.els.writeStatus.textContent = 'The text is larger than 64 KiB.';
      return;
    }
    const id = this.track('write', this.els.writeStatus);
    this.els.writeStatus.textContent = paste ? 'Writing and pasting…' : 'Writing…';
    this.connection.send('clipboard.write', { id, text, paste });
  }

  finish(id) {
    const p = this.pending.get(id);
    if (!p) return null;
    clearTimeout(p.timer);
    this.pending.delete(id);
    return p;
  }

  data(payload) {
    const p = this.finish(payload.id);
    if (!p) return;
    this.els.text.textContent = payload.text;
    p.statusEl.textContent = `Received ${payload.text.length} characters.`;
  }

  result(payload) {
    const p = this.finish(payload.id);
    if (!p) return;
    p.statusEl.textContent = RESULT_TEXT[payload.code] ?? payload.code;
    if (!payload.ok) this.log(`Clipboard: ${RESULT_TEXT[payload.code] ?? payload.code}`, true);
  }
}

// The chat panel: messages both ways, Enter to send.

import { el, clockTime, utf8Length } from './util.js';

export class ChatPanel {
  constructor({ log, form, input, connection, onIncoming, techName }) {
    this.logList = log;
    this.connection = connection;
    this.onIncoming = onIncoming;
    this.techName = techName;
    form.addEventListener('submit', (e) => {
      e.preventDefault();
      this.submit(input);
    });
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && !e.shiftKey && !e.isComposing) {
        e.preventDefault();
        this.submit(input);
      }
    });
  }

  submit(input) {
    const text = input.value.trim();
    if (!text) return;
    if (utf8Length(text) > 16384) {
      this.note('That message is too long (16 KiB at most).');
      return;
    }
    this.connection.send('chat', { text });
    this.add('from-me', text, this.techName());
    input.value = '';
  }

  add(cls, text, who) {
    const item = el('li', { class: cls }, text, el('span', { class: 'meta', text: `${who} · ${clockTime()}` }));
    this.logList.append(item);
    this.logList.scrollTop = this.logList.scrollHeight;
  }

  received(text, customerName) {
    this.add('from-customer', text, customerName);
    this.onIncoming();
  }

  note(text) {
    this.logList.append(el('li', { class: 'note', text }));
    this.logList.scrollTop = this.logList.scrollHeight;
  }
}

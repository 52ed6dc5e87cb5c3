'use strict';
// An event emitter that remembers what it emitted, so that a test or script
// can wait for an event that may already have happened.

const { EventEmitter } = require('node:events');

class WaitError extends Error {}

class EventHistory extends EventEmitter {
  constructor() {
    super();
    this.history = []; // { event, data } in order
  }

  /** The current end of the history, for waiting on later events only. */
  mark() {
    return this.history.length;
  }

  /** Records and emits an event; 'closed' ends every pending wait for something else. */
  note(event, data) {
    this.history.push({ event, data });
    this.emit(event, data);
    this.emit('any', event, data);
  }

  /**
   * Resolves with the data of the first `event` at or after history index
   * `since` (default: the whole history, so nothing that already happened is
   * missed; pass `mark()` to wait only for what comes next) that satisfies
   * `predicate`; rejects after timeoutMs, or when 'closed' is noted first.
   */
  waitFor(event, predicate = () => true, timeoutMs = 10000, since = 0) {
    for (let i = since; i < this.history.length; i += 1) {
      const h = this.history[i];
      if (h.event === event && predicate(h.data)) return Promise.resolve(h.data);
    }
    return new Promise((resolve, reject) => {
      const onEvent = (name, data) => {
        if (name === event && predicate(data)) {
          cleanup();
          resolve(data);
        } else if (name === 'closed' && event !== 'closed') {
          cleanup();
          reject(new WaitError(`connection closed (${data.code} ${data.reason}) while waiting for ${event}`));
        }
      };
      const timer = setTimeout(() => {
        cleanup();
        reject(new WaitError(`timed out after ${timeoutMs} ms waiting for ${event}`));
      }, timeoutMs);
      const cleanup = () => {
        clearTimeout(timer);
        this.off('any', onEvent);
      };
      this.on('any', onEvent);
    });
  }
}

module.exports = { EventHistory, WaitError };

'use strict';
// Bookkeeping of the file transfers flowing in one direction through a session.
// The gateway does not store files; it checks that chunks only flow for an
// accepted offer, strictly in order and within the announced size, and that
// the completion repeats the offer.

class TransferBook {
  constructor() {
    this.transfers = new Map(); // id -> { name, size, sha256, accepted, received }
    this.orphans = new Set(); // transfers whose receiving technician has gone
  }

  offer(id, name, size, sha256) {
    this.orphans.delete(id);
    this.transfers.set(id, { name, size, sha256, accepted: false, received: 0 });
  }

  get(id) {
    return this.transfers.get(id);
  }

  accept(id) {
    const t = this.transfers.get(id);
    if (!t || t.accepted) return false;
    t.accepted = true;
    return true;
  }

  /** Forgets a transfer; true if it was known. */
  remove(id) {
    this.orphans.delete(id);
    return this.transfers.delete(id);
  }

  isOrphan(id) {
    return this.orphans.has(id);
  }

  /** Checks one chunk and counts it; returns null or an error message. */
  chunk(id, offset, length) {
    const t = this.transfers.get(id);
    if (!t || !t.accepted) return 'file packet was not accepted';
    if (length < 1 || length > 65536 || offset !== t.received || t.received + length > t.size) {
      return 'invalid file offset';
    }
    t.received += length;
    return null;
  }

  /** Checks a completion against the offer; forgets the transfer either way. */
  complete(id, size, sha256) {
    const t = this.transfers.get(id);
    this.transfers.delete(id);
    if (!t || !t.accepted) return 'file completion does not match an accepted offer';
    if (size !== t.size || sha256 !== t.sha256) return 'file completion does not match the accepted offer';
    if (t.received !== t.size) return 'file completion before all data was sent';
    return null;
  }

  /**
   * The receiving technician went away: pending offers are dropped, and
   * transfers under way become orphans whose remaining traffic is dropped
   * quietly (the agent finishes a started transfer regardless).
   */
  orphanAll() {
    for (const [id, t] of this.transfers) if (t.accepted) this.orphans.add(id);
    this.transfers.clear();
  }

  clear() {
    this.transfers.clear();
    this.orphans.clear();
  }

  summary() {
    return [...this.transfers].map(([id, t]) => ({ id, name: t.name, size: t.size, accepted: t.accepted, received: t.received }));
  }
}

module.exports = { TransferBook };

'use strict';
// All sessions of the gateway, found by support id or by ticket, and the
// technicians waiting for any session to appear.

const ids = require('./ids');
const { Session } = require('./session');

const MAX_SESSIONS = 1000;
const ENDED_RETENTION_MS = 60_000; // ended sessions stay inspectable for a minute
const SWEEP_INTERVAL_MS = 5_000;

class CapacityError extends Error {}

class SessionRegistry {
  constructor({ ticketTtlSeconds, knobDefaults, log }) {
    this.ticketTtlMs = ticketTtlSeconds * 1000;
    this.knobDefaults = knobDefaults;
    this.log = log;
    this.sessions = new Map(); // support id -> Session
    this.byTicket = new Map(); // sha-256 of ticket -> Session
    this.waiters = []; // technician links waiting for any session
    this.sweeper = setInterval(() => this.sweep(), SWEEP_INTERVAL_MS);
    this.sweeper.unref();
  }

  /** Makes a session for an enrollment; returns { session, ticket }. */
  create({ client, features }) {
    if (this.sessions.size >= MAX_SESSIONS) throw new CapacityError('too many sessions');
    let supportId;
    do supportId = ids.supportId();
    while (this.sessions.has(supportId));
    const ticket = ids.ticket();
    // Whole seconds, so the announced expiry is exactly the instant enforced.
    const expiresAt = Math.floor((Date.now() + this.ticketTtlMs) / 1000) * 1000;
    const session = new Session({
      supportId,
      sessionId: ids.sessionId(),
      ticketKey: ids.ticketKey(ticket),
      expiresAt,
      client,
      features,
      knobDefaults: this.knobDefaults,
      log: this.log,
    });
    this.sessions.set(supportId, session);
    this.byTicket.set(session.ticketKey, session);
    this.log(`session ${supportId}: enrolled for ${client.customerName} (expires ${new Date(expiresAt).toISOString()})`);
    return { session, ticket };
  }

  get(supportId) {
    return this.sessions.get(supportId);
  }

  findByTicket(ticket) {
    return this.byTicket.get(ids.ticketKey(ticket));
  }

  /** Sessions a technician could join now or soon, oldest first. */
  joinable() {
    return [...this.sessions.values()].filter((s) => s.state !== 'ended' && !s.technician);
  }

  list() {
    return [...this.sessions.values()].filter((s) => s.state !== 'ended').map((s) => s.describe());
  }

  /** Parks a technician until a customer connects; `attach(session)` is called then. */
  addWaiter(link, attach) {
    this.waiters.push({ link, attach });
  }

  removeWaiter(link) {
    this.waiters = this.waiters.filter((w) => w.link !== link);
  }

  /** A customer has said hello: hand the session to the first waiting technician. */
  customerReady(session) {
    if (session.technician) return;
    const waiter = this.waiters.shift();
    if (waiter) waiter.attach(session);
  }

  sweep(now = Date.now()) {
    for (const [id, s] of this.sessions) {
      if (s.state === 'enrolled' && now > s.expiresAt) s.finish(null, 'the ticket expired before the customer connected', now);
      if (s.state === 'ended' && now - s.endInfo.at > ENDED_RETENTION_MS) {
        this.sessions.delete(id);
        this.byTicket.delete(s.ticketKey);
      }
    }
  }

  close() {
    clearInterval(this.sweeper);
  }
}

module.exports = { SessionRegistry, CapacityError };

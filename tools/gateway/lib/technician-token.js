'use strict';
// The token technicians must present: otherwise anyone who reaches the port
// could join a session and drive the customer's desktop. Listening beyond
// this machine the gateway always makes one. On loopback every account of
// this machine reaches it, so a launcher that shares the machine (the demo)
// configures one; without one, loopback asks for none.

const crypto = require('node:crypto');

/** True for addresses only this machine can reach. */
function isLoopbackHost(host) {
  const h = String(host).replace(/^\[|\]$/g, '').toLowerCase();
  return h === 'localhost' || h === '::1' || /^127\.\d+\.\d+\.\d+$/.test(h) || /^::ffff:127\.\d+\.\d+\.\d+$/.test(h);
}

const MIN_CONFIGURED_TOKEN_LENGTH = 16;

/**
 * Returns null when no token is needed, else { token, matches(candidate) }.
 * A configured token (a non-empty string) is always required; otherwise one
 * is made beyond loopback. The token is printed once at start; it is never
 * logged.
 */
function technicianTokenFor(host, configured = null) {
  if (configured !== null && configured !== undefined && configured !== '') {
    if (typeof configured !== 'string' || configured.length < MIN_CONFIGURED_TOKEN_LENGTH || /\s/.test(configured)) {
      throw new Error(`the technician token must be at least ${MIN_CONFIGURED_TOKEN_LENGTH} characters without blanks`);
    }
  } else if (isLoopbackHost(host)) {
    return null;
  }
  const token = configured || crypto.randomBytes(24).toString('base64url');
  const digest = (text) => crypto.createHash('sha256').update(String(text), 'utf8').digest();
  const expected = digest(token);
  return {
    token,
    matches: (candidate) => typeof candidate === 'string' && crypto.timingSafeEqual(digest(candidate), expected),
  };
}

module.exports = { isLoopbackHost, technicianTokenFor };

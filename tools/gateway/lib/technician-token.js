'use strict';
// The token technicians must present when the gateway listens beyond this
// machine: otherwise anyone who reaches the port could join a session and
// drive the customer's desktop. On loopback only this machine's users reach
// it, so no token is asked for there.

const crypto = require('node:crypto');

/** True for addresses only this machine can reach. */
function isLoopbackHost(host) {
  const h = String(host).replace(/^\[|\]$/g, '').toLowerCase();
  return h === 'localhost' || h === '::1' || /^127\.\d+\.\d+\.\d+$/.test(h) || /^::ffff:127\.\d+\.\d+\.\d+$/.test(h);
}

/**
 * Returns null when no token is needed, else { token, matches(candidate) }.
 * The token is printed once at start; it is never logged.
 */
function technicianTokenFor(host) {
  if (isLoopbackHost(host)) return null;
  const token = crypto.randomBytes(24).toString('base64url');
  const digest = (text) => crypto.createHash('sha256').update(String(text), 'utf8').digest();
  const expected = digest(token);
  return {
    token,
    matches: (candidate) => typeof candidate === 'string' && crypto.timingSafeEqual(digest(candidate), expected),
  };
}

module.exports = { isLoopbackHost, technicianTokenFor };

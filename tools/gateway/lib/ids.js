'use strict';
const crypto = require('node:crypto');

const base64url = (bytes) => crypto.randomBytes(bytes).toString('base64url');

/** Nine digits, never starting with 0 so that it reads the same when grouped. */
function supportId() {
  return String(crypto.randomInt(100000000, 1000000000));
}

const sessionId = () => `ses_${base64url(18)}`;
const ticket = () => base64url(32);
const fileId = () => base64url(24); // 32 characters
const requestId = () => base64url(24); // 32 characters
const ticketKey = (t) => crypto.createHash('sha256').update(t, 'utf8').digest('hex');

module.exports = { supportId, sessionId, ticket, fileId, requestId, ticketKey };

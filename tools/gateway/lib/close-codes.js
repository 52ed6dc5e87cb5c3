'use strict';
// Close codes the gateway uses. Customer codes are 40xx, technician codes 44xx.
// Reasons are short lower-case phrases; WebSocket limits them to 123 bytes.

const Close = Object.freeze({
  // customer connection
  ticketRejected: [4001, 'ticket rejected'],
  invalidMessage: [4002, 'invalid message'],
  ticketUsed: [4003, 'ticket already used'],
  ticketExpired: [4004, 'ticket expired'],
  helloRequired: [4005, 'hello required'],
  sequenceRegressed: [4006, 'message sequence regressed'],
  sessionMismatch: [4007, 'session identifier does not match'],
  helloTimeout: [4008, 'hello timeout'],
  invalidFileData: [4009, 'invalid file data'],
  // technician connection
  technicianInvalid: [4400, 'invalid message'],
  tokenRequired: [4401, 'technician token required'],
  notAllowed: [4403, 'not allowed'],
  unknownSession: [4404, 'unknown support id'],
  sessionBusy: [4409, 'session already has a technician'],
  sessionEnded: [4410, 'session ended'],
  technicianRemoved: [4411, 'removed by the gateway'],
  // both
  shutdown: [1001, 'gateway shutting down'],
});

/** Keeps a close reason within the 123 bytes a close frame allows. */
function clampReason(reason) {
  let r = String(reason ?? '');
  while (Buffer.byteLength(r, 'utf8') > 123) r = r.slice(0, -1);
  return r;
}

module.exports = { Close, clampReason };

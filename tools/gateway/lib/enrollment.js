'use strict';
// POST /v2/enroll: registers a customer and answers with the support id, the
// relay address and a one-time ticket.

const { PROTOCOL, utf8Length } = require('./protocol');
const { parseStrictJson } = require('./strict-json');
const { CapacityError } = require('./session-registry');
const { HttpError, sendJson, readBody, parseMediaType, acceptsJson, readJson } = require('./http-util');

const MAX_BODY_BYTES = 64 * 1024;
const NONCE = /^[A-Za-z0-9_-]{43}=$/;
const NONCE_MEMORY = 10000;
const FLAGS = ['stream_tuning', 'video_h264', 'video_ack', 'cursor_channel', 'clipboard_text'];
// Host names the server certificate is valid for; the relay URL uses the one
// the customer enrolled with, and "localhost" otherwise.
const CERTIFIED_HOSTS = new Set(['localhost', '127.0.0.1', '[::1]']);

function checkRequest(body) {
  if (body === null || typeof body !== 'object' || Array.isArray(body)) throw new HttpError(400, 'request body must be a JSON object');
  if (body.protocol !== PROTOCOL) throw new HttpError(400, `protocol must be ${PROTOCOL}`);
  if (body.role !== 'client') throw new HttpError(400, 'role must be client');
  for (const key of ['customer_name', 'platform', 'computer_name']) {
    const v = body[key];
    if (typeof v !== 'string' || v.trim() === '' || utf8Length(v) > 1024) throw new HttpError(400, `${key} must be a non-empty string of at most 1024 bytes`);
  }
  for (const key of FLAGS) if (typeof body[key] !== 'boolean') throw new HttpError(400, `${key} must be a boolean`);
  if (typeof body.client_nonce !== 'string' || !NONCE.test(body.client_nonce)) {
    throw new HttpError(400, 'client_nonce must be 32 random bytes in padded base64url');
  }
}

function createEnrollmentHandler({ registry, port, log }) {
  const seenNonces = new Set();

  const rememberNonce = (nonce) => {
    if (seenNonces.has(nonce)) throw new HttpError(409, 'client_nonce was used before');
    seenNonces.add(nonce);
    if (seenNonces.size > NONCE_MEMORY) seenNonces.delete(seenNonces.values().next().value);
  };

  return async function enroll(req, res, hostName) {
    if (req.method !== 'POST') throw new HttpError(405, 'use POST', { Allow: 'POST' });
    const media = parseMediaType(req.headers['content-type']);
    const charset = media?.params.charset?.toLowerCase();
    if (!media || media.type !== 'application/json' || (charset !== undefined && charset !== 'utf-8')) {
      throw new HttpError(415, 'Content-Type must be application/json; charset=utf-8');
    }
    if (!acceptsJson(req.headers.accept)) throw new HttpError(406, 'the response is application/json');
    const body = readJson(await readBody(req, MAX_BODY_BYTES), parseStrictJson);
    checkRequest(body);
    rememberNonce(body.client_nonce);
    let created;
    try {
      created = registry.create({
        client: { customerName: body.customer_name, computerName: body.computer_name, platform: body.platform },
        features: {
          videoAck: body.video_ack,
          cursorChannel: body.cursor_channel,
          clipboardText: body.clipboard_text,
          streamTuning: body.stream_tuning,
          videoH264: body.video_h264,
        },
      });
    } catch (err) {
      if (err instanceof CapacityError) throw new HttpError(503, err.message);
      throw err;
    }
    const { session, ticket } = created;
    const host = CERTIFIED_HOSTS.has(hostName) ? hostName : 'localhost';
    sendJson(res, 200, {
      support_id: session.supportId,
      session_id: session.sessionId,
      ticket,
      relay_url: `wss://${host}:${port()}/v2/relay`,
      expires_at: new Date(session.expiresAt).toISOString().replace('.000Z', 'Z'),
      video_ack: session.features.videoAck,
      cursor_channel: session.features.cursorChannel,
      clipboard_text: session.features.clipboardText,
    });
    log(`session ${session.supportId}: enrollment answered`);
  };
}

module.exports = { createEnrollmentHandler };

'use strict';
// Test-only HTTP control: GET /control lists sessions, GET /control/<support id>
// shows one, POST /control/<support id> runs one knob. Offered only with
// --control, only to loopback peers, and only to non-browser or same-origin
// callers, so no web page can steer a session.

const { parseStrictJson } = require('./strict-json');
const { applyKnob, KnobError } = require('./knobs');
const { HttpError, sendJson, readBody, parseMediaType, isLoopback, readJson } = require('./http-util');

function createControlHandler({ registry }) {
  return async function control(req, res, rest) {
    if (!isLoopback(req.socket.remoteAddress)) throw new HttpError(403, 'control is offered on loopback only');
    const origin = req.headers.origin;
    if (origin !== undefined && origin !== `https://${req.headers.host}`) throw new HttpError(403, 'cross-origin control is refused');
    if (rest === '') {
      if (req.method !== 'GET') throw new HttpError(405, 'use GET', { Allow: 'GET' });
      return sendJson(res, 200, { sessions: [...registry.sessions.values()].map((s) => s.inspect()) });
    }
    const session = registry.get(rest);
    if (!session) throw new HttpError(404, 'unknown support id');
    if (req.method === 'GET') return sendJson(res, 200, session.inspect());
    if (req.method !== 'POST') throw new HttpError(405, 'use GET or POST', { Allow: 'GET, POST' });
    if (parseMediaType(req.headers['content-type'])?.type !== 'application/json') throw new HttpError(415, 'Content-Type must be application/json');
    const cmd = readJson(await readBody(req, 32 * 1024 * 1024), parseStrictJson);
    try {
      return sendJson(res, 200, { ok: true, result: applyKnob(session, cmd) });
    } catch (err) {
      if (err instanceof KnobError) throw new HttpError(err.message.includes('not connected') ? 409 : 400, err.message);
      throw err;
    }
  };
}

module.exports = { createControlHandler };

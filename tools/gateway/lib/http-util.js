'use strict';

class HttpError extends Error {
  constructor(status, message, headers = {}) {
    super(message);
    this.status = status;
    this.headers = headers;
  }
}

function sendJson(res, status, body, headers = {}) {
  const text = JSON.stringify(body);
  res.writeHead(status, {
    'Content-Type': 'application/json; charset=utf-8',
    'Content-Length': Buffer.byteLength(text),
    'Cache-Control': 'no-store',
    ...headers,
  });
  res.end(text);
}

function sendError(res, err) {
  if (err instanceof HttpError) sendJson(res, err.status, { error: err.message }, err.headers);
  else sendJson(res, 500, { error: 'internal error' });
}

/** Reads the whole request body, refusing more than `limit` bytes. */
function readBody(req, limit) {
  return new Promise((resolve, reject) => {
    const declared = Number(req.headers['content-length']);
    if (declared > limit) {
      reject(new HttpError(413, `request body exceeds ${limit} bytes`));
      req.resume();
      return;
    }
    const parts = [];
    let size = 0;
    req.on('data', (chunk) => {
      size += chunk.length;
      if (size > limit) {
        reject(new HttpError(413, `request body exceeds ${limit} bytes`));
        req.destroy();
        return;
      }
      parts.push(chunk);
    });
    req.on('end', () => resolve(Buffer.concat(parts)));
    req.on('error', reject);
  });
}

/** Parses "type/subtype; k=v" into { type, params } with lower-case names. */
function parseMediaType(header) {
  if (typeof header !== 'string') return null;
  const [type, ...rest] = header.split(';');
  const params = {};
  for (const p of rest) {
    const eq = p.indexOf('=');
    if (eq < 0) continue;
    params[p.slice(0, eq).trim().toLowerCase()] = p.slice(eq + 1).trim().replace(/^"(.*)"$/, '$1');
  }
  return { type: type.trim().toLowerCase(), params };
}

/** True when an Accept header admits application/json (absent means anything). */
function acceptsJson(header) {
  if (header === undefined || header.trim() === '') return true;
  return header.split(',').some((range) => {
    const m = parseMediaType(range);
    const q = m.params.q === undefined ? 1 : Number(m.params.q);
    return q > 0 && ['application/json', 'application/*', '*/*'].includes(m.type);
  });
}

/** True for loopback peers: 127.0.0.0/8 and ::1, also as IPv4-mapped addresses. */
function isLoopback(address) {
  if (!address) return false;
  const a = address.startsWith('::ffff:') ? address.slice(7) : address;
  return a === '::1' || /^127\.\d+\.\d+\.\d+$/.test(a);
}

/** The request's host name (no port), lower case, brackets removed from IPv6. */
function requestHostName(req) {
  const host = String(req.headers.host ?? '');
  const m = /^(\[[^\]]+\]|[^:]+)(?::\d+)?$/.exec(host);
  return m ? m[1].toLowerCase() : '';
}

function readJson(buf, parse) {
  let text;
  try {
    text = new TextDecoder('utf-8', { fatal: true }).decode(buf);
  } catch {
    throw new HttpError(400, 'request body is not valid UTF-8');
  }
  try {
    return parse(text);
  } catch {
    throw new HttpError(400, 'request body is not valid JSON');
  }
}

module.exports = { HttpError, sendJson, sendError, readBody, parseMediaType, acceptsJson, isLoopback, requestHostName, readJson };

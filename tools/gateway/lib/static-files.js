'use strict';
// Serves the technician console: only the files present in console/ when the
// gateway starts, looked up by exact name, so no request can reach elsewhere.

const fs = require('node:fs');
const path = require('node:path');

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
};

const SECURITY_HEADERS = {
  'Content-Security-Policy':
    "default-src 'self'; connect-src 'self'; img-src 'self' blob: data:; media-src 'self' blob:; style-src 'self'; script-src 'self'; frame-ancestors 'none'; base-uri 'none'; form-action 'none'",
  'X-Content-Type-Options': 'nosniff',
  'Referrer-Policy': 'no-referrer',
  'Cache-Control': 'no-cache',
};

function createStaticHandler(dir) {
  const files = new Map();
  for (const name of fs.readdirSync(dir)) {
    const type = TYPES[path.extname(name)];
    if (type) files.set(name, { file: path.join(dir, name), type });
  }
  return function serve(req, res, name) {
    const entry = files.get(name === '' ? 'index.html' : name);
    if (!entry || (req.method !== 'GET' && req.method !== 'HEAD')) return false;
    const body = fs.readFileSync(entry.file);
    res.writeHead(200, { 'Content-Type': entry.type, 'Content-Length': body.length, ...SECURITY_HEADERS });
    res.end(req.method === 'HEAD' ? undefined : body);
    return true;
  };
}

module.exports = { createStaticHandler };

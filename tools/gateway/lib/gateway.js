'use strict';
// The development gateway: enrollment over HTTPS, the customer relay and the
// technician endpoint over WSS, the console, and (optionally) test controls.

const https = require('node:https');
const path = require('node:path');
const { WebSocketServer } = require('ws');
const { ensureCertificates } = require('./certificates');
const { SessionRegistry } = require('./session-registry');
const { createEnrollmentHandler } = require('./enrollment');
const { createStaticHandler } = require('./static-files');
const { createControlHandler } = require('./control-endpoint');
const { handleCustomer } = require('./customer-endpoint');
const { handleTechnician } = require('./technician-endpoint');
const { HttpError, sendJson, sendError, isLoopback, requestHostName } = require('./http-util');
const { MAX_VIDEO_FRAME_BYTES, PACKET_HEADER_BYTES } = require('./protocol');
const { Close } = require('./close-codes');
const { technicianTokenFor } = require('./technician-token');

const DEFAULTS = {
  port: 4052,
  host: '127.0.0.1',
  stateDir: path.join(__dirname, '..', '.state'),
  origin: null, // https://localhost:<listening port>
  ticketTtl: 300,
  control: false,
  helloTimeoutMs: 10_000,
  heartbeatMs: 30_000,
  ackDelayMs: 0,
  withholdAcks: false,
  technicianToken: null, // required of every technician when set, on loopback too
  log: () => {},
  isLoopbackPeer: isLoopback, // tests may pretend a peer is elsewhere
};

function refuseUpgrade(socket, status, text) {
  socket.end(`HTTP/1.1 ${status} ${text}\r\nConnection: close\r\nContent-Type: text/plain\r\nContent-Length: ${Buffer.byteLength(text)}\r\n\r\n${text}`);
}

/** Creates a gateway; call `start()` to listen and `close()` to stop. */
function createGateway(userOptions = {}) {
  const options = { ...DEFAULTS, ...userOptions };
  const log = options.log;
  const certs = ensureCertificates(options.stateDir);
  const technicianToken = technicianTokenFor(options.host, options.technicianToken);
  let port = null;
  const origin = () => options.origin ?? `https://localhost:${port}`;

  const registry = new SessionRegistry({
    ticketTtlSeconds: options.ticketTtl,
    knobDefaults: { ackDelayMs: options.ackDelayMs, withholdAcks: options.withholdAcks },
    log,
  });
  const enroll = createEnrollmentHandler({ registry, port: () => port, log });
  const serveConsole = createStaticHandler(path.join(__dirname, '..', 'console'));
  const control = options.control ? createControlHandler({ registry }) : null;

  async function route(req, res) {
    const url = new URL(req.url, 'https://gateway.invalid');
    const p = url.pathname;
    if (p === '/v2/enroll') return enroll(req, res, requestHostName(req));
    if (p === '/' || p === '/console') {
      res.writeHead(302, { Location: '/console/' });
      return res.end();
    }
    if (p.startsWith('/console/') && serveConsole(req, res, p.slice('/console/'.length))) return undefined;
    if (p === '/v2/relay' || p === '/v2/technician') throw new HttpError(426, 'WebSocket upgrade required', { Upgrade: 'websocket' });
    if (p === '/ca.pem' && req.method === 'GET') {
      res.writeHead(200, { 'Content-Type': 'application/x-pem-file', 'Content-Disposition': 'attachment; filename="tolmira-dev-ca.pem"' });
      return res.end(certs.ca);
    }
    if (p === '/healthz') return sendJson(res, 200, { ok: true });
    if (control && (p === '/control' || p.startsWith('/control/'))) return control(req, res, p.slice('/control/'.length));
    throw new HttpError(404, 'not found');
  }

  const server = https.createServer({ key: certs.key, cert: certs.cert, minVersion: 'TLSv1.2' }, (req, res) => {
    route(req, res).catch((err) => {
      if (!(err instanceof HttpError)) log(`request ${req.method} ${req.url} failed: ${err.stack}`);
      if (!res.headersSent) sendError(res, err);
      else res.destroy();
    });
  });

  const customerWss = new WebSocketServer({
    noServer: true,
    maxPayload: PACKET_HEADER_BYTES + MAX_VIDEO_FRAME_BYTES,
    handleProtocols: (offered) => (offered.has('Tolmira.Support/2') ? 'Tolmira.Support/2' : false),
  });
  const technicianWss = new WebSocketServer({ noServer: true, maxPayload: 1024 * 1024 });

  server.on('upgrade', (req, socket, head) => {
    const p = new URL(req.url, 'https://gateway.invalid').pathname;
    const remote = `${req.socket.remoteAddress}:${req.socket.remotePort}`;
    socket.on('error', () => {});
    if (p === '/v2/relay') {
      if (req.headers.origin !== origin()) {
        log(`customer ${remote}: refused origin ${JSON.stringify(req.headers.origin ?? null)}`);
        return refuseUpgrade(socket, 403, 'Forbidden');
      }
      return customerWss.handleUpgrade(req, socket, head, (ws) =>
        handleCustomer(ws, { registry, log, helloTimeoutMs: options.helloTimeoutMs, heartbeatMs: options.heartbeatMs, remote }),
      );
    }
    if (p === '/v2/technician') {
      // Browsers send their page's origin: only the console's own is welcome.
      const o = req.headers.origin;
      if (o !== undefined && o !== `https://${req.headers.host}`) return refuseUpgrade(socket, 403, 'Forbidden');
      return technicianWss.handleUpgrade(req, socket, head, (ws) =>
        handleTechnician(ws, {
          registry,
          log,
          remote,
          controlEnabled: options.control,
          loopbackPeer: options.isLoopbackPeer(req.socket.remoteAddress),
          technicianToken,
          heartbeatMs: options.heartbeatMs,
        }),
      );
    }
    return refuseUpgrade(socket, 404, 'Not Found');
  });

  return {
    registry,
    caPath: certs.caPath,
    get port() {
      return port;
    },
    get origin() {
      return origin();
    },
    start() {
      return new Promise((resolve, reject) => {
        server.once('error', reject);
        server.listen(options.port, options.host, () => {
          server.off('error', reject);
          port = server.address().port;
          resolve(this.urls());
        });
      });
    },
    urls() {
      const base = `https://localhost:${port}`;
      return {
        port,
        ca: certs.caPath,
        enroll: `${base}/v2/enroll`,
        console: `${base}/console/`,
        control: options.control ? `${base}/control` : null,
        origin: origin(),
        technicianToken: technicianToken?.token ?? null,
      };
    },
    close() {
      registry.close();
      for (const wss of [customerWss, technicianWss]) for (const ws of wss.clients) ws.close(...Close.shutdown);
      return new Promise((resolve) => {
        server.close(() => resolve());
        setTimeout(() => {
          for (const wss of [customerWss, technicianWss]) for (const ws of wss.clients) ws.terminate();
          server.closeAllConnections();
        }, 500).unref();
      });
    },
  };
}

module.exports = { createGateway };

'use strict';
// Starts an in-process gateway on a free port with its own state folder, and
// makes customers and technicians for it.

const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { createGateway } = require('../../lib/gateway');
const { TechnicianClient } = require('../../lib/technician-client');
const { ScriptedCustomer } = require('./customer');

async function startGateway(options = {}) {
  const stateDir = options.stateDir ?? fs.mkdtempSync(path.join(os.tmpdir(), 'tolmira-gw-'));
  const logs = [];
  const gateway = createGateway({ port: 0, stateDir, control: true, log: (line) => logs.push(line), ...options });
  const urls = await gateway.start();
  const ca = fs.readFileSync(urls.ca);
  const baseUrl = `https://localhost:${urls.port}`;
  // With a technician token in force, the console's address hands it over as the demo's launcher does.
  const consoleUrl = urls.technicianToken ? `${urls.console}#token=${encodeURIComponent(urls.technicianToken)}` : urls.console;
  const open = [];
  const track = (x) => {
    open.push(x);
    return x;
  };
  return {
    gateway,
    urls,
    ca,
    baseUrl,
    consoleUrl,
    logs,
    stateDir,
    /** A customer that has enrolled (and, unless connect is false, said hello). */
    async customer({ enrollment = {}, connect = true } = {}) {
      const c = track(new ScriptedCustomer({ baseUrl, ca, enrollment }));
      await c.enroll();
      if (connect) {
        await c.connect();
        await waitUntil(() => gateway.registry.get(c.enrollment.support_id)?.customerOpen, 'customer hello');
      }
      return c;
    },
    async technician(supportId, options = {}) {
      const t = track(new TechnicianClient({ url: baseUrl, ca, token: urls.technicianToken, ...options }));
      await t.connect();
      if (supportId) await t.join(supportId);
      return t;
    },
    async close() {
      await Promise.all(open.map((x) => x.close().catch(() => {})));
      await gateway.close();
      if (!options.stateDir) fs.rmSync(stateDir, { recursive: true, force: true });
    },
  };
}

/** Polls a condition every 5 ms; rejects after timeoutMs. */
async function waitUntil(condition, what = 'condition', timeoutMs = 5000) {
  const end = Date.now() + timeoutMs;
  while (!condition()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 5));
  }
}

module.exports = { startGateway, waitUntil };

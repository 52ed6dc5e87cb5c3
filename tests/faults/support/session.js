'use strict';
// One support session for a fault case: the customer's desktop (the real
// program, read through the accessibility bus, beside the window of known
// colours that reports what the X server holds down), the development gateway
// in process, and a scripted technician who has joined.

const fs = require('node:fs');
const crypto = require('node:crypto');
const { startGateway, waitUntil } = require('../../../tools/gateway/test/support/harness');
const { startColourWindow } = require('../../e2e/support/customer_desktop');
const { startCustomerDesktop } = require('./customer');
const { run } = require('../../e2e/support/processes');

const CUSTOMER = 'Frances Allen';
const WAITING = 'Waiting for a Tolmira technician. Stop support ends access at any time.';

async function startFaultSession() {
  const parts = {};
  try {
    parts.desktop = await startCustomerDesktop();
    parts.colours = await startColourWindow(parts.desktop.display);
    parts.gateway = await startGateway({ technicianToken: crypto.randomBytes(24).toString('base64url') });
  } catch (error) {
    await stop(parts);
    throw error;
  }
  const { desktop, gateway } = parts;
  const session = {
    ...parts,
    display: desktop.display,
    home: desktop.home,
    agent: null,
    technician: null,
    /** Starts the program (again), presses Start support and lets a technician join. */
    async start() {
      session.agent = await desktop.startAgent({ enrollUrl: `${gateway.baseUrl}/v2/enroll`, origin: gateway.baseUrl, caPath: gateway.urls.ca });
      await desktop.startSupport(CUSTOMER);
      await desktop.waitForLine((l) => l === WAITING, 'that it waits for a technician');
      session.technician = await gateway.technician(null);
      await session.technician.joinCustomer(CUSTOMER);
      await session.technician.waitFor('frame', () => true, 30000);
    },
    /** The customer and the technician are both still in the session. */
    connected() {
      const s = session.gatewaySession();
      return Boolean(s?.customerOpen && session.agent?.running());
    },
    /** A new session when an earlier case ended this one, so each case starts from a working session. */
    async ensureConnected() {
      if (session.connected()) return;
      await session.technician?.close().catch(() => {});
      await session.agent?.stop();
      await session.start();
    },
    /** A fresh program and session, for a case that measures the program from its start. */
    async restart() {
      await session.technician?.close().catch(() => {});
      await session.agent?.stop();
      await session.start();
    },
    /** The gateway's side of the session. */
    gatewaySession: () => [...gateway.gateway.registry.sessions.values()].find((s) => s.technician),
    /** Opens the chat and files window (where the transfer line is) unless it is open. */
    async openChatAndFiles() {
      const open = (await desktop.shownLines()).includes('Close chat and files');
      if (!open) await desktop.a11y.click('push button', 'Chat and files');
      await desktop.display.activate(await desktop.display.windowNamed('Chat and files'));
    },
    /** A chat line each way, typed in the chat and files window: the session still carries messages. */
    async chatBothWays(text) {
      const mark = session.technician.history.length;
      await session.openChatAndFiles();
      await desktop.display.typeText(text);
      await desktop.display.keys('Return');
      await session.technician.waitFor('message', (m) => m.type === 'chat' && m.payload.text === text, 15000, mark);
      session.technician.chat(`re: ${text}`);
      await desktop.waitForLine((l) => l.includes(`re: ${text}`), 'the technician\'s answer');
    },
    /** Partial downloads left anywhere under the folder. */
    leftovers: (dir) => fs.readdirSync(dir, { recursive: true }).filter((f) => String(f).includes('.tolmira-download')),
    stop: () => stop(session),
  };
  return session;
}

async function stop({ technician, agent, colours, gateway, desktop }) {
  await technician?.close().catch(() => {});
  await agent?.stop();
  await colours?.stop();
  await gateway?.close();
  await desktop?.close();
}

/** A small file system of its own (tmpfs), so a case can fill it or make it read-only. Needs root. */
async function mountTmpfs(dir, options) {
  if (process.getuid() !== 0) throw new Error('the fault suite mounts small file systems: run it as root');
  fs.mkdirSync(dir, { recursive: true });
  const r = await run('mount', ['-t', 'tmpfs', '-o', options, 'tolmira-fault', dir]);
  if (r.code !== 0) throw new Error(`mount -t tmpfs -o ${options} ${dir} failed: ${r.stderr.trim()}`);
  return {
    dir,
    async unmount() {
      // Lazily: a file dialog may still look at the folder.
      await run('umount', ['-l', dir]);
      fs.rmSync(dir, { recursive: true, force: true });
    },
  };
}

module.exports = { startFaultSession, mountTmpfs, waitUntil, CUSTOMER };

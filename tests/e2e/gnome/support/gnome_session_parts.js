'use strict';
// The parts every end-to-end session on the headless GNOME desktop needs,
// started and stopped in one place: the gateway, the technician's browser,
// the customer's keyboard and mouse, the window of known colours, the
// accessibility bus and the customer's home folder.

const crypto = require('node:crypto');
const fs = require('node:fs');
const { startGateway } = require('../../../../tools/gateway/test/support/harness');
const { launchBrowser } = require('../../../../tools/gateway/test/support/browser');
const { handOverToken } = require('../../support/session_parts');
const { makeHome } = require('../../support/customer_desktop');
const { requireGnomeSession, startHands, startColourWindow, startAccessibility } = require('./gnome_desktop');

/** Starts the parts in order; if one fails, those already running are stopped before the error goes on. */
async function startGnomeSessionParts() {
  const parts = {};
  try {
    requireGnomeSession();
    parts.gateway = await startGateway({ technicianToken: crypto.randomBytes(24).toString('base64url') });
    parts.browser = await launchBrowser(parts.gateway.stateDir);
    await handOverToken(parts.browser.page, parts.gateway.consoleUrl);
    parts.a11y = await startAccessibility();
    parts.colours = await startColourWindow();
    parts.hands = await startHands();
    parts.home = makeHome();
  } catch (error) {
    await stopGnomeSession(parts).catch(() => {});
    throw error;
  }
  return { ...parts, page: parts.browser.page };
}

/** Stops what a session started, the agent first; parts that never started are passed over. */
async function stopGnomeSession({ agent, hands, colours, a11y, browser, gateway, home }) {
  await agent?.stop();
  await hands?.stop();
  await colours?.stop();
  await a11y?.close();
  await browser?.close();
  await gateway?.close();
  if (home) fs.rmSync(home, { recursive: true, force: true });
}

module.exports = { startGnomeSessionParts, stopGnomeSession };

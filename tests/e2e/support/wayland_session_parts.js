'use strict';
// The parts every end-to-end session on a headless Wayland desktop needs,
// started and stopped in one place: the gateway, the technician's browser,
// the customer's keyboard (and mouse, where the desktop offers one), the
// window of known colours, the accessibility bus and the customer's home
// folder. Each desktop brings its own check that the test runs inside it and
// its own hands.

const crypto = require('node:crypto');
const fs = require('node:fs');
const { startGateway } = require('../../../tools/gateway/test/support/harness');
const { launchBrowser } = require('../../../tools/gateway/test/support/browser');
const { handOverToken } = require('./session_parts');
const { makeHome } = require('./customer_desktop');
const { startColourWindow, startAccessibility } = require('./wayland_desktop');

/**
 * Starts the parts in order; if one fails, those already running are stopped
 * before the error goes on. `requireDesktop` throws when the test runs
 * outside its desktop; `startHands`, where the desktop has them, answers the
 * customer's keyboard and mouse.
 */
async function startWaylandSessionParts({ requireDesktop, startHands }) {
  const parts = {};
  try {
    requireDesktop();
    parts.gateway = await startGateway({ technicianToken: crypto.randomBytes(24).toString('base64url') });
    parts.browser = await launchBrowser(parts.gateway.stateDir);
    await handOverToken(parts.browser.page, parts.gateway.consoleUrl);
    parts.a11y = await startAccessibility();
    parts.colours = await startColourWindow();
    if (startHands) parts.hands = await startHands();
    parts.home = makeHome();
  } catch (error) {
    await stopWaylandSession(parts).catch(() => {});
    throw error;
  }
  return { ...parts, page: parts.browser.page };
}

/** Stops what a session started, the agent first; parts that never started are passed over. */
async function stopWaylandSession({ agent, hands, colours, a11y, browser, gateway, home }) {
  await agent?.stop();
  await hands?.stop();
  await colours?.stop();
  await a11y?.close();
  await browser?.close();
  await gateway?.close();
  if (home) fs.rmSync(home, { recursive: true, force: true });
}

module.exports = { startWaylandSessionParts, stopWaylandSession };

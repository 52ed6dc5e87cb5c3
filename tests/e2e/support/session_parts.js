'use strict';
// The parts every end-to-end session needs, started and stopped in one
// place: the virtual display, the gateway, the technician's browser, the
// window of known colours and the customer's home folder. The agent is
// started by each suite its own way; stopping takes it down first.

const fs = require('node:fs');
const { startGateway } = require('../../../tools/gateway/test/support/harness');
const { launchBrowser } = require('../../../tools/gateway/test/support/browser');
const { startDisplay } = require('./display');
const { startColourWindow, makeHome } = require('./customer_desktop');

/** Starts the parts in order; if one fails, those already running are stopped before the error goes on. */
async function startSessionParts() {
  const parts = {};
  try {
    parts.display = await startDisplay();
    parts.gateway = await startGateway();
    parts.browser = await launchBrowser(parts.gateway.stateDir);
    parts.colours = await startColourWindow(parts.display);
    parts.home = makeHome();
  } catch (error) {
    await stopSession(parts).catch(() => {});
    throw error;
  }
  return { ...parts, page: parts.browser.page };
}

/** Stops what a session started, the agent first and the display last; parts that never started are passed over. */
async function stopSession({ agent, colours, browser, gateway, display, home }) {
  await agent?.stop();
  await colours?.stop();
  await browser?.close();
  await gateway?.close();
  await display?.close();
  if (home) fs.rmSync(home, { recursive: true, force: true });
}

module.exports = { startSessionParts, stopSession };

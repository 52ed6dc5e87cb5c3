'use strict';
// The parts every end-to-end session needs, started and stopped in one
// place: the virtual display, the gateway, the technician's browser, the
// window of known colours and the customer's home folder. The agent is
// started by each suite its own way; stopping takes it down first.

const crypto = require('node:crypto');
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
    // Technicians need a token, as with scripts/run.sh: every account of the machine reaches loopback.
    parts.gateway = await startGateway({ technicianToken: crypto.randomBytes(24).toString('base64url') });
    parts.browser = await launchBrowser(parts.gateway.stateDir);
    await handOverToken(parts.browser.page, parts.gateway.consoleUrl);
    parts.colours = await startColourWindow(parts.display);
    parts.home = makeHome();
  } catch (error) {
    await stopSession(parts).catch(() => {});
    throw error;
  }
  return { ...parts, page: parts.browser.page };
}

/**
 * Opens the console at the address that carries the token, as the demo
 * prints it; the tab keeps it, so the console's plain address works from then on.
 */
async function handOverToken(page, consoleUrl) {
  await page.goto(consoleUrl);
  await page.locator('#lobby').waitFor({ timeout: 15000 });
  if (page.url().includes('token=')) throw new Error(`the console left the token in its address: ${page.url()}`);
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

module.exports = { startSessionParts, stopSession, handOverToken };

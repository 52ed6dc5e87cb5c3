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

async function startSessionParts() {
  const display = await startDisplay();
  const gateway = await startGateway();
  const browser = await launchBrowser(gateway.stateDir);
  const colours = await startColourWindow(display);
  return { display, gateway, browser, page: browser.page, colours, home: makeHome() };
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

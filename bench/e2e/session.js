'use strict';
// One real session for the benchmarks: the end-to-end suite's display,
// gateway, console, window of known colours and agent, with the customer
// started from the keyboard and the technician joined from the waiting list.

const { startGateway } = require('../../tools/gateway/test/support/harness');
const { launchBrowser } = require('../../tools/gateway/test/support/browser');
const { startDisplay } = require('../../tests/e2e/support/display');
const { startColourWindow, makeHome, agentEnvironment, startAgent } = require('../../tests/e2e/support/customer_desktop');
const con = require('../../tests/e2e/support/console');
const { stopSession } = require('../../tests/e2e/support/teardown');

const CUSTOMER = 'Bench Customer';

async function startSession({ initScript } = {}) {
  const display = await startDisplay();
  const gateway = await startGateway();
  const browser = await launchBrowser(gateway.stateDir);
  const page = browser.page;
  if (initScript) await page.addInitScript(initScript);
  const colours = await startColourWindow(display);
  const home = makeHome();
  const agent = startAgent({ env: agentEnvironment({ display, gateway, home }) });
  await display.activate(await display.windowNamed('Tolmira Support'));
  await display.typeText(CUSTOMER);
  await display.keys('Return', 'space', 'Tab', 'space');
  await con.joinFromWaitingList(page, gateway.urls.console, CUSTOMER);
  const layout = await colours.layout();
  await con.expectBlocks(page, layout.blocks, display.screen, { codec: 'JPEG' });
  return {
    display,
    gateway,
    browser,
    page,
    colours,
    agent,
    layout,
    close: () => stopSession({ agent, colours, browser, gateway, display, home }),
  };
}

/** The value below which `share` of the sorted samples fall (nearest rank). */
function percentile(samples, share) {
  const sorted = [...samples].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.max(0, Math.ceil(share * sorted.length) - 1))];
}

module.exports = { startSession, percentile, con };

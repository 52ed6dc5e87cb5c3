'use strict';
// One real session for the benchmarks: the end-to-end suite's display,
// gateway, console, window of known colours and agent, with the customer
// started from the keyboard and the technician joined from the waiting list.

const { agentEnvironment, startAgent } = require('../../tests/e2e/support/customer_desktop');
const con = require('../../tests/e2e/support/console');
const { startSessionParts, stopSession } = require('../../tests/e2e/support/session_parts');

const CUSTOMER = 'Bench Customer';

async function startSession({ initScript } = {}) {
  const { display, gateway, browser, page, colours, home } = await startSessionParts();
  if (initScript) await page.addInitScript(initScript);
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

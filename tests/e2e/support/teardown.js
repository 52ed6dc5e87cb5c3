'use strict';
// Stops what a session started, the customer's side first and the display
// last; parts that never started are passed over.

const fs = require('node:fs');

async function stopSession({ agent, colours, browser, gateway, display, home }) {
  await agent?.stop();
  await colours?.stop();
  await browser?.close();
  await gateway?.close();
  await display?.close();
  if (home) fs.rmSync(home, { recursive: true, force: true });
}

module.exports = { stopSession };

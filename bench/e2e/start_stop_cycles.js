'use strict';
// Start/Stop cycles in the real window, pressed from the keyboard as a
// person would: in the name field Enter moves to the consent box, Space ticks
// it, Tab reaches Start support, Space presses it; Stop support then has the
// focus and Space stops. Stopping clears the consent and hands the focus back
// to the name field, so every cycle is the same keys. Each cycle waits until
// the gateway sees the customer waiting, then until the session has ended. Samples the agent's resident memory, file descriptors
// and threads every 100 cycles; growth after the first 100 is the figure.
//
//   node bench/e2e/start_stop_cycles.js [cycles=1000]

const fs = require('node:fs');
const { startGateway, waitUntil } = require('../../tools/gateway/test/support/harness');
const { startDisplay } = require('../../tests/e2e/support/display');
const { makeHome, agentEnvironment, startAgent } = require('../../tests/e2e/support/customer_desktop');
const { processStats } = require('./process_stats');
const { check } = require('../../tests/e2e/support/processes');

const CYCLES = Number(process.argv[2] ?? 1000);
const NAME = 'Cycle Customer';

async function main() {
  const display = await startDisplay();
  const gateway = await startGateway();
  const home = makeHome();
  const agent = startAgent({ env: agentEnvironment({ display, gateway, home }) });
  const registry = gateway.gateway.registry;
  const waiting = () => registry.joinable().filter((x) => x.customerOpen);
  const started = Date.now();
  const rows = [];
  try {
    await display.activate(await display.windowNamed('Tolmira Support'));
    await display.typeText(NAME);
    for (let i = 1; i <= CYCLES; i += 1) {
      await display.keys('Return', 'space', 'Tab', 'space');
      await waitUntil(() => waiting().length === 1, `customer waiting in cycle ${i}`, 15000);
      await display.keys('space');
      await waitUntil(() => waiting().length === 0, `session ended in cycle ${i}`, 15000);
      if (i === 1 || i % 100 === 0) {
        const st = processStats(agent.proc.pid);
        rows.push({ cycle: i, ...st });
        console.log(`cycle ${i}: RSS ${(st.rssKiB / 1024).toFixed(1)} MiB, ${st.fds} fds, ${st.threads} threads (${((Date.now() - started) / 1000).toFixed(0)} s)`);
      }
    }
    const base = rows.find((r) => r.cycle === 100) ?? rows[0];
    const last = rows.at(-1);
    console.log(`${CYCLES} Start/Stop cycles in ${((Date.now() - started) / 1000).toFixed(0)} s; from cycle ${base.cycle} to ${last.cycle}:`);
    console.log(`  RSS ${(base.rssKiB / 1024).toFixed(1)} -> ${(last.rssKiB / 1024).toFixed(1)} MiB (${(((last.rssKiB - base.rssKiB) / 1024 / Math.max(1, last.cycle - base.cycle)) * 1024).toFixed(2)} KiB a cycle), fds ${base.fds} -> ${last.fds}, threads ${base.threads} -> ${last.threads}`);
  } catch (err) {
    // What the window, the agent and the gateway said, for the report.
    const shot = `${require('node:os').tmpdir()}/tolmira-cycles-failure.png`;
    await check('import', ['-window', 'root', shot], { env: display.env }).catch(() => {});
    console.error(`window: ${shot}\nagent:\n${agent.stderr.split('\n').slice(-15).join('\n')}\ngateway:\n${gateway.logs.slice(-15).join('\n')}`);
    throw err;
  } finally {
    await agent.stop();
    await gateway.close();
    await display.close();
    fs.rmSync(home, { recursive: true, force: true });
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});

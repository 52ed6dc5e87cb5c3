'use strict';
const fs = require('node:fs');
// The customer's side of a fault case: the real tolmira-support program on a
// virtual X display of its own, read and pressed through the desktop's
// accessibility bus as a screen reader would, so a case sees exactly the
// texts the customer sees.

const { startDisplay } = require('../../e2e/support/display');
const { startAccessibilityBus } = require('../../e2e/support/accessibility');
const { makeHome, agentEnvironment, startAgent } = require('../../e2e/support/customer_desktop');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Every line the window and its dialogs show: names and texts. */
async function shownLines(a11y) {
  const lines = new Set();
  for (const t of await a11y.texts()) for (const l of [t.name, ...t.text.split('\n')]) if (l.trim()) lines.add(l.trim());
  return [...lines];
}

/** Waits until a shown line satisfies the predicate; returns it, or fails with what is shown. */
async function waitForLine(a11y, predicate, what, timeoutMs = 20000) {
  const end = Date.now() + timeoutMs;
  let lines = [];
  for (;;) {
    lines = await shownLines(a11y).catch(() => lines);
    const found = lines.find(predicate);
    if (found !== undefined) return found;
    if (Date.now() > end) throw new Error(`the window never showed ${what}; it shows ${JSON.stringify(lines)}`);
    await sleep(150);
  }
}

/** The display and its accessibility bus; the agent is started (and started again) on them. */
async function startCustomerDesktop() {
  const display = await startDisplay();
  let a11y;
  try {
    a11y = await startAccessibilityBus(display);
  } catch (error) {
    await display.close();
    throw error;
  }
  const home = makeHome();
  return {
    display,
    a11y,
    home,
    /** The program pointed at a gateway (enrollment address, Origin, trusted CA). */
    async startAgent({ enrollUrl, origin, caPath, extraEnv = {} }) {
      const env = { ...agentEnvironment({ display, gateway: { urls: { ca: caPath }, baseUrl: origin }, home }), ...a11y.agentEnv, ...extraEnv };
      env.TOLMIRA_ENROLL_URL = enrollUrl;
      const agent = startAgent({ env });
      await waitForLine(a11y, (l) => l === 'Start support', 'its Start support button', 30000);
      return agent;
    },
    /** Types the name (once per program) and ticks consent unless it is ticked, then presses Start support. */
    async startSupport(name) {
      const texts = await a11y.texts();
      const field = texts.find((t) => t.role === 'text' && t.name === 'Your name');
      if (field && field.text !== name) {
        await a11y.click('text', 'Your name');
        await display.keys('ctrl+a');
        await display.typeText(name);
      }
      const consent = texts.find((t) => t.role === 'check box' && t.name === 'Authorize Tolmira Support');
      if (!consent?.checked) await a11y.click('check box', 'Authorize Tolmira Support');
      await a11y.click('push button', 'Start support');
    },
    /** Types a path into the named file dialog and accepts it. */
    async chooseInDialog(title, file) {
      await display.activate(await display.windowNamed(title, 30000));
      await display.keys('ctrl+a');
      await display.typeText(file);
      await display.keys('Return');
    },
    shownLines: () => shownLines(a11y),
    waitForLine: (predicate, what, timeoutMs) => waitForLine(a11y, predicate, what, timeoutMs),
    async close() {
      await a11y.close();
      await display.close();
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

module.exports = { startCustomerDesktop, sleep };

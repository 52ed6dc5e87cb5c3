'use strict';
// Soak: one long session with a moving screen (the colour window repaints a
// block 10 times a second) and periodic input (a technician click every 5 s,
// a key every 5 s), sampling the agent's resident memory, file descriptors
// and threads every 30 s. Reports the memory slope after a warm-up, against
// the size of one captured screen picture in BGRA (what one leaked picture
// would cost).
//
//   node bench/e2e/soak.js [minutes=60] [codec=h264]

const { startSession, con } = require('./session');
const { processStats, slope } = require('./process_stats');

const MINUTES = Number(process.argv[2] ?? 60);
const CODEC = process.argv[3] ?? 'h264';
const SAMPLE_MS = 30000;
const WARM_UP_MS = 5 * 60000; // buffers for the new codec and size settle within about 3 min

async function main() {
  const s = await startSession();
  const pid = s.agent.proc.pid;
  const start = Date.now();
  const samples = [];
  const timers = [];
  try {
    await con.applySettings(s.page, { codec: CODEC, fps: 30 });
    timers.push(setInterval(() => s.colours.proc.send('flip'), 100));
    const [x, y, w, h] = s.layout.blocks[2].rect;
    let clicks = 0;
    timers.push(
      setInterval(() => {
        clicks += 1;
        con.clickScreenAt(s.page, [x + w / 2 + (clicks % 7), y + h / 2], s.display.screen).then(() => s.page.keyboard.press('ShiftLeft')).catch(() => {});
      }, 5000),
    );
    const sample = () => {
      const st = processStats(pid);
      const t = Date.now() - start;
      samples.push({ t, ...st });
      console.log(`${(t / 60000).toFixed(1)} min: RSS ${(st.rssKiB / 1024).toFixed(1)} MiB, ${st.fds} fds, ${st.threads} threads`);
    };
    sample();
    while (Date.now() - start < MINUTES * 60000) {
      await new Promise((r) => setTimeout(r, SAMPLE_MS));
      if (!s.agent.running()) throw new Error('the agent ended during the soak');
      sample();
    }
    const frames = await con.framesShown(s.page);
    const steady = samples.filter((p) => p.t >= WARM_UP_MS);
    const mibPerHour = slope(steady.map((p) => ({ x: p.t / 3600000, y: p.rssKiB / 1024 }))) || 0;
    const picture = (s.display.screen.width * s.display.screen.height * 4) / 2 ** 20;
    const first = steady[0] ?? samples[0];
    const last = samples.at(-1);
    console.log(`Soak ${MINUTES} min, ${CODEC} at fps 30, ${frames} pictures shown in the console:`);
    console.log(`  RSS slope after ${WARM_UP_MS / 60000} min warm-up: ${mibPerHour.toFixed(2)} MiB/hour = ${(mibPerHour / picture).toFixed(3)} screen pictures (${picture.toFixed(1)} MiB each) per hour`);
    console.log(`  RSS ${(first.rssKiB / 1024).toFixed(1)} -> ${(last.rssKiB / 1024).toFixed(1)} MiB, fds ${first.fds} -> ${last.fds}, threads ${first.threads} -> ${last.threads}`);
  } finally {
    timers.forEach(clearInterval);
    await s.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});

'use strict';
// Latency on loopback at 30 fps, JPEG and H.264, through the real program,
// the development gateway and the console in headless Chromium:
//
//  - picture: from the X client starting to draw a change to the console
//    having drawn the decoded picture that shows it;
//  - input: from the technician's mouse press in the console to the X server
//    delivering the press to the window under it (the window's client stamps
//    it on arrival).
//
// Peers, measured in the same run: one frame interval at 30 fps, and the
// console's own WebSocket round trip to the gateway and back (the link).
//
//   node bench/e2e/latency.js [rounds=60] [fps=30]   (after cmake --build build)

const { startSession, percentile, con } = require('./session');

const ROUNDS = Number(process.argv[2] ?? 60);
const FPS = Number(process.argv[3] ?? 30);
const GAP_MS = 150; // between rounds, so each change is measured on its own

// In the console page before its scripts: notes when the picture first shows
// the awaited colour at the watched point, and when the mouse goes down.
function instrument() {
  window.__bench = { point: null, target: null, seen: null, downs: [] };
  const draw = CanvasRenderingContext2D.prototype.drawImage;
  CanvasRenderingContext2D.prototype.drawImage = function (...args) {
    const result = draw.apply(this, args);
    const b = window.__bench;
    if (b.target && b.seen === null && this.canvas.id === 'screen') {
      const c = this.canvas;
      const px = this.getImageData(Math.floor(b.point[0] * c.width), Math.floor(b.point[1] * c.height), 1, 1).data;
      if ([0, 1, 2].every((k) => Math.abs(px[k] - b.target[k]) <= 40)) b.seen = performance.timeOrigin + performance.now();
    }
    return result;
  };
  document.addEventListener('mousedown', () => window.__bench.downs.push(performance.timeOrigin + performance.now()), true);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function pictureLatency(s) {
  const { page, colours, layout, display } = s;
  const point = con.centreOf(layout.blocks[0].rect, display.screen);
  const samples = [];
  const startsRed = layout.blocks[0].rgb.join(',') === '230,40,40';
  for (let i = 0; i < ROUNDS; i += 1) {
    const mark = colours.proc.out.mark();
    // The colour the block turns next: the other of its two.
    const target = i % 2 === (startsRed ? 0 : 1) ? [40, 220, 220] : [230, 40, 40];
    await page.evaluate(({ p, t }) => Object.assign(window.__bench, { point: p, target: t, seen: null }), { p: point, t: target });
    colours.proc.send('flip');
    const flipped = (await colours.proc.line((l) => l.startsWith('flipped '), 5000, mark)).split(' ');
    assertEqual(flipped[2], target.join(','));
    await page.waitForFunction(() => window.__bench.seen !== null, null, { timeout: 5000 });
    const seen = await page.evaluate(() => window.__bench.seen);
    samples.push(seen - Number(flipped[1]) / 1000);
    await sleep(GAP_MS);
  }
  await page.evaluate(() => Object.assign(window.__bench, { target: null }));
  return samples;
}

async function inputLatency(s) {
  const { page, colours, layout, display } = s;
  const [x, y, w, h] = layout.blocks[2].rect; // blue: never flipped
  const samples = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    const mark = colours.proc.out.mark();
    await con.clickScreenAt(page, [x + w / 2 + (i % 5), y + h / 2], display.screen);
    const press = await colours.proc.line((l) => l.startsWith('press '), 5000, mark);
    const down = await page.evaluate(() => window.__bench.downs.at(-1));
    samples.push(Number(press.split(' ')[1]) / 1000 - down);
    await sleep(GAP_MS);
  }
  return samples;
}

// The link: a second technician connection from the console's own page asks
// the gateway for its sessions and times each answer.
function linkRoundTrips(page, rounds) {
  return page.evaluate(async (n) => {
    const ws = new WebSocket(`wss://${location.host}/v2/technician`);
    const next = () => new Promise((resolve) => ws.addEventListener('message', (e) => resolve(JSON.parse(e.data)), { once: true }));
    await next(); // welcome
    const times = [];
    for (let i = 0; i < n; i += 1) {
      const start = performance.now();
      ws.send(JSON.stringify({ type: 'sessions' }));
      await next();
      times.push(performance.now() - start);
    }
    ws.close();
    return times;
  }, rounds);
}

function assertEqual(a, b) {
  if (a !== b) throw new Error(`expected ${b}, got ${a}`);
}

const ms = (v) => `${v.toFixed(1)} ms`;

async function main() {
  const s = await startSession({ initScript: instrument });
  const rows = [];
  try {
    const link = await linkRoundTrips(s.page, ROUNDS);
    const linkP50 = percentile(link, 0.5);
    const linkP95 = percentile(link, 0.95);
    for (const codec of ['jpeg', 'h264']) {
      await con.applySettings(s.page, { codec, fps: FPS });
      s.layout = await s.colours.layout(); // an odd number of rounds leaves the first block flipped
      await con.expectBlocks(s.page, s.layout.blocks, s.display.screen, { codec: codec === 'jpeg' ? 'JPEG' : 'H.264' });
      const picture = await pictureLatency(s);
      const input = await inputLatency(s);
      rows.push({ codec, picture, input });
    }
    const frame = 1000 / FPS;
    console.log(`Latency on loopback, ${ROUNDS} rounds each, fps ${FPS}, screen ${s.display.screen.width}x${s.display.screen.height}`);
    console.log(`link (console -> gateway -> console): p50 ${ms(linkP50)}, p95 ${ms(linkP95)}`);
    for (const { codec, picture, input } of rows) {
      const p50 = percentile(picture, 0.5);
      const p95 = percentile(picture, 0.95);
      const i50 = percentile(input, 0.5);
      const i95 = percentile(input, 0.95);
      console.log(`${codec.padEnd(5)} picture: p50 ${ms(p50)} (${(p50 / frame).toFixed(2)} frame intervals), p95 ${ms(p95)} (${(p95 / frame).toFixed(2)}); goals 50 / 100 ms`);
      console.log(`${codec.padEnd(5)} input:   p50 ${ms(i50)}, p95 ${ms(i95)} (${(i95 / linkP95).toFixed(2)}x the link's p95); goal p95 15 ms`);
    }
    console.log(JSON.stringify({ rounds: ROUNDS, fps: FPS, link: { p50: linkP50, p95: linkP95 }, results: rows.map((r) => ({ codec: r.codec, picture: { p50: percentile(r.picture, 0.5), p95: percentile(r.picture, 0.95), max: Math.max(...r.picture) }, input: { p50: percentile(r.input, 0.5), p95: percentile(r.input, 0.95), max: Math.max(...r.input) } })) }));
  } finally {
    await s.close();
  }
}

main().catch((err) => {
  console.error(err);
  process.exit(1);
});

// The web page's benchmark (not a test): start to the title picture on
// loopback, the game's own work per frame on the title and in a round, and
// the download's size gzipped.
//
//   scripts/web.sh && (cd tests && npm ci --ignore-scripts)
//   node --no-experimental-fetch tools/bench/web_page.mjs [build/web/page] [runs]
//   node --no-experimental-fetch tools/bench/web_page.mjs [build/web/page] --display-hz 60,120,144
//
// The second form gives the page animation frames at those rates instead of
// the browser's (headless chromium has one display rate) and prints how many
// game frames a second the pacer runs on each, from the page's frame log.
//
// Frame work is measured by the page (index.html): from the moment the
// frame's animation frame lets the game go on to the moment it waits again,
// so it holds the update, the drawing, the sound and the Asyncify unwinding.
import { readFileSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { LaunchChromium, kGameWindow } from '../../tests/support/browser.mjs';

const testsWeb = new URL('../../tests/web/', import.meta.url).pathname;
const { Serve } = await import(join(testsWeb, 'serve.mjs'));

const folder = process.argv[2] || new URL('../../build/web/page', import.meta.url).pathname;
const runs = Number(process.argv[3] || 5);
const displayHz = process.argv[3] === '--display-hz' ? process.argv[4].split(',').map(Number) : null;
const Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const Quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
};

// The download: every file the page fetches, gzipped at level 9 as a server
// would send it.
let raw = 0;
let gzipped = 0;
for (const name of readdirSync(folder)) {
  if (!/^(index\.html|online_page\.js|hatakebuster\.(js|wasm|data))$/.test(name)) continue;
  const bytes = readFileSync(join(folder, name));
  const packed = gzipSync(bytes, { level: 9 }).length;
  console.log(`${name.padEnd(20)} ${(bytes.length / 1e6).toFixed(2)} MB, gzipped ${(packed / 1e6).toFixed(2)} MB`);
  raw += bytes.length;
  gzipped += packed;
}
console.log(`download: ${(raw / 1e6).toFixed(2)} MB, gzipped ${(gzipped / 1e6).toFixed(2)} MB`);

const server = await Serve(folder);

// Game frames a second with animation frames at `hz`, over 20 s of the title.
async function PacedAt(hz) {
  const browser = await LaunchChromium({ ...kGameWindow, prefix: 'hatakebuster-bench-' });
  try {
    const page = await browser.newPage();
    await page.evaluateOnNewDocument((hz) => {
      const period = 1000 / hz;
      let next = performance.now() + period;
      window.requestAnimationFrame = (callback) => {
        const wait = Math.max(0, next - performance.now());
        next += period;
        if (next < performance.now()) next = performance.now() + period;
        return setTimeout(() => callback(performance.now()), wait);
      };
    }, hz);
    await page.goto(server.url + '?framelog');
    await page.waitForFunction(() => window.hbFrames && window.hbFrames.starts.length >= 60,
                               { timeout: 30000 });
    await Sleep(20000);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 10000 });
    const log = Buffer.from(await page.evaluate(
        () => Array.from(Module.hbReadFile('/session/frames.txt') || []))).toString();
    const rows = log.trim().split('\n').slice(3).map((l) => l.split(' ').map(Number));
    const ticks = rows.slice(1).reduce((n, r) => n + 1 + r[6], 0);
    const seconds = (rows[rows.length - 1][1] - rows[0][1]) / 1e6;
    const skipped = rows.reduce((n, r) => n + r[6], 0);
    console.log(`animation frames at ${hz} Hz: ${(ticks / seconds).toFixed(2)} game frames/s over ` +
                `${seconds.toFixed(1)} s, ${((rows.length - 1) / seconds).toFixed(2)} pictures/s, ` +
                `${skipped} frames without a picture`);
  } finally {
    await browser.close();
  }
}
if (displayHz) {
  for (const hz of displayHz) await PacedAt(hz);
  await server.close();
  process.exit(0);
}

const starts = [];
const title = [];
const play = [];
for (let run = 0; run < runs; ++run) {
  const browser = await LaunchChromium({ ...kGameWindow, prefix: 'hatakebuster-bench-' });
  try {
    const page = await browser.newPage();
    await page.goto(server.url);
    await page.waitForFunction(() => window.hbFrames && window.hbFrames.starts.length >= 1,
                               { polling: 'raf', timeout: 30000 });
    // The first frame of the game proper draws the title: its start, from
    // the navigation's start.
    starts.push(await page.evaluate(() => window.hbFrames.starts[0]));
    await Sleep(10000);
    title.push(...await page.evaluate(() => window.hbFrames.work.splice(0)));
    // A round: the how-to screen, then a shot every 200 ms.
    await page.keyboard.down('z');
    await Sleep(60);
    await page.keyboard.up('z');
    await page.evaluate(() => window.hbFrames.work.splice(0));
    for (let i = 0; i < 75; ++i) {
      await page.keyboard.down('z');
      await Sleep(60);
      await page.keyboard.up('z');
      await Sleep(140);
    }
    play.push(...await page.evaluate(() => window.hbFrames.work.splice(0)));
  } finally {
    await browser.close();
  }
}
await server.close();
const Ms = (v) => `${v.toFixed(2)} ms`;
console.log(`start to title (${runs} runs): median ${Ms(Quantile(starts, 0.5))}, ` +
            `max ${Ms(Math.max(...starts))}`);
for (const [name, work] of [['title', title], ['round', play]]) {
  console.log(`frame work, ${name} (${work.length} frames): median ${Ms(Quantile(work, 0.5))}, ` +
              `p95 ${Ms(Quantile(work, 0.95))}, max ${Ms(Math.max(...work))}`);
}

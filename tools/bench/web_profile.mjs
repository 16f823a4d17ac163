// Where the page's time goes (a profile, not a test): chromium's sampling
// profiler over a stretch of the title and of a round with shots, its
// samples summed by function (self time), and the page's own frame-work
// figures beside it.
//
//   node --no-experimental-fetch tools/bench/web_profile.mjs FOLDER [seconds]
//
// HB_PROFILE_OUT=file.cpuprofile keeps the start's whole profile (chromium's
// DevTools open it).
//
// FOLDER holds the page; link the game with --profiling-funcs to see the
// names of its functions rather than wasm-function[N] (see
// docs/performance.md, "The web page").
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { LaunchChromium, kGameWindow } from '../../tests/support/browser.mjs';

const testsWeb = new URL('../../tests/web/', import.meta.url).pathname;
const { Serve } = await import(join(testsWeb, 'serve.mjs'));

const folder = process.argv[2] || new URL('../../build/web/page', import.meta.url).pathname;
const seconds = Number(process.argv[3] || 8);
const Sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const Quantile = (values, q) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
};

// Self time by function name, from a CDP profile: the top `count`, and
// the share of the game's code (the .wasm) and of the rest.
function Summary(profile, count) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const self = new Map();
  const deltas = profile.timeDeltas;
  let total = 0;
  for (let i = 0; i < profile.samples.length; ++i) {
    const node = byId.get(profile.samples[i]);
    const dt = deltas[i + 1] !== undefined ? deltas[i + 1] : 0;
    const frame = node.callFrame;
    const where = frame.url ? frame.url.replace(/^.*\//, '') : '';
    const name = `${frame.functionName || '(anonymous)'} ${where}`.trim();
    self.set(name, (self.get(name) || 0) + dt);
    total += dt;
  }
  const rows = [...self.entries()].sort((a, b) => b[1] - a[1]);
  const busy = rows.filter(([n]) => !/^\((idle|program)\)/.test(n)).reduce((s, [, t]) => s + t, 0);
  const lines = [`  busy ${(busy / 1e3).toFixed(0)} ms of ${(total / 1e3).toFixed(0)} ms sampled`];
  for (const [name, t] of rows.slice(0, count)) {
    lines.push(`  ${(t / 1e3).toFixed(1).padStart(8)} ms ${(100 * t / total).toFixed(1).padStart(5)}%  ${name}`);
  }
  return lines.join('\n');
}

const server = await Serve(folder);
const browser = await LaunchChromium({ ...kGameWindow, prefix: 'hatakebuster-profile-' });
try {
  const page = await browser.newPage();
  const cdp = await page.createCDPSession();
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 100 });
  // The start: from the navigation to the title's first frame.
  await cdp.send('Profiler.start');
  await page.goto(server.url);
  await page.waitForFunction(() => window.hbFrames && window.hbFrames.starts.length >= 1,
                             { polling: 'raf', timeout: 30000 });
  const start = (await cdp.send('Profiler.stop')).profile;
  if (process.env.HB_PROFILE_OUT) writeFileSync(process.env.HB_PROFILE_OUT, JSON.stringify(start));
  const timing = await page.evaluate(() => JSON.stringify({
    title: window.hbFrames.starts[0],
    resources: performance.getEntriesByType('resource').map(
        (r) => [r.name.replace(/^.*\//, ''), Math.round(r.startTime), Math.round(r.responseEnd)]),
    marks: performance.getEntriesByType('mark').map((m) => [m.name, Math.round(m.startTime)]),
  }));
  console.log(`start: ${timing}`);
  console.log(Summary(start, 30));
  await page.waitForFunction(() => window.hbFrames.starts.length >= 60, { timeout: 30000 });
  await Sleep(1000);
  // Profile(name, play): `play` runs while the profiler samples.
  const Profile = async (name, play) => {
    await page.evaluate(() => window.hbFrames.work.splice(0));
    await cdp.send('Profiler.start');
    await play();
    const { profile } = await cdp.send('Profiler.stop');
    const work = await page.evaluate(() => window.hbFrames.work.splice(0));
    console.log(`${name}: ${work.length} frames, work median ${Quantile(work, 0.5).toFixed(2)} ms, ` +
                `p95 ${Quantile(work, 0.95).toFixed(2)} ms`);
    console.log(Summary(profile, 30));
  };
  await Profile('title', () => Sleep(seconds * 1000));
  await page.keyboard.down('z');
  await Sleep(60);
  await page.keyboard.up('z');
  await Sleep(500);
  await Profile('round', async () => {
    for (let i = 0; i < seconds * 5; ++i) {
      await page.keyboard.down('z');
      await Sleep(60);
      await page.keyboard.up('z');
      await Sleep(140);
    }
  });
} finally {
  await browser.close();
  await server.close();
}

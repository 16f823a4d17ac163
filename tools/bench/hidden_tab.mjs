// What chromium gives a page whose tab is behind another (not a test):
// animation frames and 16 ms timeouts a second, in front, behind another
// tab for 10 s and 20 s more, and in front again. The game's pacer waits
// for animation frames, so this is how fast the page's game runs hidden.
//
//   (cd tests && npm ci --ignore-scripts) && node tools/bench/hidden_tab.mjs
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';

const puppeteer = createRequire(new URL('../../tests/web/', import.meta.url).pathname)('puppeteer-core');
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'hb-tab-'));
const browser = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, userDataDir: profile,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run'] });
const html = `<script>
window.counts = {raf: 0, timeouts: 0, hiddenAt: null, shownAt: null};
function tick() { counts.raf++; requestAnimationFrame(tick); } requestAnimationFrame(tick);
function t() { counts.timeouts++; setTimeout(t, 16); } setTimeout(t, 16);
document.addEventListener('visibilitychange', () => { counts[document.hidden ? 'hiddenAt' : 'shownAt'] = performance.now(); });
</script>`;
const page = await browser.newPage();
await page.goto('data:text/html,' + encodeURIComponent(html));
const sample = async (label, ms) => {
  const a = await page.evaluate(() => ({...counts, now: performance.now(), vis: document.visibilityState}));
  await new Promise(r => setTimeout(r, ms));
  const b = await page.evaluate(() => ({...counts, now: performance.now(), vis: document.visibilityState}));
  const s = (b.now - a.now) / 1000;
  console.log(`${label}: ${b.vis}, ${((b.raf - a.raf) / s).toFixed(1)} animation frames/s, ${((b.timeouts - a.timeouts) / s).toFixed(1)} timeouts/s over ${s.toFixed(1)} s`);
};
await sample('in front', 3000);
const other = await browser.newPage();
await other.goto('data:text/html,other');
await other.bringToFront();
await sample('behind another tab', 10000);
await sample('behind another tab, later', 20000);
await page.bringToFront();
await sample('in front again', 3000);
await browser.close();
fs.rmSync(profile, { recursive: true, force: true });

// The replay viewer in the page, in Debian's chromium, headless: the demo
// watched from an address, paused, sought by keys to frame 3000 and
// stepped a frame on, its strip hidden, shows Linux's --screenshot of the
// same frames (within the 2/255 the page's text edges may differ by); the
// strip is shown again, for the eye; and seeks all over the demo take at
// most 100 ms a frame.
//
//   node viewer_test.mjs BUILD_WEB_FOLDER LINUX_GAME WORK_FOLDER DEMO_REPLAY
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import puppeteer from 'puppeteer-core';
import { Check, End, Player, Sleep, SoundPolicy } from './checks.mjs';
import { Serve, LaunchChromium } from './serve.mjs';

const [folder, linuxGame, work, demo] = process.argv.slice(2);
if (!demo) {
  console.error('usage: node viewer_test.mjs BUILD_WEB_FOLDER LINUX_GAME WORK_FOLDER DEMO_REPLAY');
  process.exit(2);
}
mkdirSync(work, { recursive: true });
const compare = new URL('./compare_pictures.py', import.meta.url).pathname;
execFileSync(linuxGame, ['--headless', '--replay', demo, '--screenshot', `3000:${join(work, 'linux-3000.png')}`,
                         '--screenshot', `3001:${join(work, 'linux-3001.png')}`], { cwd: work });
const server = await Serve(folder, { '/demo.txt': readFileSync(demo, 'utf8') });
const profile = mkdtempSync(join(tmpdir(), 'hatakebuster-chromium-'));
const browser = await LaunchChromium(puppeteer, profile);
try {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(SoundPolicy);
  page.on('pageerror', (e) => console.log('page error:', e.message));
  const { UntilFrames, Tap } = Player(page);
  async function CanvasShot(path) {
    const box = await (await page.$('#canvas')).boundingBox();
    await page.screenshot({ path, clip: { x: box.x, y: box.y, width: 640, height: 480 } });
  }
  function Same(linux, shot, what) {
    const pictures = spawnSync('/usr/bin/python3', [compare, join(work, linux), join(work, shot), '2']);
    console.log(String(pictures.stdout).trim());
    Check(pictures.status === 0, what);
  }
  await page.goto(`${server.url}?replay=demo.txt`);
  await UntilFrames(60);
  await page.focus('#canvas');
  for (const key of ['Space', 'Home', ...Array(10).fill('ArrowRight'), 'Tab']) {
    await Tap(key);
    await Sleep(150);
  }
  await Sleep(500);
  await CanvasShot(join(work, 'page-3000.png'));
  Same('linux-3000.png', 'page-3000.png', "sought by keys to frame 3000, the page shows Linux's frame 3000");
  await Tap('Period');
  await Sleep(500);
  await CanvasShot(join(work, 'page-3001.png'));
  Same('linux-3001.png', 'page-3001.png', "a frame on, the page shows Linux's frame 3001");
  await Tap('Tab');
  await Sleep(500);
  await CanvasShot(join(work, 'page-strip.png'));
  // The cost of seeks in the page: the work of the frame each key's seek
  // is in (a seek and one frame's drawing), the first to the end playing
  // every frame not yet played.
  const Worst = async (keys) => {
    const from = await page.evaluate(() => window.hbFrames.work.length);
    for (const key of keys) {
      await Tap(key);
      await Sleep(150);
    }
    return page.evaluate((from) => Math.max(...window.hbFrames.work.slice(from)), from);
  };
  const first = await Worst(['End']);
  const seeks = await Worst(['Home', 'End', 'PageUp', 'ArrowLeft', 'Home', 'PageDown', 'PageDown',
                             'ArrowRight', 'Comma', 'End', 'Home']);
  console.log(`seeks in the page: the first to the end ${first.toFixed(1)} ms, ` +
              `then the worst frame with a seek ${seeks.toFixed(1)} ms`);
  Check(seeks <= 100, `a seek in the page takes at most 100 ms (${seeks.toFixed(1)} ms)`);
  Check(await page.evaluate(() => window.hbExitStatus === undefined), 'the viewing stays open');
} finally {
  await browser.close();
  await server.close();
  rmSync(profile, { recursive: true, force: true });
}
End('viewer test');

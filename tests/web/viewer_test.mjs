// The replay viewer in the page, in Debian's chromium, headless: the demo
// watched from an address, paused, sought by keys to frame 3000 and
// stepped a frame on, its strip hidden, shows Linux's --screenshot of the
// same frames (within the 2/255 the page's text edges may differ by); the
// strip is shown again, for the eye; and seeks all over the demo take at
// most 100 ms a frame. Then on a phone (390x844, touch only) the viewer's
// own controls, tapped by a finger: pause, a frame on and back, 5 seconds
// on, slower and faster, and the seek bar, each moving the viewer as its
// key does; the controls fit the width, leave the picture uncovered, and
// the game's touch controls stay down.
//
//   node viewer_test.mjs BUILD_WEB_FOLDER LINUX_GAME WORK_FOLDER DEMO_REPLAY
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { Check, End, Player, Sleep, SoundPolicy } from './checks.mjs';
import { Serve } from './serve.mjs';
import { CanvasShot as ShotOf, LaunchChromium, WatchErrors, kGameWindow } from '../support/browser.mjs';

const [folder, linuxGame, work, demo] = process.argv.slice(2);
if (!demo) {
  console.error('usage: node viewer_test.mjs BUILD_WEB_FOLDER LINUX_GAME WORK_FOLDER DEMO_REPLAY');
  process.exit(2);
}
mkdirSync(work, { recursive: true });
const compare = new URL('./compare_pictures.py', import.meta.url).pathname;
execFileSync(linuxGame, ['--headless', '--replay', demo, '--screenshot', `3000:${join(work, 'linux-3000.png')}`,
                         '--screenshot', `3001:${join(work, 'linux-3001.png')}`], { cwd: work });
// The viewer's controls on a phone, by touch alone.
async function ByTouch() {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(SoundPolicy);
  WatchErrors(page, { console: false });
  await page.setViewport({ width: 390, height: 844, deviceScaleFactor: 1, hasTouch: true, isMobile: true });
  await page.goto(`${server.url}?replay=demo.txt`);
  await Player(page).UntilFrames(60);
  const Place = () => page.evaluate(() => hbViewer.Now());
  const Tap = async (selector, share) => {
    const box = await (await page.$(selector)).boundingBox();
    const x = share === undefined ? box.x + box.width / 2 : box.x + 8 + share * (box.width - 16);
    await page.touchscreen.tap(x, box.y + box.height / 2);
    await Sleep(250);
  };
  const layout = await page.evaluate(() => {
    const rect = (e) => e.getBoundingClientRect();
    const canvas = rect(document.getElementById('canvas'));
    const controls = [...document.querySelectorAll('#viewer button, #viewer-seek')].map(rect);
    return {
      overflow: document.documentElement.scrollWidth - window.innerWidth,
      inside: controls.every((r) => r.left >= 0 && r.right <= window.innerWidth && r.bottom <= window.innerHeight),
      big: controls.every((r) => r.width >= 32 && r.height >= 28),
      below: controls.every((r) => r.top >= canvas.bottom),
      rows: new Set([...document.querySelectorAll('#viewer button')].map((b) => Math.round(rect(b).top))).size,
      touchControls: getComputedStyle(document.getElementById('touch-left')).display,
    };
  });
  console.log(JSON.stringify(layout));
  Check(layout.overflow <= 0 && layout.inside, 'on a phone the viewer\'s controls fit the screen');
  Check(layout.big, 'each control is large enough for a finger');
  Check(layout.below && layout.rows === 1, 'the buttons are one row below the picture, covering none of it');
  Check(layout.touchControls === 'none', 'the game\'s touch controls stay down while a replay is watched');

  await Tap('#viewer-play');
  const paused = await Place();
  Check(!paused.playing, `a tap on || pauses (frame ${paused.frame})`);
  await Sleep(300);
  Check((await Place()).frame === paused.frame, 'paused, the frame stays');
  await Tap('#viewer-on1');
  Check((await Place()).frame === paused.frame + 1, 'a tap on 1▶ plays one frame');
  await Tap('#viewer-back1');
  await Tap('#viewer-back1');
  Check((await Place()).frame === paused.frame - 1, 'two taps on ◀1 go two frames back');
  await Tap('#viewer-on5');
  Check((await Place()).frame === paused.frame - 1 + 300, 'a tap on +5秒 goes 300 frames on');
  await Tap('#viewer-faster');
  Check((await Place()).speed === 'x2', 'a tap on 速く doubles the speed');
  await Tap('#viewer-slower');
  await Tap('#viewer-slower');
  Check((await Place()).speed === 'x1/2', 'two taps on 遅く halve it');
  for (const share of [0.5, 0.25, 0.9]) {
    await Tap('#viewer-seek', share);
    const place = await Place();
    const wanted = Math.round(share * place.last);
    Check(Math.abs(place.frame - wanted) <= place.last / 100,
          `a tap at ${share * 100}% of the bar seeks there (frame ${place.frame}, about ${wanted})`);
  }
  await Tap('#viewer-play');
  const playing = await Place();
  await Sleep(500);
  Check(playing.playing && (await Place()).frame > playing.frame, 'a tap on ▶ plays on');
  await page.screenshot({ path: join(work, 'phone-viewer.png') });
  Check(await page.evaluate(() => window.hbExitStatus === undefined), 'the viewing by touch stays open');
  await page.close();
}

const server = await Serve(folder, { '/demo.txt': readFileSync(demo, 'utf8') });
const browser = await LaunchChromium(kGameWindow);
try {
  const page = await browser.newPage();
  await page.evaluateOnNewDocument(SoundPolicy);
  WatchErrors(page, { console: false });
  const { UntilFrames, Tap } = Player(page);
  const CanvasShot = (path) => ShotOf(page, path);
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
  await page.close();
  await ByTouch();
} finally {
  await browser.close();
  await server.close();
}
End('viewer test');

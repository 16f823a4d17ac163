// The page in Debian's chromium, headless: a scripted round of play.
//
//   node browser_test.mjs BUILD_WEB_FOLDER LINUX_GAME WORK_FOLDER
//
// Loads the page from a server on 127.0.0.1 and checks, in order: the title
// is drawn like Linux's (within 2/255) with the sound suspended until the
// first key; the key starts the sound and the game; the full-screen button
// goes in and out of full screen; a round with shots, a pause and a lost
// focus (which releases the held key) runs at 60 frames a second to the
// results, whose save reaches IndexedDB; Escape shows the ending screen; the
// session's recording passes Linux's --verify; the saves are there after a
// reload, with the bytes and modes Linux's replay of the session gives them;
// replays watched from an address; 終了 on the title's menu shows the ending
// screen, whose "play again" starts the game anew.
import { execFileSync, spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { Check, End, Player, Sleep, SoundPolicy } from './checks.mjs';
import { Serve } from './serve.mjs';
import { CanvasShot as ShotOf, LaunchChromium, WatchErrors, kGameWindow } from '../support/browser.mjs';

const [folder, linuxGame, work] = process.argv.slice(2);
if (!work) {
  console.error('usage: node browser_test.mjs BUILD_WEB_FOLDER LINUX_GAME WORK_FOLDER');
  process.exit(2);
}
mkdirSync(work, { recursive: true });
const compare = new URL('./compare_pictures.py', import.meta.url).pathname;

// Two replays to watch: a short run recorded by Linux, and the same with one
// of its checksums altered.
const replayRun = join(work, 'replay-run.txt');
writeFileSync(replayRun, 'hatakebuster-replay 1\nseed 7\n2 +z\n3 -z\n60 +z\n61 -z\nend 240\n');
const replayGood = join(work, 'replay-good.txt');
execFileSync(linuxGame, ['--headless', '--replay', replayRun, '--record', replayGood], { cwd: work });
const good = readFileSync(replayGood, 'utf8');
const bad = good.replace(/^(120 check )([0-9a-f])/m, (all, head, digit) => head + (digit === '0' ? '1' : '0'));
if (bad === good) throw new Error(`no check at frame 120 in ${replayGood}`);
const server = await Serve(folder, { '/good.txt': good, '/bad.txt': bad });
const browser = await LaunchChromium(kGameWindow);
try {
  const page = await browser.newPage();
  // Headless chromium lets any page start its sound; a desktop browser's
  // policy is played here (checks.mjs).
  await page.evaluateOnNewDocument(SoundPolicy);
  WatchErrors(page);

  const { UntilFrames, Tap } = Player(page);
  const CanvasShot = (path) => ShotOf(page, path);

  // --- The title, the sound held back ---------------------------------------
  await page.goto(server.url + '?framelog');
  await UntilFrames(60);
  Check(await page.evaluate(() => window.hbAudioState()) === 'suspended',
        'the sound is suspended before the first key');
  Check(await page.$eval('#hint', (e) => getComputedStyle(e).display !== 'none'),
        'the page asks for a click or key to start the sound');
  await CanvasShot(join(work, 'title-page.png'));
  const idle = join(work, 'idle.txt');
  writeFileSync(idle, 'hatakebuster-replay 1\nseed 1\nend 70\n');
  execFileSync(linuxGame, ['--headless', '--replay', idle, '--screenshot',
                           `60:${join(work, 'title-linux.png')}`], { cwd: work });
  // The same pixels but for a few that blends round otherwise (by 1/255
  // where measured), within the 2/255 allowed for anti-aliased edges.
  const pictures = spawnSync('/usr/bin/python3', [compare, join(work, 'title-linux.png'),
                                                  join(work, 'title-page.png'), '2']);
  console.log(String(pictures.stdout).trim());
  Check(pictures.status === 0, "the page's title is Linux's within 2/255");

  // --- The first key starts the sound and the game ---------------------------
  await Tap('z');
  await Sleep(500);
  Check(await page.evaluate(() => window.hbAudioState()) === 'running',
        'the sound runs after the first key');
  Check(await page.$eval('#hint', (e) => getComputedStyle(e).display === 'none'),
        'the sound hint is gone');
  Check(await page.evaluate(() => window.scrollY === 0 && document.activeElement.id === 'canvas'),
        'the game keeps the focus and the page does not scroll');

  // --- The full-screen button: the page fills the screen, the picture by a
  // whole multiple, the keys still the game's; a second click leaves it -----
  const FullScreen = () => page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    return { element: document.fullscreenElement ? document.fullscreenElement.tagName : null,
             width: canvas.getBoundingClientRect().width,
             height: canvas.getBoundingClientRect().height,
             focused: document.activeElement === canvas };
  });
  for (const [wanted, what] of [['HTML', 'enters'], [null, 'leaves']]) {
    await page.click('#fullscreen');
    await page.waitForFunction((tag) => (document.fullscreenElement
                                             ? document.fullscreenElement.tagName : null) === tag,
                               { timeout: 5000 }, wanted).catch(() => {});
    await Sleep(200);
    const state = await FullScreen();
    Check(state.element === wanted && state.width % 640 === 0 && state.width / 640 >= 1 &&
          state.height / 480 === state.width / 640 && state.focused,
          `the full-screen button ${what} full screen, the picture ${state.width}x${state.height}, ` +
          `the keys the game's`);
  }

  // --- A round: shots, a pause, a lost focus ---------------------------------
  const started = Date.now();
  for (let i = 0; i < 40; ++i) {  // the how-to screen, then shots
    await Tap('z');
    await Sleep(200);
  }
  await Tap(' ');  // pause
  await Sleep(1500);
  await Tap(' ');
  await Tap('ArrowDown', 300);
  for (let i = 0; i < 40; ++i) {
    await Tap('z');
    await Sleep(200);
  }
  // The cannon held upwards when the page loses the focus: the game must see
  // the key released, although the key never comes up.
  await page.keyboard.down('ArrowUp');
  await Sleep(300);
  await page.evaluate(() => window.dispatchEvent(new Event('blur')));
  await Sleep(300);
  await page.evaluate(() => window.dispatchEvent(new Event('focus')));
  await Sleep(300);

  // The round's end saves the table; the results follow.
  await page.waitForFunction(() => (window.hbSavesStored || 0) >= 1,
                             { timeout: 180000, polling: 200 });
  console.log(`the round ended after ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await Sleep(6000);  // the results come three seconds after the save
  await CanvasShot(join(work, 'results-page.png'));
  await page.keyboard.up('ArrowUp');
  await Tap(' ');  // leave the results
  await Sleep(1000);

  // --- Escape: the ending screen ---------------------------------------------
  await Tap('Escape');
  await page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 10000 });
  Check(await page.evaluate(() => window.hbExitStatus) === 0, 'the game ended with status 0');
  Check(await page.$eval('#ending', (e) => getComputedStyle(e).display === 'block'),
        'the ending screen shows after Escape');
  await page.screenshot({ path: join(work, 'ending-page.png') });

  // --- 60 game frames a second ---------------------------------------------
  // From the frame log: each picture shown, and the frames run without one
  // when the page fell behind.
  const log = Buffer.from(await page.evaluate(
      () => Array.from(Module.hbReadFile('/session/frames.txt') || []))).toString();
  writeFileSync(join(work, 'page-frames.txt'), log);
  const rows = log.trim().split('\n').slice(2).map((l) => l.split(' ').map(Number));
  // The longest stretch without a hold (the focus lost, a screenshot).
  let stretch = [];
  for (let from = 0, i = 1; i <= rows.length; ++i) {
    if (i === rows.length || rows[i][1] - rows[i - 1][1] > 250000) {
      if (i - from > stretch.length) stretch = rows.slice(from, i);
      from = i;
    }
  }
  const ticks = stretch.slice(1).reduce((n, r) => n + 1 + r[6], 0);
  const seconds = (stretch[stretch.length - 1][1] - stretch[0][1]) / 1e6;
  const gaps = stretch.slice(1).map((r, i) => (r[1] - stretch[i][1]) / 1000).sort((a, b) => a - b);
  const skipped = stretch.reduce((n, r) => n + r[6], 0);
  console.log(`game frames: ${(ticks / seconds).toFixed(2)}/s over ${seconds.toFixed(1)} s; ` +
              `pictures ${((stretch.length - 1) / seconds).toFixed(2)}/s, ${skipped} frames run ` +
              `without one; gaps median ${gaps[gaps.length >> 1].toFixed(1)} ms, p95 ` +
              `${gaps[Math.floor(gaps.length * 0.95)].toFixed(1)} ms`);
  Check(seconds > 30 && Math.abs(ticks / seconds - 60) < 0.5, 'the game runs 60 frames a second');

  // --- The session's recording, verified by Linux ---------------------------
  const recording = Buffer.from(await page.evaluate(
      () => Array.from(Module.hbReadFile(Module.hbSessionRecording) || [])));
  const recordingFile = join(work, 'page-recording.txt');
  writeFileSync(recordingFile, recording);
  const verify = spawnSync(linuxGame, ['--verify', recordingFile], { cwd: work });
  Check(recording.length > 0 && verify.status === 0,
        `Linux's --verify accepts the page's recording (status ${verify.status}` +
        `${verify.status ? ': ' + String(verify.stderr).trim() : ''})`);
  const upEvents = String(recording).split('\n').filter((l) => / [+-]up$/.test(l));
  Check(upEvents.length >= 2 && upEvents[upEvents.length - 1].endsWith('-up'),
        `the held key was released when the page lost the focus (${upEvents.slice(-2).join(', ')})`);

  // --- The saves after a reload, as Linux makes them ---------------------------
  // The same session replayed by Linux in an empty folder leaves the saved
  // files the page keeps in IndexedDB: the same names, bytes and modes.
  const linuxSaves = join(work, 'linux-saves');
  rmSync(linuxSaves, { recursive: true, force: true });
  mkdirSync(linuxSaves);
  const replayed = spawnSync(linuxGame, ['--headless', '--replay', recordingFile], { cwd: linuxSaves });
  Check(replayed.status === 0, `Linux replays the page's session (status ${replayed.status})`);
  const ReadSaves = () => page.evaluate(() => ['破壊録', 'system'].map((name) => {
    const path = Module.hbDataFolder + '/' + name;
    const bytes = Module.hbReadFile(path);
    return { name, bytes: bytes ? Array.from(bytes) : null, mode: bytes ? Module.hbFileMode(path) : null };
  }));
  const before = await ReadSaves();
  await page.reload();
  await UntilFrames(30);
  const after = await ReadSaves();
  Check(before[0].bytes !== null && before[0].bytes.length === 40, 'the round saved the high-score table');
  for (const [i, saved] of after.entries()) {
    const linuxPath = join(linuxSaves, saved.name);
    const linux = existsSync(linuxPath) ?
      { bytes: Array.from(readFileSync(linuxPath)), mode: statSync(linuxPath).mode } :
      { bytes: null, mode: null };
    Check(JSON.stringify(saved.bytes) === JSON.stringify(before[i].bytes),
          `${saved.name} survives a reload (${saved.bytes ? saved.bytes.length + ' bytes' : 'not saved'})`);
    Check(JSON.stringify(saved.bytes) === JSON.stringify(linux.bytes) && saved.mode === linux.mode,
          `${saved.name} has the bytes and mode Linux gives it ` +
          `(page ${(saved.mode || 0).toString(8)}, Linux ${(linux.mode || 0).toString(8)})`);
  }

  // --- Replays watched from an address -----------------------------------------
  for (const [name, status, title] of [['good', 0, 'リプレイ終了'], ['bad', 3, 'リプレイが一致しません']]) {
    const began = Date.now();
    await page.goto(`${server.url}?replay=${name}.txt`);
    await page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 30000 });
    const seconds = (Date.now() - began) / 1000;
    const shown = await page.$eval('#ending-title', (e) => e.textContent);
    const said = await page.$eval('#messages', (e) => e.textContent.trim());
    Check(await page.evaluate(() => window.hbExitStatus) === status && shown === title,
          `the ${name} replay ends with status ${status} and says "${shown}"` +
          (said ? ` ("${said.split('\n')[0]}")` : ''));
    if (name === 'good') Check(seconds > 3.5, `the replay plays at real speed (${seconds.toFixed(1)} s for 4 s)`);
  }

  // --- 終了 on the title's menu: the ending screen, and "play again" -------
  await page.goto(server.url);
  await UntilFrames(60);
  await Tap('ArrowDown');
  await Sleep(200);
  await Tap('ArrowDown');
  await Sleep(200);
  await Tap('z');
  await page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 10000 })
      .catch(() => {});
  Check(await page.evaluate(() => window.hbExitStatus === 0 &&
                                  getComputedStyle(document.getElementById('ending')).display === 'block' &&
                                  document.activeElement.id === 'again'),
        '終了 on the title ends the game with status 0 and shows the ending screen, ' +
        '"play again" focused');
  await page.screenshot({ path: join(work, 'ending-menu-page.png') });
  await Promise.all([page.waitForNavigation(), page.click('#again')]);
  await UntilFrames(60);
  Check(await page.evaluate(() => window.hbExitStatus === undefined &&
                                  getComputedStyle(document.getElementById('ending')).display === 'none' &&
                                  !document.getElementById('canvas').classList.contains('hidden')),
        '"play again" starts the game anew at the title');
  await CanvasShot(join(work, 'again-page.png'));
} finally {
  await browser.close();
  await server.close();
}
End('browser test');

// The page on phones and with a pad, in Debian's chromium, headless:
//
//   node phone_test.mjs PAGE_FOLDER LINUX_GAME WORK_FOLDER
//
// 1. The picture's fit over a table of viewports from 320x480 to 3840x2160,
//    with and without touch: inside the viewport, 4:3, a whole multiple of
//    640x480 where one fits, the largest that fits the room the page leaves
//    it, covered by neither the header, the footer nor the controls; the
//    canvas' own size stays 640x480.
// 2. A phone held upright (390x844) and one on its side (844x390), touch
//    emulated, each played at once in its own browser by CDP touch events:
//    the controls are up, the first touch starts the sound, a round played
//    by fingers (a thumb held on the d-pad and slid from up to down while
//    the other taps A; START pauses) reaches the results, and Linux's
//    --verify accepts the page's recording, whose replay shows the cannon
//    moved and potatoes fired. A key hides the controls, a touch brings
//    them back.
// 3. A scripted standard pad (navigator.getGamepads replaced in the page):
//    it drives the title's menu into the options and back, plays a round
//    to the results, hides the touch controls while it is used, and the
//    recording of it is accepted by --verify.
import { spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { Check, End, Sleep, SoundPolicy } from './checks.mjs';
import { Serve } from './serve.mjs';
import { LaunchChromium, WatchErrors, kGameWindow } from '../support/browser.mjs';

const [folder, game, work] = process.argv.slice(2);
if (!work) {
  console.error('usage: node phone_test.mjs PAGE_FOLDER LINUX_GAME WORK_FOLDER');
  process.exit(2);
}
mkdirSync(work, { recursive: true });
const linuxGame = resolve(game);

// A standard pad the page's script presses: hbPad.Connect(), hbPad.Set(i, down).
function ScriptedPad() {
  const buttons = Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 }));
  const pad = { id: 'Scripted pad (STANDARD GAMEPAD)', index: 0, connected: true, mapping: 'standard',
                timestamp: performance.now(), axes: [0, 0, 0, 0], buttons };
  let connected = false;
  navigator.getGamepads = () => (connected ? [pad, null, null, null] : [null, null, null, null]);
  window.hbPad = {
    Connect: () => {
      connected = true;
      const event = new Event('gamepadconnected');
      event.gamepad = pad;
      window.dispatchEvent(event);
    },
    Set: (i, down) => {
      buttons[i] = { pressed: down, touched: down, value: down ? 1 : 0 };
      pad.timestamp = performance.now();
    },
  };
}

const UntilFrames = (page, n) =>
  page.waitForFunction((n) => window.hbFrames && window.hbFrames.starts.length >= n,
                       { timeout: 30000, polling: 50 }, n);

// What is wrong with the picture's fit, if anything.
function FitProblems(page) {
  return page.evaluate(() => {
    const problems = [];
    const width = document.documentElement.clientWidth;
    const height = document.documentElement.clientHeight;
    const canvas = document.getElementById('canvas');
    const c = canvas.getBoundingClientRect();
    const picture = hbTouch.Picture();
    const size = `${c.width}x${c.height}`;
    if (c.left < 0 || c.top < 0 || c.right > width || c.bottom > height) {
      problems.push(`the picture (${c.left},${c.top})-(${c.right},${c.bottom}) leaves the viewport`);
    }
    if (c.width * 3 !== c.height * 4) problems.push(`${size} is not 4:3`);
    if (c.width >= 640 && c.width % 640 !== 0) problems.push(`${size} is no whole multiple`);
    if (canvas.width !== 640 || canvas.height !== 480) {
      problems.push(`the canvas holds ${canvas.width}x${canvas.height} pixels`);
    }
    if (c.width < 640 && !canvas.classList.contains('smooth')) problems.push('not smoothed below 1x');
    for (const selector of ['header', 'footer', '#messages', '#touch-left', '#touch-right',
                            '.touch-dpad', '.touch-face', '.touch-start']) {
      const element = document.querySelector(selector);
      const r = element.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) continue;
      if (r.left < c.right && c.left < r.right && r.top < c.bottom && c.top < r.bottom) {
        problems.push(`${selector} covers the picture`);
      }
      if (selector.startsWith('.touch') && (r.left < 0 || r.top < 0 || r.right > width ||
                                            r.bottom > height)) {
        problems.push(`${selector} leaves the viewport`);
      }
    }
    // The largest: one step up (a whole multiple, or 4x3 pixels below 1x)
    // would not fit the room, which leaves out what is around the picture.
    const room = picture.room;
    const step = c.width >= 640 ? 640 : 4;
    if (c.width + step + 6 <= room.width && (c.width + step) * 0.75 + 6 <= room.height) {
      problems.push(`${size} is not the largest in ${room.width}x${room.height}`);
    }
    const around = ['header', 'footer'].reduce((n, s) => n + document.querySelector(s).offsetHeight, 0);
    if (room.width > width || room.height > height ||
        (picture.layout !== 'beside' && room.height > height - around)) {
      problems.push(`the room ${room.width}x${room.height} takes more than the page has`);
    }
    return { problems, size, layout: picture.layout, shown: hbTouch.Shown() };
  });
}

// Fingers on the page's touch screen (CDP touch events, several at once).
async function Fingers(page) {
  const session = await page.createCDPSession();
  const down = new Map();
  const Send = (type) => session.send('Input.dispatchTouchEvent', {
    type, touchPoints: [...down].map(([id, p]) => ({ x: p.x, y: p.y, id, radiusX: 8, radiusY: 8 })),
  });
  const fingers = {
    Down: async (id, p) => {
      down.set(id, p);
      await Send('touchStart');
    },
    Move: async (id, p) => {
      down.set(id, p);
      await Send('touchMove');
    },
    // The other fingers stay where they are.
    Up: async (id) => {
      down.delete(id);
      await Send(down.size ? 'touchMove' : 'touchEnd');
    },
    Tap: async (id, p, ms = 80) => {
      await fingers.Down(id, p);
      await Sleep(ms);
      await fingers.Up(id);
    },
  };
  return fingers;
}

// The middle of an element, and the d-pad's arms.
async function Places(page) {
  return page.evaluate(() => {
    const Middle = (selector) => {
      const r = document.querySelector(selector).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2, size: r.width };
    };
    const pad = Middle('.touch-dpad');
    const arm = pad.size / 3;
    return { a: Middle('#touch-a'), b: Middle('#touch-b'), start: Middle('#touch-start'),
             canvas: Middle('#canvas'), up: { x: pad.x + 4, y: pad.y - arm }, down: { x: pad.x - 3, y: pad.y + arm },
             left: { x: pad.x - arm, y: pad.y } };
  });
}

// Linux's word on a page's recording: --verify, and what its replay did.
function Judge(name, recording) {
  const file = join(work, `${name}-recording.txt`);
  writeFileSync(file, recording);
  const verify = spawnSync(linuxGame, ['--verify', file], { cwd: work });
  const trace = join(work, `${name}-trace.txt`);
  const replay = spawnSync(linuxGame, ['--headless', '--replay', file, '--trace', trace], { cwd: work });
  const lines = replay.status === 0 ? readFileSync(trace, 'utf8').split('\n') : [];
  const play = lines.findIndex((l) => / scene ScenePlay$/.test(l));
  const during = play < 0 ? [] : lines.slice(play);
  return {
    status: verify.status,
    error: String(verify.stderr).trim(),
    events: String(recording).split('\n'),
    options: lines.some((l) => / scene SceneOptions$/.test(l)),
    rails: during.filter((l) => / play sndRail$/.test(l)).length,
    shots: during.filter((l) => / play sndFire$/.test(l)).length,
    results: lines.some((l) => / scene SceneResults$/.test(l)),
  };
}

async function Recording(page) {
  return Buffer.from(await page.evaluate(
      () => Array.from(Module.hbReadFile(Module.hbSessionRecording) || [])));
}

async function NewBrowser() {
  const browser = await LaunchChromium(kGameWindow);
  return { browser, close: () => browser.close() };
}

const server = await Serve(folder);

// --- 1. The fit over a table of viewports ----------------------------------
const viewports = [[320, 480], [360, 640], [390, 844], [844, 390], [412, 915], [640, 480],
                   [768, 1024], [1024, 768], [1280, 720], [1366, 768], [1920, 1080],
                   [2560, 1440], [1080, 1920], [3840, 2160]];
async function FitTable() {
  const { browser, close } = await NewBrowser();
  try {
    const page = await browser.newPage();
    WatchErrors(page, { name: 'fit' });
    for (const touch of [false, true]) {
      const rows = [];
      for (const [i, [width, height]] of viewports.entries()) {
        await page.setViewport({ width, height, hasTouch: touch, isMobile: touch });
        if (i === 0) {
          await page.goto(server.url);
          await UntilFrames(page, 10);
        }
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => setTimeout(done, 50))));
        const fit = await FitProblems(page);
        rows.push(`${width}x${height} ${fit.size}${touch ? ' ' + fit.layout : ''}`);
        Check(fit.problems.length === 0 && fit.shown === touch,
              `${touch ? 'touch' : 'keys'} ${width}x${height}: the picture ${fit.size}` +
              `${touch ? ', controls ' + fit.layout : ''}${fit.problems.length ? ': ' + fit.problems.join('; ') : ''}`);
      }
      writeFileSync(join(work, `fit-${touch ? 'touch' : 'keys'}.txt`), rows.join('\n') + '\n');
    }
  } finally {
    await close();
  }
}

// --- 2. A round by touch on a phone ---------------------------------------
async function PlayByTouch(width, height) {
  const name = `phone-${width}x${height}`;
  const { browser, close } = await NewBrowser();
  try {
    const page = await browser.newPage();
    WatchErrors(page, { name });
    await page.evaluateOnNewDocument(SoundPolicy);
    await page.emulate({ userAgent: (await browser.userAgent()) + ' Mobile',
                         viewport: { width, height, deviceScaleFactor: 2, hasTouch: true, isMobile: true } });
    await page.goto(server.url);
    await UntilFrames(page, 60);
    const fit = await FitProblems(page);
    Check(fit.shown && fit.problems.length === 0,
          `${name}: the controls are up, ${fit.layout} the whole picture (${fit.size})` +
          (fit.problems.length ? ': ' + fit.problems.join('; ') : ''));
    Check(await page.evaluate(() => window.hbAudioState()) === 'suspended',
          `${name}: the sound is suspended before the first touch`);
    await page.screenshot({ path: join(work, `${name}-title.png`) });

    const at = await Places(page);
    const fingers = await Fingers(page);
    await fingers.Tap(1, at.a);  // スタート
    await Sleep(500);
    Check(await page.evaluate(() => window.hbAudioState()) === 'running' &&
          await page.$eval('#hint', (e) => getComputedStyle(e).display === 'none'),
          `${name}: the first touch starts the sound and the hint goes`);
    await Sleep(6500);  // the how-to screen
    // The thumb on up, the other finger firing; the thumb slides down
    // without lifting; START pauses and goes on.
    const saves = await page.evaluate(() => window.hbSavesStored || 0);
    const began = Date.now();
    let shot = false;
    for (let round = 0; Date.now() - began < 140000; ++round) {
      await fingers.Down(0, at.up);
      for (let i = 0; i < 3; ++i) await fingers.Tap(1, at.a, 60), await Sleep(120);
      await fingers.Move(0, at.down);
      for (let i = 0; i < 3; ++i) await fingers.Tap(1, at.a, 60), await Sleep(120);
      await fingers.Up(0);
      if (round === 2) {
        await fingers.Tap(2, at.start);
        await Sleep(800);
        await fingers.Tap(2, at.start);
      }
      if (!shot) {
        await page.screenshot({ path: join(work, `${name}-play.png`) });
        shot = true;
      }
      if (await page.evaluate((n) => (window.hbSavesStored || 0) > n, saves)) break;
    }
    Check(await page.evaluate((n) => (window.hbSavesStored || 0) > n, saves),
          `${name}: the round ended and saved its table`);
    await Sleep(6000);  // the results come three seconds after the save
    await page.screenshot({ path: join(work, `${name}-results.png`) });

    // A key hides the controls; a touch brings them back.
    await page.keyboard.press('Shift');
    await Sleep(200);
    const hidden = await FitProblems(page);
    await fingers.Tap(3, at.canvas);
    await Sleep(200);
    const back = await FitProblems(page);
    Check(!hidden.shown && hidden.problems.length === 0 && back.shown && back.problems.length === 0,
          `${name}: a key hides the controls (the picture ${hidden.size}), a touch brings them back ` +
          `(${back.size})${[...hidden.problems, ...back.problems].map((p) => '; ' + p).join('')}`);

    // START leaves the results; 終了 on the title's menu ends the game,
    // which writes its recording.
    await fingers.Tap(2, at.start);
    await Sleep(1500);
    for (let i = 0; i < 2; ++i) await fingers.Tap(0, at.down), await Sleep(250);
    await fingers.Tap(1, at.a);
    await page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 10000 }).catch(() => {});
    Check(await page.evaluate(() => window.hbExitStatus) === 0, `${name}: 終了 by touch ends the game`);
    const judged = Judge(name, await Recording(page));
    Check(judged.status === 0, `${name}: Linux's --verify accepts the touch session ` +
          `(status ${judged.status}${judged.status ? ': ' + judged.error : ''})`);
    Check(judged.results && judged.rails > 0 && judged.shots > 0,
          `${name}: the replay reaches the results, the cannon moved (${judged.rails} rattles) ` +
          `and fired (${judged.shots} potatoes)`);
    // Up held while A goes down (two fingers); up let go and down pressed
    // in the same frame (the thumb slid).
    let up = false;
    let together = 0;
    for (const line of judged.events) {
      if (/ \+up$/.test(line)) up = true;
      if (/ -up$/.test(line)) up = false;
      if (up && / \+z$/.test(line)) together++;
    }
    const frames = (change) => new Set(judged.events.filter((l) => l.endsWith(' ' + change))
                                                     .map((l) => l.split(' ')[0]));
    const downs = frames('+down');
    const slid = [...frames('-up')].filter((frame) => downs.has(frame)).length;
    Check(together > 0 && slid > 0,
          `${name}: A pressed while up is held (${together} times), up to down in one frame (${slid})`);
  } finally {
    await close();
  }
}

// --- 3. A round with a pad -----------------------------------------------
async function PlayByPad() {
  const name = 'pad';
  const { browser, close } = await NewBrowser();
  try {
    const page = await browser.newPage();
    WatchErrors(page, { name });
    await page.evaluateOnNewDocument(SoundPolicy);
    await page.evaluateOnNewDocument(ScriptedPad);
    // A touch screen, so that the controls are up until the pad is used.
    await page.setViewport({ width: 1280, height: 720, hasTouch: true });
    await page.goto(server.url);
    await UntilFrames(page, 60);
    Check(await page.evaluate(() => hbTouch.Shown()), `${name}: the touch controls are up before the pad`);
    Check(await page.$eval('#pad-line', (e) => e.offsetHeight > 0 && /ゲームパッド/.test(e.textContent)),
          `${name}: the page says a pad can be used`);
    await page.evaluate(() => hbPad.Connect());
    await Sleep(300);
    const Press = async (button, ms = 80) => {
      await page.evaluate((b) => hbPad.Set(b, true), button);
      await Sleep(ms);
      await page.evaluate((b) => hbPad.Set(b, false), button);
      await Sleep(250);
    };
    const [A, B, START, UP, DOWN] = [0, 1, 9, 12, 13];
    await Press(DOWN);  // 設定
    Check(!(await page.evaluate(() => hbTouch.Shown())), `${name}: the touch controls hide while the pad is used`);
    await Press(A);
    await Sleep(1500);
    await Press(B);  // back to the title
    await Sleep(1500);
    await Press(UP);
    await Press(A);  // スタート
    await Sleep(6500);
    const saves = await page.evaluate(() => window.hbSavesStored || 0);  // the options' own
    const began = Date.now();
    for (let round = 0; Date.now() - began < 140000; ++round) {
      await page.evaluate((b) => hbPad.Set(b, true), round % 2 ? DOWN : UP);
      for (let i = 0; i < 4; ++i) await Press(A, 60);
      await page.evaluate((b) => hbPad.Set(b, false), round % 2 ? DOWN : UP);
      if (round === 3) {
        await Press(START);
        await Sleep(800);
        await Press(START);
      }
      if (await page.evaluate((n) => (window.hbSavesStored || 0) > n, saves)) break;
    }
    Check(await page.evaluate((n) => (window.hbSavesStored || 0) > n, saves),
          `${name}: the round ended and saved its table`);
    await Sleep(6000);
    await page.screenshot({ path: join(work, `${name}-results.png`) });
    await Press(START);  // leave the results
    await Sleep(1500);
    await Press(DOWN);
    await Press(DOWN);
    await Press(A);  // 終了
    await page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 10000 }).catch(() => {});
    await page.screenshot({ path: join(work, `${name}-ending.png`) });
    Check(await page.evaluate(() => window.hbExitStatus) === 0, `${name}: 終了 by the pad ends the game`);
    const judged = Judge(name, await Recording(page));
    Check(judged.status === 0, `${name}: Linux's --verify accepts the pad's session ` +
          `(status ${judged.status}${judged.status ? ': ' + judged.error : ''})`);
    Check(judged.options && judged.results && judged.rails > 0 && judged.shots > 0 &&
          judged.events.some((l) => / \+pad3$/.test(l)) && judged.events.some((l) => / \+pad4$/.test(l)),
          `${name}: the pad went into the options and back, moved the cannon (${judged.rails} rattles), ` +
          `fired (${judged.shots} potatoes) and reached the results`);
    Check(!(await page.evaluate(() => hbTouch.Shown())), `${name}: the touch controls stay hidden`);
  } finally {
    await close();
  }
}

try {
  await FitTable();
  await Promise.all([PlayByTouch(390, 844), PlayByTouch(844, 390), PlayByPad()]);
} finally {
  await server.close();
}
End('phone test');

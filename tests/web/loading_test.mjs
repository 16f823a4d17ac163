// The page's loading, install and offline play, in Debian's chromium
// (headless), served gzipped from 127.0.0.1 (ports 18300-18399) under the
// score server's Content-Security-Policy:
//
//   node loading_test.mjs BUILD_WEB_FOLDER LINUX_GAME WORK_FOLDER
//   node loading_test.mjs --measure BUILD_WEB_FOLDER [runs [plain]]
//
// Checks, in order, on a 1.5 Mbit/s link (the browser's own throttling): the
// loading bar shows the bytes loaded and grows, then gives way to the title;
// the play music is held back by the server, and a round starts and runs
// at full pace without it; once it comes the game takes it in; the service
// worker keeps every file of the build; Escape ends the game with status 0;
// the console has had no error all along. The manifest is valid (name,
// display, orientation, both icons load at their sizes). A second visit and
// one without the network reach the title within 1.5 s, and offline a round
// starts (the page's recording, replayed by Linux, shows the round); after
// a new build the page takes the new files and the old cache is gone.
//
// --measure prints the time to the title of a build on a first visit at
// 1.5 Mbit/s, and when each sound that comes later has come (any build, also
// one from before the loading bar); "plain" serves it uncompressed.
import { spawnSync } from 'node:child_process';
import { cpSync, mkdirSync, readFileSync, rmSync, statSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { Check, End, Player, Sleep } from './checks.mjs';
import { LaunchChromium, WatchErrors, kGameWindow } from '../support/browser.mjs';

const kLink = { offline: false, latency: 40, downloadThroughput: 1.5e6 / 8, uploadThroughput: 1.5e6 / 8 };
const kMusic = '/sound/tarakopasuta.ogg';
// The score server's policy for the page (src/server/web_root.cpp), so that
// the page is loaded as the server lets it.
const kPolicy = "default-src 'self'; script-src 'self' 'unsafe-inline' 'wasm-unsafe-eval'; " +
    "style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; media-src 'self' blob:; " +
    "connect-src 'self'; worker-src 'self' blob:; object-src 'none'; base-uri 'none'; " +
    "form-action 'self'; frame-ancestors 'none'";
const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.ogg': 'audio/ogg',
  '.webmanifest': 'application/manifest+json', '.txt': 'text/plain; charset=utf-8',
};

// A file server on the first free port of 18300-18399: gzip where the
// browser takes it (not for pictures), as a deployed server sends the page.
// state.folder may change between requests (a new build); state.hold, a
// promise, holds the play music back until it resolves.
async function Serve(state) {
  const packed = new Map();
  const server = createServer(async (request, response) => {
    let path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (path.endsWith('/')) path += 'index.html';
    if (path.includes('..')) return response.writeHead(400).end();
    state.requests.push(path);
    if (state.down) return request.socket.destroy();  // the network is gone
    if (path === kMusic && state.hold) await state.hold;
    let body;
    try {
      body = readFileSync(join(state.folder, path));
    } catch {
      return response.writeHead(404).end();
    }
    const headers = { 'Content-Type': types[extname(path)] || 'application/octet-stream',
                      'Cache-Control': 'no-cache', 'Content-Security-Policy': kPolicy };
    if (!state.plain && /\bgzip\b/.test(request.headers['accept-encoding'] || '') &&
        extname(path) !== '.png') {
      const key = `${state.folder}${path}:${statSync(join(state.folder, path)).mtimeMs}`;
      if (!packed.has(key)) packed.set(key, gzipSync(body, { level: 9 }));
      body = packed.get(key);
      headers['Content-Encoding'] = 'gzip';
    }
    headers['Content-Length'] = body.length;
    response.writeHead(200, headers).end(body);
  });
  for (let port = 18300; port < 18400; ++port) {
    const ok = await new Promise((resolve) => {
      server.once('error', () => resolve(false));
      server.listen(port, '127.0.0.1', () => resolve(true));
    });
    if (ok) {
      return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((done) => server.close(done)) };
    }
  }
  throw new Error('no free port in 18300-18399');
}

// Milliseconds from the navigation to the game's first frame (the title).
async function TitleTime(page) {
  await page.waitForFunction(() => window.hbFrames && window.hbFrames.starts.length >= 1,
                             { timeout: 120000, polling: 20 });
  return page.evaluate(() => window.hbFrames.starts[0]);
}

async function Visit(browser, url, link) {
  const page = await browser.newPage();
  const cdp = await page.target().createCDPSession();
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', link);
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  return { page, cdp };
}

async function Measure(folder, runs, plain) {
  const state = { folder, requests: [], plain };
  const server = await Serve(state);
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const browser = await LaunchChromium(kGameWindow);
    try {
      const { page } = await Visit(browser, server.url, kLink);
      times.push(await TitleTime(page) / 1000);
      // The sounds that come later, when each has (none in an older build).
      const later = await page.evaluate(() => typeof hbLaterSounds === 'undefined' ? [] : hbLaterSounds);
      await page.waitForFunction((n) => performance.getEntriesByType('mark')
                                     .filter((m) => /^arrived /.test(m.name)).length >= n,
                                 { timeout: 60000, polling: 100 }, later.length).catch(() => {});
      const arrived = await page.evaluate(() => performance.getEntriesByType('mark')
          .filter((m) => /^arrived /.test(m.name))
          .map((m) => `${m.name.slice(8)} after ${(m.startTime / 1000).toFixed(2)} s`));
      console.log(`first visit at 1.5 Mbit/s${plain ? ', not compressed' : ''}: the title after ` +
                  `${times[i].toFixed(2)} s${arrived.length ? '; ' + arrived.join(', ') : ''}`);
    } finally {
      await browser.close();
    }
  }
  times.sort((a, b) => a - b);
  console.log(`${folder}: title after ${times[times.length >> 1].toFixed(2)} s (median of ${runs})`);
  await server.close();
}

if (process.argv[2] === '--measure') {
  await Measure(process.argv[3], Number(process.argv[4] || 3), process.argv[5] === 'plain');
  process.exit(0);
}

const [folder, linuxArgument, work] = process.argv.slice(2);
if (!work) {
  console.error('usage: node loading_test.mjs BUILD_WEB_FOLDER LINUX_GAME WORK_FOLDER');
  process.exit(2);
}
const linuxGame = resolve(linuxArgument || '');
mkdirSync(work, { recursive: true });
// The build is served from a copy, which becomes "the next build" below.
const served = join(work, 'page');
rmSync(served, { recursive: true, force: true });
cpSync(folder, served, { recursive: true, filter: (source) => !/\/(CMakeFiles|src|tests|json_include)$/.test(source) });
let release;
const state = { folder: served, requests: [], hold: new Promise((resolve) => { release = resolve; }) };
const server = await Serve(state);
const browser = await LaunchChromium(kGameWindow);
const errors = [];
function Watch(page) {
  WatchErrors(page, { say: (line) => errors.push(line) });
}
// The game takes the music in between frames: it stops asking once it has.
const Spy = () => {
  const Wrap = () => {
    const asked = Module.hbSoundHasCome;
    if (!asked || asked.wrapped) return;
    window.hbTaken = {};
    Module.hbSoundHasCome = (path) => {
      const come = asked(path);
      if (come) window.hbTaken[path.replace(/^\/*/, '/')] = true;
      return come;
    };
    Module.hbSoundHasCome.wrapped = true;
  };
  const timer = setInterval(() => {
    if (window.Module && Module.hbSoundHasCome) {
      Wrap();
      clearInterval(timer);
    }
  }, 5);
};

try {
  // --- First visit at 1.5 Mbit/s: the bar, then the title ---------------------
  let { page, cdp } = await Visit(browser, 'about:blank', kLink);
  Watch(page);
  await page.evaluateOnNewDocument(Spy);
  await page.goto(server.url, { waitUntil: 'domcontentloaded' });
  const { Tap } = Player(page);
  const shares = [];
  let shot = false;
  for (let i = 0; i < 400; ++i) {
    const bar = await page.evaluate(() => {
      const loading = document.getElementById('loading');
      if (!loading) return null;
      return { shown: getComputedStyle(loading).display !== 'none',
               share: Number(loading.getAttribute('aria-valuenow')),
               text: document.getElementById('loading-text').textContent,
               frames: window.hbFrames ? window.hbFrames.starts.length : 0 };
    });
    if (!bar || !bar.shown || bar.frames) break;
    shares.push(bar.share);
    if (!shot && bar.share >= 30) {
      await page.screenshot({ path: join(work, 'loading-bar.png') });
      shot = true;
      console.log(`the bar at ${bar.share}%: "${bar.text}"`);
    }
    await Sleep(100);
  }
  Check(shot && shares.some((s) => s > 0 && s < 100) &&
        shares.every((s, i) => i === 0 || s >= shares[i - 1]),
        `the loading bar shows the bytes loaded and grows (${shares.length} looks, up to ${Math.max(...shares)}%)`);
  const firstTitle = await TitleTime(page);
  Check(await page.$eval('#loading', (e) => getComputedStyle(e).display === 'none'),
        `the title follows, the bar gone (${(firstTitle / 1000).toFixed(2)} s at 1.5 Mbit/s)`);
  await page.screenshot({ path: join(work, 'title-after-bar.png') });

  // --- The title's music comes next; a round without the play music --------
  await page.waitForFunction(() => window.hbTaken['/sound/tomato.ogg'], { timeout: 60000, polling: 100 });
  const titleMusic = await page.evaluate(() => performance.getEntriesByName('arrived sound/tomato.ogg')[0].startTime);
  Check(true, `the title's music comes ${((titleMusic - firstTitle) / 1000).toFixed(2)} s after the title`);
  await Sleep(1000);
  for (let i = 0; i < 6; ++i) {  // the title's menu, the how-to screen, the round
    await Tap('z');
    await Sleep(300);
  }
  const before = await page.evaluate(() => window.hbFrames.starts.length);
  await Sleep(2000);
  const during = await page.evaluate(() => window.hbFrames.starts.length) - before;
  Check(!(await page.evaluate(() => window.hbTaken['/sound/tarakopasuta.ogg'])) && during > 100,
        `a round runs while the play music has not come (${during} frames in 2 s)`);
  await page.screenshot({ path: join(work, 'round-without-music.png') });
  release();
  await page.waitForFunction(() => window.hbTaken['/sound/tarakopasuta.ogg'], { timeout: 60000, polling: 100 });
  const after = await page.evaluate(() => window.hbFrames.starts.length);
  await Sleep(1000);
  Check(await page.evaluate(() => window.hbFrames.starts.length) - after > 50,
        'the game takes the play music in once it has come, and plays on');

  // --- The service worker keeps every file -----------------------------------
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, { timeout: 60000 });
  const kept = await page.evaluate(async () => {
    const cache = await caches.open(hbBuild.cache);
    const missing = [];
    for (const name of hbBuild.files) if (!(await cache.match(name))) missing.push(name);
    return { missing, caches: await caches.keys(), persisted: window.hbPersisted };
  });
  Check(kept.missing.length === 0 && kept.caches.length === 1,
        `the service worker keeps the build's files in ${kept.caches.join(', ')}` +
        (kept.missing.length ? ` (missing ${kept.missing.join(', ')})` : ''));
  Check(kept.persisted !== undefined, `persistent storage was asked for (granted: ${kept.persisted})`);

  // --- Escape: the end, with nothing in the console ------------------------------
  await Tap('Escape');
  await page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 10000 });
  await Sleep(500);
  Check(await page.evaluate(() => window.hbExitStatus) === 0, 'Escape ends the game with status 0');
  Check(errors.length === 0, `no error in the console through the session and its exit` +
        (errors.length ? `: ${errors.join(' | ')}` : ''));

  // --- The manifest ------------------------------------------------------------
  const manifest = await cdp.send('Page.getAppManifest');
  const data = JSON.parse(manifest.data || '{}');
  const icons = await page.evaluate(async (icons) => Promise.all(icons.map((icon) => new Promise((resolve) => {
    const image = new Image();
    image.onload = () => resolve(`${image.naturalWidth}x${image.naturalHeight}` === icon.sizes);
    image.onerror = () => resolve(false);
    image.src = icon.src;
  }))), data.icons || []);
  Check(manifest.errors.length === 0 && data.name === 'ハタケバスター' && data.short_name &&
        ['fullscreen', 'standalone'].includes(data.display) && data.orientation === 'landscape' &&
        (data.icons || []).map((i) => i.sizes).join() === '192x192,512x512' && icons.every(Boolean),
        `the manifest is valid: ${data.name}, ${data.display}, ${data.orientation}, icons ` +
        `${(data.icons || []).map((i) => i.sizes).join(' ')} load at their sizes` +
        (manifest.errors.length ? ` (${JSON.stringify(manifest.errors)})` : ''));
  const installable = await cdp.send('Page.getInstallabilityErrors').catch(() => null);
  if (installable) {
    Check(installable.installabilityErrors.length === 0,
          `chromium finds the page installable${installable.installabilityErrors.length
              ? ': ' + installable.installabilityErrors.map((e) => e.errorId).join(', ') : ''}`);
  }
  await page.close();

  // --- A second visit, at 1.5 Mbit/s ----------------------------------------------
  ({ page, cdp } = await Visit(browser, server.url, kLink));
  Watch(page);
  const second = await TitleTime(page);
  Check(second <= 1500, `a second visit reaches the title after ${(second / 1000).toFixed(2)} s`);
  await page.close();

  // --- Offline: the title, and a round ---------------------------------------------
  ({ page, cdp } = await Visit(browser, 'about:blank', kLink));
  Watch(page);
  await page.evaluateOnNewDocument(Spy);
  // The page's network and the service worker's: the server answers nothing.
  await page.setOfflineMode(true);
  state.down = true;
  state.requests.length = 0;
  await page.goto(server.url, { waitUntil: 'domcontentloaded' });
  const offline = await TitleTime(page);
  Check(offline <= 1500, `offline the page reaches the title after ${(offline / 1000).toFixed(2)} s ` +
        `(the service worker asked the network for ${state.requests.join(', ') || 'nothing'})`);
  const player = Player(page);
  await Sleep(1000);
  for (let i = 0; i < 6; ++i) {
    await player.Tap('z');
    await Sleep(300);
  }
  await Sleep(2000);
  Check(await page.evaluate(() => window.hbTaken['/sound/tomato.ogg'] &&
                                  window.hbTaken['/sound/tarakopasuta.ogg']),
        'offline the music comes from the cache');
  await player.Tap('Escape');
  await page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 10000 });
  const recording = join(work, 'offline-recording.txt');
  writeFileSync(recording, Buffer.from(await page.evaluate(
      () => Array.from(Module.hbReadFile(Module.hbSessionRecording) || []))));
  const trace = join(work, 'offline-trace.txt');
  const replayed = spawnSync(linuxGame, ['--headless', '--replay', recording, '--trace', trace], { cwd: work });
  const scenes = replayed.status === 0 ? readFileSync(trace, 'utf8') : '';
  Check(/ScenePlay/.test(scenes), `offline a round starts (Linux's replay of the session: status ` +
        `${replayed.status}, ${scenes.split('\n').filter((l) => /scene/.test(l)).length} scene changes)`);
  Check(errors.length === 0, `no error in the console on the later visits` +
        (errors.length ? `: ${errors.join(' | ')}` : ''));
  await page.setOfflineMode(false);
  state.down = false;
  await page.close();

  // --- A new build ---------------------------------------------------------------
  // Another file's bytes, and so another cache name in build.js, as
  // scripts/web.sh writes it.
  writeFileSync(join(served, 'online_page.js'),
                readFileSync(join(served, 'online_page.js'), 'utf8') + '\nwindow.hbNextBuild = true;\n');
  const buildJs = readFileSync(join(served, 'build.js'), 'utf8');
  const oldCache = /"cache": "([^"]+)"/.exec(buildJs)[1];
  writeFileSync(join(served, 'build.js'), buildJs.replace(oldCache, oldCache + 'n'));
  let taken = false;
  let visits = 0;
  for (; visits < 3 && !taken; ++visits) {
    page = await browser.newPage();
    Watch(page);
    await page.goto(server.url);
    await TitleTime(page);
    await page.waitForFunction((name) => navigator.serviceWorker.controller &&
                                         navigator.serviceWorker.controller.scriptURL.includes(name),
                               { timeout: 30000 }, encodeURIComponent(oldCache + 'n')).catch(() => {});
    taken = await page.evaluate(() => window.hbNextBuild === true);
    const caches = await page.evaluate(() => caches.keys());
    if (taken) {
      Check(caches.length === 1 && caches[0] === oldCache + 'n',
            `the new build's cache replaces the old one (${caches.join(', ')})`);
    }
    await page.close();
  }
  Check(taken, `the page takes the new build's files (on visit ${visits} after it)`);
  Check(errors.length === 0, 'no error in the console after the new build' +
        (errors.length ? `: ${errors.join(' | ')}` : ''));
} finally {
  await browser.close();
  await server.close();
}
End('loading test');

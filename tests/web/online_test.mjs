// The page playing online, in Debian's chromium (headless), served by a real
// hatakebuster-server (--web-root) from the same address:
//
//   node online_test.mjs SERVER_URL DATABASE WORK_FOLDER
//
// Checks, in order: the page from the score server offers the online form;
// the form starts an online session, which registers the name and keeps its
// token in IndexedDB with mode 0600; a round played in real time is sent at
// its end and comes out verified on the server, with the page's score, and
// the results screen shows the verdict (a screenshot is kept); after a
// reload the token is used again (no second registration, one player on the
// server); Escape ends the game with status 0 and nothing said; the form's
// race choice races the leader's run on its seed, and the round shows the
// race's line (a screenshot is kept); a server that
// cannot be reached leaves the game playing offline with one line on the
// page; http:// to another machine is refused; a page without ?online and
// served by a plain file server shows no form.
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { createServer } from 'node:net';
import { join } from 'node:path';
import { Check, End, Player, Sleep } from './checks.mjs';
import { Serve } from './serve.mjs';
import { CanvasShot, LaunchChromium, WatchErrors, kGameWindow } from '../support/browser.mjs';

const [url, database, work, webFolder] = process.argv.slice(2);
if (!webFolder) {
  console.error('usage: node online_test.mjs SERVER_URL DATABASE WORK_FOLDER BUILD_WEB_FOLDER');
  process.exit(2);
}
mkdirSync(work, { recursive: true });
const name = '畑の守り手';

async function Api(path) {
  const answer = await fetch(url + path);
  return answer.json();
}
// The number of rows of a table of the server's SQLite file.
function Rows(table) {
  return Number(execFileSync('/usr/bin/python3', ['-c',
    'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(' +
    '"SELECT count(*) FROM " + sys.argv[2]).fetchone()[0])', database, table]).toString());
}
// A port of 127.0.0.1 on which nothing listens.
async function ClosedPort() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const port = probe.address().port;
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

const browser = await LaunchChromium(kGameWindow);
const plain = await Serve(webFolder);
try {
  const page = await browser.newPage();
  WatchErrors(page, { console: false });
  const { UntilFrames, Tap } = Player(page);
  const Said = () => page.$eval('#messages', (e) => e.textContent.trim());
  const Online = () => page.evaluate(() => {
    const o = Module.hbOnline;
    return { start: o.start, ticket: o.ticket, registrations: o.registrations,
             status: o.status, lastRun: o.lastRun };
  });
  const Token = () => page.evaluate(() => {
    const path = Module.hbDataFolder + '/online-token';
    const bytes = Module.hbReadFile(path);
    return { text: bytes ? new TextDecoder().decode(bytes) : null, mode: Module.hbFileMode(path) };
  });

  // --- A plain file server: no form ----------------------------------------------
  await page.goto(plain.url);
  await UntilFrames(30);
  await Sleep(500);
  Check(await page.$('#online-form') === null, 'a page from a plain file server offers no online form');

  // --- The score server's page: the form starts an online session ---------------
  await page.goto(url + '/web/');
  await page.waitForSelector('#online-form', { timeout: 10000 });
  Check(true, 'the page from the score server offers the online form');
  await page.click('#online-name');
  await page.keyboard.type(name);
  Check(await page.$eval('#online-name', (e) => e.value) === name,
        'the name is typed into the form, not played');
  await Promise.all([page.waitForNavigation(), page.click('#online-go')]);
  const address = new URL(page.url());
  Check(address.searchParams.get('online') === url && address.searchParams.get('name') === name,
        `the form plays for the page's own server (${address.search})`);
  await UntilFrames(30);
  let online = await Online();
  Check(online.start.done && online.start.error === '' && online.ticket !== '' &&
        online.registrations === 1,
        `the page registered once and took a ticket (${JSON.stringify(online.start)})`);
  Check(await Said() === '', 'nothing is said on the page');
  await page.waitForFunction(() => document.getElementById('online-state').textContent === 'オンライン',
                             { timeout: 5000 }).catch(() => {});
  Check(await page.$eval('#online-state', (e) => e.textContent) === 'オンライン',
        'the header says the page plays online');
  await page.waitForFunction(() => (window.hbSavesStored || 0) >= 1, { timeout: 10000 });
  const token = await Token();
  Check(token.text !== null && new RegExp(`^${url} ${name} [0-9a-f]{64}\n$`).test(token.text),
        `the token file holds the address, the name and the token (${JSON.stringify(token.text)})`);
  Check(token.mode === 0o100600, `the token file has mode 600 (${(token.mode || 0).toString(8)})`);

  // --- A round in real time ---------------------------------------------------------
  const started = Date.now();
  for (let i = 0; i < 30; ++i) {  // the title, the how-to screen, then shots
    await Tap('z');
    await Sleep(250);
  }
  await Tap('ArrowDown', 300);
  for (let i = 0; i < 30; ++i) {
    await Tap('z');
    await Sleep(250);
  }
  await page.waitForFunction(() => Module.hbOnline.lastRun !== null, { timeout: 200000, polling: 200 });
  console.log(`the round ended after ${((Date.now() - started) / 1000).toFixed(1)} s`);
  await page.waitForFunction(() => Module.hbOnline.status.kind >= 2, { timeout: 40000, polling: 100 });
  online = await Online();
  const run = online.lastRun;
  Check(online.status.kind === 2 && online.status.rank === 1,
        `the page learnt its run's verdict: verified, rank 1 (${JSON.stringify(online.status)})`);
  const verdict = await Api(`/api/v1/runs/${run.id}`);
  Check(verdict.state === 'verified' && verdict.score === run.score && run.round === 1,
        `the server verified round 1 at the page's score ${run.score} (${JSON.stringify(verdict)})`);
  const table = await Api('/api/v1/scores?limit=10');
  const rows = table.scores || [];
  Check(rows.length === 1 && rows[0].name === name && rows[0].score === run.score,
        `the table lists the page's run (${JSON.stringify(rows)})`);
  // After the verdict, the player's best and the table's top: both this run's.
  await page.waitForFunction(() => Module.hbOnline.status.top >= 0, { timeout: 20000, polling: 100 })
    .catch(() => {});
  online = await Online();
  Check(online.status.best === run.score && online.status.top === run.score,
        `the page learnt the player's best and the table's top (${JSON.stringify(online.status)})`);
  // The results come three seconds after the round's end.
  await Sleep(4000);
  // A figure, not a check: the frames around the sending of the run.
  const near = await page.evaluate(() => {
    const at = Module.hbOnline.lastRun.at;
    const frames = window.hbFrames;
    const picked = [];
    frames.starts.forEach((t, i) => {
      if (t > at - 1000 && t < at + 3000) picked.push({ start: t - at, work: frames.work[i] || 0 });
    });
    return picked;
  });
  const gaps = near.slice(1).map((f, i) => f.start - near[i].start).sort((a, b) => a - b);
  const longest = near.reduce((a, b) => (b.work > a.work ? b : a));
  const sending = near.filter((f) => f.start <= 0).pop();
  console.log(`frames from 1 s before the run was sent to 3 s after: ${near.length}; gaps ` +
              `median ${gaps[gaps.length >> 1].toFixed(1)} ms, longest ` +
              `${gaps[gaps.length - 1].toFixed(1)} ms; the sending frame's work ` +
              `${sending.work.toFixed(2)} ms, of which ${run.ms.toFixed(2)} ms to hand the run ` +
              `over; the longest work ${longest.work.toFixed(2)} ms, ` +
              `${longest.start.toFixed(0)} ms from the sending`);
  const shot = join(work, 'online-results.png');
  await CanvasShot(page, shot);
  // The online panel at the bottom left of the results screen: its lilac
  // ground with dark text on it.
  const [lilac, dark] = execFileSync('/usr/bin/python3', ['-c',
    'import sys; from PIL import Image; p = list(Image.open(sys.argv[1]).convert("RGB")' +
    '.crop((16, 318, 220, 462)).getdata()); ' +
    'print(sum(abs(r - 230) + abs(g - 184) + abs(b - 230) < 12 for r, g, b in p), ' +
    'sum(max(c) < 100 for c in p))', shot]).toString().trim().split(' ').map(Number);
  Check(lilac > 15000 && dark > 1000,
        `the results screen shows the online panel (${lilac} lilac, ${dark} dark pixels; ${shot})`);

  // --- A reload: the token kept is used -----------------------------------------
  await page.reload();
  await UntilFrames(30);
  await page.waitForFunction(() => Module.hbOnline.start.done, { timeout: 20000 });
  online = await Online();
  Check(online.start.error === '' && online.ticket !== '' && online.registrations === 0,
        `after a reload the kept token takes a ticket, with no registration (${JSON.stringify(online.start)})`);
  Check(Rows('players') === 1 && Rows('tickets') === 2,
        `the server has one player and two tickets (${Rows('players')}, ${Rows('tickets')})`);
  await Tap('Escape');
  await page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 10000 });
  Check(await page.evaluate(() => window.hbExitStatus) === 0 && await Said() === '',
        `Escape ends the online game with status 0, nothing said ("${await Said()}")`);

  // --- A race: the form's choice races the table's first run, on its seed ----------
  await page.goto(url + '/web/');
  await page.waitForSelector('#online-race', { timeout: 10000 });
  await page.select('#online-race', 'leader');
  await Promise.all([page.waitForNavigation(), page.click('#online-go')]);
  Check(new URL(page.url()).searchParams.get('race') === 'leader',
        `the form's race choice goes into the address (${page.url()})`);
  await page.waitForFunction(() => Module.hbOnline.start.done, { timeout: 20000 });
  online = await page.evaluate(() => ({ start: Module.hbOnline.start, race: Module.hbOnline.race }));
  const leader = (await Api('/api/v1/scores?limit=1')).scores[0];
  const leaderSeed = (await (await fetch(`${url}/api/v1/runs/${leader.run}/replay`)).text())
    .match(/^seed (\d+)$/m)[1];
  Check(online.start.error === '' && online.race !== null && online.race.run === leader.run &&
        online.race.rank === 1 && online.race.score === leader.score &&
        String(online.start.seed) === leaderSeed,
        `the page races the leader's run on its seed (${JSON.stringify(online)})`);
  const header = await page.$eval('#mode', (e) => e.textContent);
  Check(header.includes('1位と競争'), `the header names the race ("${header}")`);
  const raceStarted = Date.now();
  for (let i = 0; i < 30; ++i) {  // the title, the how-to screen, then into the round
    await Tap('z');
    await Sleep(250);
  }
  await Sleep(Math.max(0, 12000 - (Date.now() - raceStarted)));
  const raceShot = join(work, 'online-race.png');
  await CanvasShot(page, raceShot);
  // The race's panel at the top right of the round: its lilac ground with
  // the dark line on it.
  const [raceLilac, raceDark] = execFileSync('/usr/bin/python3', ['-c',
    'import sys; from PIL import Image; p = list(Image.open(sys.argv[1]).convert("RGB")' +
    '.crop((418, 18, 622, 42)).getdata()); ' +
    'print(sum(abs(r - 230) + abs(g - 184) + abs(b - 230) < 12 for r, g, b in p), ' +
    'sum(max(c) < 100 for c in p))', raceShot]).toString().trim().split(' ').map(Number);
  Check(raceLilac > 2000 && raceDark > 100,
        `the round shows the race's line (${raceLilac} lilac, ${raceDark} dark pixels; ${raceShot})`);
  await Tap('Escape');
  await page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 10000 });

  // --- A server that cannot be reached: offline, in one line ----------------------
  const closed = `http://127.0.0.1:${await ClosedPort()}`;
  await page.goto(`${url}/web/?online=${encodeURIComponent(closed)}&name=nobody`);
  await UntilFrames(60, 40000);
  const said = await Said();
  Check(said.split('\n').length === 1 && /playing offline$/.test(said) &&
        await page.$eval('#online-state', (e) => e.textContent) === 'オフライン',
        `an unreachable server: the game plays offline and says so in one line ("${said}")`);
  Check(await Token().then((t) => t.text === null || !t.text.includes('nobody')),
        'no token is kept for a server that cannot be reached');

  // --- http:// to another machine is refused ---------------------------------------
  await page.goto(`${url}/web/?online=${encodeURIComponent('http://example.com')}&name=x`);
  await page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 20000 });
  const refused = await Said();
  Check(await page.evaluate(() => window.hbExitStatus) === 2 && /in the clear/.test(refused),
        `http:// to another machine is refused ("${refused}")`);
} finally {
  await browser.close();
  await plain.close();
}
End('online test');

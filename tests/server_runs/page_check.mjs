// Opens the score server's page in Debian's chromium, with JavaScript off as
// a reader without it would, checks what it shows, and saves a screenshot.
//
//   node page_check.mjs URL EXPECTED_JSON SCREENSHOT_DIR
import fs from 'node:fs';
import path from 'node:path';
import { LaunchChromium } from '../support/browser.mjs';

const [url, expectedFile, shots] = process.argv.slice(2);
const { rows: expected, rejected } = JSON.parse(fs.readFileSync(expectedFile, 'utf8'));
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

const browser = await LaunchChromium({ args: ['--lang=ja'], prefix: 'hb-chromium-' });
try {
  const page = await browser.newPage();
  await page.setJavaScriptEnabled(false);
  await page.setViewport({ width: 1000, height: 600 });
  const response = await page.goto(url, { waitUntil: 'load' });
  check(response.status() === 200, `status ${response.status()}`);
  const rows = await page.$$eval('#scores tbody tr', trs => trs.map(tr => ({
    cells: [...tr.querySelectorAll('td')].map(td => td.textContent),
    nameElements: tr.querySelector('td.name a').children.length,
    download: tr.querySelector('a.download')?.getAttribute('href'),
    watch: tr.querySelector('a.watch')?.getAttribute('href'),
    badge: tr.querySelector('.badge')?.textContent,
  })));
  check(rows.length === expected.length, `${rows.length} rows, not ${expected.length}`);
  expected.forEach((want, i) => {
    const row = rows[i];
    if (!row) return;
    check(row.cells[0] === String(i + 1), `row ${i}: rank ${row.cells[0]}`);
    check(row.cells[1] === want.name, `row ${i}: name ${JSON.stringify(row.cells[1])}, not ${JSON.stringify(want.name)}`);
    check(row.nameElements === 0, `row ${i}: the name made ${row.nameElements} elements`);
    check(row.cells[2] === String(want.score), `row ${i}: score ${row.cells[2]}, not ${want.score}`);
    check(row.badge === 'verified', `row ${i}: badge ${row.badge}`);
    check(/^\/api\/v1\/runs\/\d+\/replay$/.test(row.download ?? ''), `row ${i}: download ${row.download}`);
    check(/^\/web\/\?replay=\/api\/v1\/runs\/\d+\/replay$/.test(row.watch ?? ''), `row ${i}: watch ${row.watch}`);
  });
  const note = await page.$eval('#verified-note', p => p.textContent);
  check(note.includes('verified: the server replayed these inputs and they give this score'), `note: ${note}`);
  check((await page.evaluate(() => document.querySelectorAll('script, b').length)) === 0,
        'the page holds a script or b element');
  await page.screenshot({ path: path.join(shots, 'table.png') });

  // The download link gives the replay; the watch link opens the browser build.
  const replay = await (await fetch(new URL(rows[0].download, url).href)).text();
  check(replay.startsWith('hatakebuster-replay 3\nrules 1\n'), `replay: ${replay.slice(0, 40)}`);
  const watch = await page.goto(new URL(rows[0].watch, url).href);
  check(watch.status() === 200, `watch link: status ${watch.status()}`);

  // A player's page from their name, a run's own page from its score.
  await page.goto(url);
  await page.click('#scores tbody tr td.name a');
  await page.waitForSelector('h1.name');
  check((await page.$eval('h1.name', h => h.textContent)) === expected[0].name, 'player page: name');
  check(/^\/players\/\d+$/.test(new URL(page.url()).pathname), `player page: ${page.url()}`);
  await page.goto(url);
  await page.click('#scores tbody tr td.score a');
  await page.waitForSelector('#state');
  check((await page.$eval('#state', s => s.textContent)) === 'verified', 'run page: state');
  check((await page.$eval('dd.name', d => d.textContent)) === expected[0].name, 'run page: name');
  await page.screenshot({ path: path.join(shots, 'run.png') });
  // A rejected run's page shows its reason.
  await page.goto(new URL(`/runs/${rejected}`, url).href);
  check((await page.$eval('#state', s => s.textContent)) === 'rejected', 'rejected run: state');
  check((await page.$eval('#reason', s => s.textContent)).startsWith('score:'), 'rejected run: reason');
} finally {
  await browser.close();
}
if (failures.length) {
  console.log(failures.map(f => `FAIL: ${f}`).join('\n'));
  process.exit(1);
}
console.log(`page_check: ${expected.length} rows as expected`);

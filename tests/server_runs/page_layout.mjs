// The score server's pages as a phone (390x844) and a desktop (1280x800)
// show them, with JavaScript off: no page is wider than the screen, the
// table's headers are aligned as their columns, names are text, the table's
// links walk through all of it (forward to the end, back to the top) with
// every rank once, a player's page shows their best and its rank, a run's
// page and the watch page who played and what. Screenshots of each page at
// each width. A player's daily days with their ranks; today's daily page
// walked back through every past day once. With JavaScript, at both
// widths: the page's sound hint covers none of the header's online form,
// and the watch page's header takes at most two rows.
//
//   node page_layout.mjs URL EXPECTED_JSON SCREENSHOT_DIR
// EXPECTED_JSON: {"total": N, "player": ID, "playerName": NAME, "run": ID,
//                 "best": SCORE, "bestRank": R}
import fs from 'node:fs';
import path from 'node:path';
import { LaunchChromium } from '../support/browser.mjs';

const [base, expectedFile, shots] = process.argv.slice(2);
const want = JSON.parse(fs.readFileSync(expectedFile, 'utf8'));
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };
const at = p => new URL(p, base).href;

const browser = await LaunchChromium({ args: ['--lang=ja', '--hide-scrollbars'], prefix: 'hb-chromium-' });

// What every page must be at every width.
async function looked(page, name, width) {
  const layout = await page.evaluate(() => {
    const widest = [...document.querySelectorAll('body *')]
      .map(e => e.getBoundingClientRect().right).reduce((a, b) => Math.max(a, b), 0);
    // Each header cell aligned as the cells below it.
    const misaligned = [];
    for (const table of document.querySelectorAll('table')) {
      const heads = [...table.querySelectorAll('thead th')];
      const first = table.querySelector('tbody tr');
      if (!first) continue;
      [...first.children].forEach((td, i) => {
        const th = heads[i];
        if (!th || getComputedStyle(td).display === 'none') return;
        const a = getComputedStyle(th).textAlign, b = getComputedStyle(td).textAlign;
        if (a !== b) misaligned.push(`${table.id} column ${i}: ${a} over ${b}`);
      });
    }
    return {
      scroll: document.documentElement.scrollWidth, inner: window.innerWidth, widest,
      misaligned, markup: document.querySelectorAll('script, b, i').length,
    };
  });
  check(layout.scroll <= layout.inner && layout.widest <= layout.inner + 0.5,
        `${name} at ${width}: ${layout.scroll} px wide (widest element to ${layout.widest}) on ${layout.inner}`);
  check(layout.misaligned.length === 0, `${name} at ${width}: ${layout.misaligned.join('; ')}`);
  check(layout.markup === 0, `${name} at ${width}: a name made an element`);
  await page.screenshot({ path: path.join(shots, `${name}-${width}.png`), fullPage: false });
}

try {
  const page = await browser.newPage();
  await page.setJavaScriptEnabled(false);
  for (const [width, height] of [[390, 844], [1280, 800]]) {
    await page.setViewport({ width, height });
    const go = async p => {
      const r = await page.goto(at(p), { waitUntil: 'load' });
      check(r.status() === 200, `${p}: status ${r.status()}`);
    };
    await go('/');
    await looked(page, 'table', width);
    const ranks = async () => page.$$eval('#scores tbody tr td:first-child', tds => tds.map(td => Number(td.textContent)));
    // Forward by "next" to the end, then back by "previous" to the top.
    const seen = [];
    for (let pages = 0; ; ++pages) {
      seen.push(...await ranks());
      const next = await page.$('nav.pages a.next');
      if (!next || pages > 1000) break;
      await go(await next.evaluate(a => a.getAttribute('href')));
    }
    check(seen.length === want.total && seen.every((r, i) => r === i + 1),
          `${width}: forward through the table saw ${seen.length} ranks, not 1 to ${want.total} in order`);
    await looked(page, 'table-last', width);
    const back = [];
    for (let pages = 0; ; ++pages) {
      back.unshift(...await ranks());
      const previous = await page.$('nav.pages a.prev');
      if (!previous || pages > 1000) break;
      await go(await previous.evaluate(a => a.getAttribute('href')));
    }
    check(back.length === want.total && back.every((r, i) => r === i + 1),
          `${width}: back through the table saw ${back.length} ranks, not 1 to ${want.total}`);
    check(await page.$('a.play') !== null, `${width}: no link to play in the browser`);

    await go(`/players/${want.player}`);
    await looked(page, 'player', width);
    check((await page.$eval('h1.name', h => h.textContent)) === want.playerName, `${width}: player's name`);
    check((await page.$eval('#best a', a => a.textContent)) === String(want.best), `${width}: player's best`);
    check((await page.$eval('#rank', d => d.textContent)).startsWith(`${want.bestRank} of `), `${width}: best's rank`);
    const verdicts = await page.$$eval('#runs tbody .badge', b => b.map(e => e.textContent));
    check(verdicts.length > 0 && verdicts.every(v => ['verified', 'rejected', 'pending'].includes(v)),
          `${width}: verdicts ${verdicts}`);
    const dailyRows = await page.$$eval('#daily tbody tr td:nth-child(2)', tds => tds.map(td => td.textContent));
    check(dailyRows.length === Math.min(14, want.dailyDays) && dailyRows.every(r => /^[0-9,]+位$/.test(r)),
          `${width}: the player's daily days: ${dailyRows}`);
    check((await page.$eval('#daily-days', d => d.textContent)) === `${want.dailyDays} 日`,
          `${width}: the player's count of daily days`);
    // "around it": the table about the best run, the run marked.
    await go(await page.$eval('#rank a', a => a.getAttribute('href')));
    await looked(page, 'around', width);
    check((await page.$eval('tr.here td:first-child', td => td.textContent)) === String(want.bestRank),
          `${width}: the table around the best run marks rank ${want.bestRank}`);

    // Today's daily page, back through the past days to the first.
    await go('/daily');
    const days = [];
    for (let pages = 0; ; ++pages) {
      days.push(...await page.$$eval('#past tbody tr td:first-child', tds => tds.map(td => td.textContent)));
      if (pages === 1) await looked(page, 'daily-older', width);
      const older = await page.$('#past-pages a.older');
      if (!older || pages > 100) break;
      await go(await older.evaluate(a => a.getAttribute('href')));
    }
    check(days.length === 20 && new Set(days).size === 20 && days.every((d, i) => i === 0 || d < days[i - 1]),
          `${width}: the past days walked back: ${days}`);
    check(await page.$('#past-pages a.newer') !== null, `${width}: no way back to the latest days`);

    await go(`/runs/${want.run}`);
    await looked(page, 'run', width);
    check((await page.$eval('dd.name', d => d.textContent)) === want.runName, `${width}: run's player`);
    for (const id of ['#score', '#combo', '#hit-rate', '#date'])
      check(await page.$(id) !== null, `${width}: the run's page has no ${id}`);

    // Its watch page (the browser build's, with its script) names who
    // played and what they scored.
    const watch = await page.$eval('a.watch', a => a.getAttribute('href'));
    await page.setJavaScriptEnabled(true);
    await page.goto(at(watch), { waitUntil: 'load' });
    const who = await page.waitForSelector('#replay-run', { timeout: 10000 }).catch(() => null);
    check(who !== null, `${width}: the watch page does not say whose run it plays`);
    if (who) {
      check((await who.evaluate(a => a.textContent)) === want.runName, `${width}: watch page: player`);
      const figures = await page.$eval('#replay-figures', s => s.textContent);
      check(figures.startsWith(`${want.best}点`), `${width}: watch page: ${figures}`);
      const rows = await page.$eval('header', (header) => {
        const tops = [];
        const range = document.createRange();
        range.selectNodeContents(header);
        for (const r of range.getClientRects()) {
          if (r.width > 0 && !tops.some(t => Math.abs(t - r.top) < 12)) tops.push(r.top);
        }
        const box = header.getBoundingClientRect();
        return box.left >= 0 && box.right <= window.innerWidth ? tops.length : 'overflowing';
      });
      check(rows <= 2, `${width}: the watch page's header takes ${rows} rows`);
      await page.screenshot({ path: path.join(shots, `watch-${width}.png`) });
    }
    // The page with its online form: the sound's hint below all of it.
    await page.goto(at('/web/'), { waitUntil: 'load' });
    const form = await page.waitForSelector('#online-daily', { timeout: 10000 }).catch(() => null);
    check(form !== null, `${width}: the page offers no online form`);
    const covered = await page.evaluate(() => {
      const hint = document.getElementById('hint').getBoundingClientRect();
      return [...document.querySelectorAll('header button, header input')].filter((e) => {
        const r = e.getBoundingClientRect();
        return r.left < hint.right && hint.left < r.right && r.top < hint.bottom && hint.top < r.bottom;
      }).map(e => e.id || e.textContent);
    });
    check(covered.length === 0, `${width}: the sound's hint covers ${covered}`);
    // No game is served here: the page says it could not load it, and its
    // loading bar is gone from over that box.
    await page.waitForFunction(() => getComputedStyle(document.getElementById('ending')).display === 'block',
                               { timeout: 10000 }).catch(() => null);
    const [ended, barShown] = await page.evaluate(() => [
      getComputedStyle(document.getElementById('ending')).display === 'block',
      getComputedStyle(document.getElementById('loading')).display !== 'none']);
    check(ended, `${width}: the page without its game does not say it could not load it`);
    check(!barShown, `${width}: the loading bar stays over the box that says the game did not load`);
    await page.screenshot({ path: path.join(shots, `page-${width}.png`) });
    await page.setJavaScriptEnabled(false);
  }
} finally {
  await browser.close();
}
if (failures.length) {
  console.log(failures.map(f => `FAIL: ${f}`).join('\n'));
  process.exit(1);
}
console.log(`page_layout: ${want.total} rows walked both ways at 390 and 1280 px`);

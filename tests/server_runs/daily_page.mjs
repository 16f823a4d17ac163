// The day's challenge in the browser: the page served by the score server
// (--web-root) offers 今日のチャレンジ beside オンラインで遊ぶ, which starts
// the game with --daily; the day's page links to it. Screenshots in SHOTS.
//
//   node daily_page.mjs URL SHOTS
import path from 'node:path';
import { LaunchChromium } from '../support/browser.mjs';

const [url, shots] = process.argv.slice(2);
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };

const browser = await LaunchChromium({ args: ['--lang=ja'], prefix: 'hb-chromium-' });
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844 });
  // Only the page's own scripts: the game's module is not what is tested here.
  await page.setRequestInterception(true);
  page.on('request', r => (/hatakebuster\.(js|wasm|data)$/.test(r.url()) ? r.abort() : r.continue()));
  await page.goto(`${url}/daily`, { waitUntil: 'load' });
  const link = await page.$eval('a.play-daily', a => a.getAttribute('href'));
  check(link === '/web/?daily=1', `the day's page links to ${link}`);
  check(await page.evaluate(() => document.documentElement.scrollWidth <= 390), 'the day\'s page is wider than the phone');
  await page.screenshot({ path: path.join(shots, 'daily-390.png') });

  await page.goto(`${url}/web/`, { waitUntil: 'load' });
  await page.waitForSelector('#online-daily', { timeout: 10000 });
  await page.type('#online-name', 'ボタンの人');
  await page.screenshot({ path: path.join(shots, 'daily-button.png') });
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#online-daily')]);
  const query = new URL(page.url()).searchParams;
  check(query.get('online') === url && query.get('name') === 'ボタンの人' && query.get('daily') === '1',
        `the button went to ${page.url()}`);
  const args = await page.evaluate(() => hbOnlinePage.Arguments());
  check(JSON.stringify(args) === JSON.stringify(['--online', url, '--name', 'ボタンの人', '--daily']),
        `the game's arguments: ${JSON.stringify(args)}`);
  check((await page.$eval('#mode', e => e.textContent)).includes('今日のチャレンジ'),
        'the page does not say it plays the day\'s challenge');
  // The everyday button stays everyday.
  await page.goto(`${url}/web/`, { waitUntil: 'load' });
  await page.waitForSelector('#online-go', { timeout: 10000 });
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#online-go')]);
  check(!new URL(page.url()).searchParams.has('daily'), `オンラインで遊ぶ went to ${page.url()}`);
} finally {
  await browser.close();
}
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log('daily_page: the button and the day\'s page, at 390 px');

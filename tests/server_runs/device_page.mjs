// A second device in the browser, with the game's module, against the
// score server that serves the page: a code made with the API's first
// device is typed into the page's コードを使う, the game takes the name and
// keeps its own token in the browser's data, and the page offers to play as
// it; then 別の端末とつなぐ in the same browser makes a code with that
// token, which the API takes for a third device of the same player. At
// 390 px nothing is wider than the phone. Screenshots in SHOTS.
//
//   node device_page.mjs URL SHOTS
import path from 'node:path';
import { LaunchChromium } from '../support/browser.mjs';

const [url, shots] = process.argv.slice(2);
const failures = [];
const check = (ok, what) => { if (!ok) failures.push(what); };
const api = async (method, route, token, body) => {
  const headers = { 'Content-Type': 'application/json' };
  if (token) headers.Authorization = `Bearer ${token}`;
  const answer = await fetch(url + route, { method, headers, body: body && JSON.stringify(body) });
  return { status: answer.status, body: await answer.json() };
};

const first = await api('POST', '/api/v1/players', '', { name: '二台目の人' });
const made = await api('POST', '/api/v1/players/me/codes', first.body.token);
check(made.status === 201, `no code from the API: ${JSON.stringify(made)}`);

const browser = await LaunchChromium({ args: ['--lang=ja', '--autoplay-policy=no-user-gesture-required'], prefix: 'hb-chromium-' });
const wide = page => page.evaluate(() => document.documentElement.scrollWidth);
const ended = page => page.waitForFunction(() => window.hbExitStatus !== undefined, { timeout: 60000 });
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 390, height: 844 });
  await page.goto(`${url}/web/`, { waitUntil: 'load' });
  await page.waitForSelector('#online-use', { timeout: 20000 });
  check(await wide(page) <= 390, `the page with the device controls is ${await wide(page)} px wide`);
  await page.type('#online-code-input', made.body.code.toLowerCase());
  await page.screenshot({ path: path.join(shots, 'device-form-390.png') });
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#online-use')]);
  const args = await page.evaluate(() => hbOnlinePage.Arguments());
  check(JSON.stringify(args) === JSON.stringify(['--online', url, '--code', made.body.code.toLowerCase()]),
        `the game's arguments: ${JSON.stringify(args)}`);
  await ended(page);
  // The token file reaches IndexedDB before the next page reads it.
  await page.waitForFunction(() => (window.hbSavesStored || 0) > 0, { timeout: 10000 });
  check(await page.evaluate(() => window.hbExitStatus) === 0, 'the code was not taken');
  const play = await page.$eval('#online-play', a => a.getAttribute('href')).catch(() => '');
  check(play === `?online=${encodeURIComponent(url)}&name=${encodeURIComponent('二台目の人')}`,
        `the page offers to play at ${play}`);
  check(await wide(page) <= 390, `the page after the code is ${await wide(page)} px wide`);
  await page.screenshot({ path: path.join(shots, 'device-taken-390.png') });

  // A code where a token is kept: refused unless replaced, which the page
  // offers; the code, used already, is then refused by the server, and the
  // token kept stays.
  await page.goto(`${url}/web/?online=${encodeURIComponent(url)}&code=${made.body.code}`, { waitUntil: 'load' });
  await ended(page);
  const kept = await page.$eval('#ending-text', e => e.textContent);
  check(kept.includes('keeps the token of 二台目の人'), `a code where a token is kept says: ${kept}`);
  await page.screenshot({ path: path.join(shots, 'device-kept-390.png') });
  await Promise.all([page.waitForNavigation({ waitUntil: 'load' }), page.click('#online-replace')]);
  check(new URL(page.url()).searchParams.get('replace') === '1', `the replace link went to ${page.url()}`);
  await ended(page);
  const used = await page.$eval('#ending-text', e => e.textContent);
  check(used.includes('410') && used.includes('used'), `a used code says: ${used}`);

  // This browser's token makes a code for a third device.
  await page.goto(`${url}/web/?online=${encodeURIComponent(url)}&link=1`, { waitUntil: 'load' });
  await ended(page);
  const code = await page.$eval('#online-code', e => e.textContent).catch(() => '');
  check(/^[A-HJ-NP-Z2-9]{4}-[A-HJ-NP-Z2-9]{4}$/.test(code), `the page's code: ${code}`);
  check(await wide(page) <= 390, `the page with its code is ${await wide(page)} px wide`);
  await page.screenshot({ path: path.join(shots, 'device-code-390.png') });
  const third = await api('POST', '/api/v1/devices', '', { code });
  check(third.status === 201 && third.body.name === '二台目の人',
        `the page's code gave ${JSON.stringify(third)}`);
  const devices = await api('GET', '/api/v1/players/me/devices', third.body.token);
  check(devices.body.devices && devices.body.devices.length === 3,
        `the player's devices: ${JSON.stringify(devices.body)}`);
  await page.setViewport({ width: 1280, height: 800 });
  await page.goto(`${url}/web/`, { waitUntil: 'load' });
  await page.waitForSelector('#online-use', { timeout: 20000 });
  await page.screenshot({ path: path.join(shots, 'device-form-1280.png') });
} finally {
  await browser.close();
}
if (failures.length) {
  console.error(failures.join('\n'));
  process.exit(1);
}
console.log('device_page: a code taken and one made in the page, at 390 px');

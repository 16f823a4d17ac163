// Debian's chromium for the test scripts and the benchmarks: headless, with
// a profile of its own that goes when it closes, and the page's errors and a
// picture of the game's canvas the way every script takes them.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import puppeteer from 'puppeteer-core';

const kFlags = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
                '--disable-component-update', '--no-first-run'];

// The game's page as a desktop shows it: a 900x700 window, and a desktop
// browser's sound policy, which headless chromium does not apply.
export const kGameWindow = {
  args: ['--window-size=900,700', '--autoplay-policy=user-gesture-required'],
  viewport: { width: 900, height: 700 },
};

// Starts chromium with the flags above and `args`; `viewport` is each new
// page's (puppeteer's 800x600 without it), `prefix` names the profile's
// folder. The browser's close() also removes the profile.
export async function LaunchChromium({ args = [], viewport, prefix = 'hatakebuster-chromium-' } = {}) {
  const profile = mkdtempSync(join(tmpdir(), prefix));
  const remove = () => rmSync(profile, { recursive: true, force: true });
  const options = {
    executablePath: process.env.HB_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: [...kFlags, ...args],
  };
  if (viewport) options.defaultViewport = viewport;
  let browser;
  try {
    browser = await puppeteer.launch(options);
  } catch (e) {
    remove();
    throw e;
  }
  const close = browser.close.bind(browser);
  browser.close = async () => {
    try {
      await close();
    } finally {
      remove();
    }
  };
  return browser;
}

// Passes each error of the page's scripts, and unless `console` is false each
// error its console logs, to `say` as a line ("page error: ...",
// "console: ...", after `name` and ": " when given).
export function WatchErrors(page, { say = (line) => console.log(line), name = '', console: logs = true } = {}) {
  const head = name ? `${name}: ` : '';
  page.on('pageerror', (e) => say(`${head}page error: ${e.message}`));
  if (logs) page.on('console', (m) => { if (m.type() === 'error') say(`${head}console: ${m.text()}`); });
}

// Saves the game's 640x480 picture: the page's screenshot clipped to the
// canvas (`selector`).
export async function CanvasShot(page, path, selector = '#canvas') {
  const box = await (await page.$(selector)).boundingBox();
  await page.screenshot({ path, clip: { x: box.x, y: box.y, width: 640, height: 480 } });
}

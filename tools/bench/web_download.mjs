// The page's download on a slow link (not a test): chromium, its network
// held to RATE bits a second down (and a round trip of LATENCY ms), opens
// the page at URL (a hatakebuster-server with --web-root) and times the
// title's first frame from the navigation's start, with the bytes that came
// over the wire; then it opens the page again with what it kept (a second
// visit). --plain sends the files as the server sent them before the page
// folder had gzipped twins and validators: no gzip, nothing kept.
//
//   (cd tests && npm ci --ignore-scripts)
//   node tools/bench/web_download.mjs http://127.0.0.1:8080/web/ [--rate 1.5e6] [--latency 40] [--plain]
import { LaunchChromium, kGameWindow } from '../../tests/support/browser.mjs';

const args = process.argv.slice(2);
const url = args[0];
const Option = (name, fallback) => {
  const at = args.indexOf(name);
  return at < 0 ? fallback : Number(args[at + 1]);
};
const rate = Option('--rate', 1.5e6);
const latency = Option('--latency', 40);
const plain = args.includes('--plain');
if (!url) {
  console.error('usage: web_download.mjs URL [--rate BITS] [--latency MS] [--plain]');
  process.exit(2);
}

const browser = await LaunchChromium({ ...kGameWindow, prefix: 'hatakebuster-download-' });
try {
  for (const visit of ['first visit', 'second visit']) {
    const page = await browser.newPage();
    const cdp = await page.target().createCDPSession();
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency, downloadThroughput: rate / 8, uploadThroughput: rate / 8 });
    if (plain) {
      await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
      await cdp.send('Network.setExtraHTTPHeaders', { headers: { 'Accept-Encoding': 'identity' } });
    }
    let wire = 0;
    const answers = [];
    cdp.on('Network.responseReceived', (e) => {
      const headers = Object.fromEntries(
          Object.entries(e.response.headers).map(([name, value]) => [name.toLowerCase(), value]));
      answers.push(`${e.response.url.replace(/.*\//, '') || '/'}` +
                   `${headers['content-encoding'] ? ' gzip' : ''}`);
    });
    cdp.on('Network.loadingFinished', (e) => { wire += e.encodedDataLength; });
    // What the server answered (a revalidated file is a 304 here, a 200 above).
    let notModified = 0;
    cdp.on('Network.responseReceivedExtraInfo', (e) => { notModified += e.statusCode === 304; });
    await page.goto(url, { waitUntil: 'domcontentloaded', timeout: 120000 });
    await page.waitForFunction(() => window.hbFrames && window.hbFrames.starts.length >= 1,
                               { polling: 100, timeout: 120000 });
    const title = await page.evaluate(() => window.hbFrames.starts[0]);
    console.log(`${visit}: the title at ${(title / 1000).toFixed(1)} s, ` +
                `${(wire / 1e3).toFixed(1)} kB over the wire (${rate / 1e6} Mbit/s, ${latency} ms); ` +
                `${notModified} answered 304; ` + answers.join(', '));
    await page.close();
  }
} finally {
  await browser.close();
}

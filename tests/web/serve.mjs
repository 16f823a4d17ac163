// A static file server for the page on the loopback interface, for the
// browser test and the benchmark: Serve(folder) resolves to { url, close }.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.ogg': 'audio/ogg',
  '.webmanifest': 'application/manifest+json',
};

// extra: more files to serve, { '/name': bytes }.
export function Serve(folder, extra = {}) {
  const server = createServer(async (request, response) => {
    let path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    if (path.endsWith('/')) path += 'index.html';
    if (path.includes('..')) {
      response.writeHead(400).end();
      return;
    }
    try {
      const body = extra[path] !== undefined ? extra[path] : await readFile(join(folder, path));
      response.writeHead(200, { 'Content-Type': types[extname(path)] || 'application/octet-stream',
                                'Cache-Control': 'no-store' });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({ url: `http://127.0.0.1:${server.address().port}/`,
                close: () => new Promise((done) => server.close(done)) });
    });
  });
}

// Starts Debian's chromium headless with a fresh profile, the way both the
// test and the benchmark use it.
export async function LaunchChromium(puppeteer, profile) {
  return puppeteer.launch({
    executablePath: process.env.HB_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
           '--disable-component-update', '--no-first-run', '--window-size=900,700',
           // A desktop browser's policy, which headless chromium does not apply.
           '--autoplay-policy=user-gesture-required'],
    defaultViewport: { width: 900, height: 700 },
  });
}

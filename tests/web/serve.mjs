// A static file server for the page on the loopback interface, for the
// browser test and the benchmark: Serve(folder) resolves to { url, close }.
// Like the score server's --web-root it sends a file's gzipped twin
// (NAME.gz, scripts/web.sh makes them) to a browser that accepts gzip, but
// it lets the browser keep nothing.
import { createServer } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.txt': 'text/plain; charset=utf-8',
  '.png': 'image/png',
  '.ogg': 'audio/ogg',
  '.webmanifest': 'application/manifest+json',
};

// The twin of `file` if the request takes gzip and the twin is not older.
async function Twin(file, request) {
  if (!/(^|,)\s*gzip\s*(,|$)/.test(request.headers['accept-encoding'] || '')) return null;
  try {
    const [plain, packed] = await Promise.all([stat(file), stat(file + '.gz')]);
    return packed.mtimeMs >= plain.mtimeMs ? file + '.gz' : null;
  } catch {
    return null;
  }
}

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
      const headers = { 'Content-Type': types[extname(path)] || 'application/octet-stream',
                        'Cache-Control': 'no-store', 'Vary': 'Accept-Encoding' };
      let body = extra[path];
      if (body === undefined) {
        const file = join(folder, path);
        const twin = await Twin(file, request);
        if (twin) headers['Content-Encoding'] = 'gzip';
        body = await readFile(twin || file);
      }
      response.writeHead(200, headers);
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

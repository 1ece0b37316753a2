// Serves the reader page from src/ on 127.0.0.1, the way the desktop host does: every file
// under its own path, and any other path answers the document. Run directly, it prints its
// address; tests and benchmarks import servePage and listen on port 0.

import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize, sep } from 'node:path';
import { fileURLToPath } from 'node:url';

const PAGE_ROOT = fileURLToPath(new URL('../src/', import.meta.url));

const CONTENT_TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
};

async function readAsset(urlPath) {
  const relative = normalize(decodeURIComponent(urlPath)).replace(/^([/\\])+/, '');
  const path = join(PAGE_ROOT, relative);
  const type = CONTENT_TYPES[extname(path)];
  if (type && path.startsWith(PAGE_ROOT) && !relative.split(sep).includes('..')) {
    try {
      return { body: await readFile(path), type };
    } catch {
      // not a file of the page: fall through to the document
    }
  }
  return { body: await readFile(join(PAGE_ROOT, 'index.html')), type: CONTENT_TYPES['.html'] };
}

export async function servePage({ port = 0, host = '127.0.0.1' } = {}) {
  const server = createServer(async (request, response) => {
    try {
      const { pathname } = new URL(request.url, 'http://localhost');
      const { body, type } = await readAsset(pathname);
      response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-store' });
      response.end(body);
    } catch (error) {
      response.writeHead(500, { 'Content-Type': 'text/plain; charset=utf-8' });
      response.end(String(error));
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, resolve);
  });
  const address = server.address();
  return {
    url: `http://${host}:${address.port}/`,
    close: () => {
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const port = Number(process.env.PORT ?? 0);
  const { url } = await servePage({ port });
  console.log(`Glimmerleaf reader page: ${url}`);
}

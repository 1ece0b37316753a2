// Quitting while the relay's HTTPS requests are on their way: the program stops them and
// still ends with status 0, run after run.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import https from 'node:https';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { startDesktop, waitUntil } from './harness.mjs';

const LIMIT = { timeout: 420_000 }; // ten launches on a busy machine
const RUNS = 10;
const REQUESTS = 12;

function listen(server) {
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server.address().port)));
}

// An HTTPS service whose bytes reach the client a few at a time, so that the relay's TLS
// handshakes are still under way, and its I/O thread busy in the TLS library, at the quit.
async function startCrawlingTlsService() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'relay-exit-'));
  const key = path.join(folder, 'key.pem');
  const cert = path.join(folder, 'cert.pem');
  execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
    '-keyout', key, '-out', cert, '-days', '1', '-subj', '/CN=127.0.0.1',
    '-addext', 'subjectAltName=IP:127.0.0.1'], { stdio: 'ignore' });
  const service = https.createServer({ key: fs.readFileSync(key), cert: fs.readFileSync(cert) },
    (request, response) => response.end('too late'));
  const servicePort = await listen(service);

  let connections = 0;
  const sockets = new Set();
  const front = net.createServer((client) => {
    connections += 1;
    const inner = net.connect(servicePort, '127.0.0.1');
    let waiting = Buffer.alloc(0);
    const crawl = setInterval(() => {
      if (waiting.length === 0) return;
      client.write(waiting.subarray(0, 16));
      waiting = waiting.subarray(16);
    }, 5);
    const end = () => { clearInterval(crawl); client.destroy(); inner.destroy(); sockets.delete(client); };
    sockets.add(client);
    client.pipe(inner);
    inner.on('data', (chunk) => { waiting = Buffer.concat([waiting, chunk]); });
    for (const socket of [client, inner]) {
      socket.on('error', end);
      socket.on('close', end);
    }
  });
  const port = await listen(front);
  return {
    url: `https://127.0.0.1:${port}/v1/chat/completions`,
    connections: () => connections,
    stop: async () => {
      for (const socket of sockets) socket.destroy();
      service.closeAllConnections();
      await Promise.all([front, service].map((server) => new Promise((done) => server.close(done))));
      fs.rmSync(folder, { recursive: true, force: true });
    },
  };
}

describe('quitting with relay requests in flight', LIMIT, () => {
  let desktop;
  let service;
  before(async () => {
    service = await startCrawlingTlsService();
    desktop = await startDesktop();
  }, LIMIT);
  after(async () => {
    await desktop?.stop();
    await service?.stop();
  }, LIMIT);

  it(`ends with status 0 each time it quits with ${REQUESTS} HTTPS requests on their way`, LIMIT, async () => {
    const codes = [];
    for (let run = 0; run < RUNS; run += 1) {
      const app = await desktop.launch();
      const before = service.connections();
      await app.execute(`
        for (let i = 0; i < arguments[1]; i += 1) {
          hostBridge.invoke('ai_http_post', { request: { url: arguments[0], apiKey: '', body: '{}' } }).catch(() => {});
        }`, service.url, REQUESTS);
      await waitUntil(() => service.connections() - before >= REQUESTS, { what: 'every request to connect' });
      await app.invokeAndForget('quit_app');
      codes.push(await app.waitForExit());
      await app.stop();
    }
    assert.deepEqual(codes, Array(RUNS).fill(0));
  });
});

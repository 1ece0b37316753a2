// The services the relay's unit tests talk to, all on 127.0.0.1: a plain HTTP service (also
// on ::1, as "ipv6"), a second one under another host name, a forward proxy, and HTTP/2 over
// TLS with a certificate made for this run. The tests name them service.test and other.test
// too, which their client resolves to 127.0.0.1. Prints one JSON line with the ports and the
// certificate's path, then serves until its standard input closes.
//
// Paths (every service): /echo tells what arrived (/cookie too, setting a cookie);
// /status/{code}?body=…; /cjk-failure; /bytes?type=…&hex=…; /redirect/{n}; /to-other;
// /moved/{code} (that status, pointing at /landing, which echoes and counts its
// arrivals; /landings tells the count); /silent; /trickle; /cut-short; /gather/{n}.
// The proxy answers plain requests itself and tunnels every CONNECT to the HTTP/2
// service, whatever address it names; it records every target it is asked to forward.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import http2 from 'node:http2';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'relay-test-'));
const keyFile = path.join(folder, 'key.pem');
const certFile = path.join(folder, 'cert.pem');
execFileSync('openssl', ['req', '-x509', '-newkey', 'ec', '-pkeyopt', 'ec_paramgen_curve:prime256v1', '-nodes',
  '-keyout', keyFile, '-out', certFile, '-days', '1', '-subj', '/CN=127.0.0.1',
  '-addext', 'subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:service.test'], { stdio: 'ignore' });

const ports = {};
const gathering = [];
let landings = 0;

function readBody(request) {
  return new Promise((resolve) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => resolve(Buffer.concat(chunks).toString('utf8')));
  });
}

function send(response, status, type, body) {
  const headers = type ? { 'content-type': type } : {};
  response.writeHead(status, headers);
  response.end(body);
}

// What arrived of a request, as the echo paths tell it.
function echo(serverName, request, body) {
  return JSON.stringify({
    server: serverName,
    method: request.method,
    url: request.url,
    httpVersion: request.httpVersion,
    clientPort: request.socket.remotePort,
    headers: request.headers,
    headerNames: request.rawHeaders.filter((_, i) => i % 2 === 0).map((name) => name.toLowerCase()),
    body,
  });
}

function handler(serverName) {
  return async (request, response) => {
    const url = new URL(request.url, 'http://placeholder');
    const body = await readBody(request);
    const parts = url.pathname.split('/').filter(Boolean);
    switch (parts[0]) {
      case 'cookie':
        response.setHeader('set-cookie', 'session=kept; Path=/');
        return send(response, 200, 'application/json', echo(serverName, request, body));
      case 'landing':
        landings += 1;
        return send(response, 200, 'application/json', echo(serverName, request, body));
      case 'echo':
        return send(response, 200, 'application/json', echo(serverName, request, body));
      case 'status': {
        const status = Number(parts[1]);
        if (status === 204) return send(response, 204, null, undefined);
        response.statusMessage = 'Whatever The Server Says';
        return send(response, status, 'text/plain; charset=utf-8', url.searchParams.get('body') ?? '');
      }
      case 'cjk-failure':
        return send(response, 500, 'text/plain; charset=utf-8', '阅读助手'.repeat(75));
      case 'bytes': {
        const type = url.searchParams.get('type');
        return send(response, 200, type, Buffer.from(url.searchParams.get('hex') ?? '', 'hex'));
      }
      case 'redirect': {
        const left = Number(parts[1]);
        if (left === 0) return send(response, 200, 'text/plain', `arrived with ${request.headers.authorization ?? 'no key'}`);
        response.writeHead(307, { location: `/redirect/${left - 1}` });
        return response.end();
      }
      case 'moved':
        response.writeHead(Number(parts[1]), { location: '/landing', 'content-type': 'text/plain' });
        return response.end(`moved ${parts[1]}`);
      case 'landings':
        return send(response, 200, 'text/plain', String(landings));
      case 'to-other':
        response.writeHead(307, { location: `http://other.test:${ports.other}/echo` });
        return response.end();
      case 'silent':
        return undefined;
      case 'trickle': {
        response.writeHead(200, { 'content-type': 'text/plain' });
        const timer = setInterval(() => response.write('.'), 100);
        response.on('close', () => clearInterval(timer));
        return undefined;
      }
      case 'cut-short':
        response.writeHead(200, { 'content-type': 'text/plain', 'content-length': 100 });
        response.write('only ten..');
        return setTimeout(() => response.destroy(), 50);
      case 'gather': {
        // Answers nobody until the n-th request has arrived, so only requests that
        // really travel together can all be answered.
        gathering.push({ response, body });
        if (gathering.length >= Number(parts[1])) {
          for (const waiting of gathering.splice(0)) send(waiting.response, 200, 'text/plain', `answer to ${waiting.body}`);
        }
        return undefined;
      }
      default:
        return send(response, 404, 'text/plain', 'no such path');
    }
  };
}

function listen(server, address = '127.0.0.1') {
  return new Promise((resolve) => server.listen(0, address, () => resolve(server.address().port)));
}

// Every answer of the proxy lists the targets it was asked to forward so far: the addresses
// of plain requests and those it tunnelled to. A request to the proxy itself, for that list,
// names only a path and is not counted.
const forwarded = [];
const proxy = http.createServer(async (request, response) => {
  const body = await readBody(request);
  if (!request.url.startsWith('/')) forwarded.push(request.url);
  send(response, 200, 'application/json', JSON.stringify({
    server: 'proxy', target: request.url, authorization: request.headers.authorization ?? null, body, forwarded,
  }));
});
proxy.on('connect', (request, client, head) => {
  forwarded.push(request.url);
  const service = net.connect(ports.h2, '127.0.0.1', () => {
    client.write('HTTP/1.1 200 Connection Established\r\n\r\n');
    service.write(head);
    service.pipe(client);
    client.pipe(service);
  });
  const end = () => { client.destroy(); service.destroy(); };
  service.on('error', end);
  client.on('error', end);
});

const servers = [
  http.createServer(handler('main')),
  http.createServer(handler('other')),
  proxy,
  http2.createSecureServer({ key: fs.readFileSync(keyFile), cert: fs.readFileSync(certFile), allowHTTP1: true },
    handler('h2')),
];
[ports.http, ports.other, ports.proxy, ports.h2] = await Promise.all(servers.map((server) => listen(server)));
ports.ipv6 = await listen(http.createServer(handler('ipv6')), '::1');

process.stdout.write(`${JSON.stringify({ ...ports, cert: certFile })}\n`);

function stop() {
  fs.rmSync(folder, { recursive: true, force: true });
  process.exit(0);
}
process.stdin.on('end', stop);
process.stdin.on('error', stop);
process.stdin.resume();
process.on('SIGTERM', stop);

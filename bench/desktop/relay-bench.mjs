// Relay benchmark: round trips of ai_http_post from the page of the real program to a local
// HTTP service and back, next to the curl command-line tool doing the same POST, and 32
// concurrent slow requests next to one.
//
//   node bench/desktop/relay-bench.mjs [--runs N] [--delay MS] [--quick (three runs, 100 ms)]
//
// The page times its own calls (performance.now around hostInvoke); curl is timed from its
// spawn to its exit, since a round trip through a separate tool includes starting it, and
// its own time_total (the transfer alone) is printed beside that.
import { spawn } from 'node:child_process';
import http from 'node:http';
import { startDesktop } from '../../tests/e2e/harness.mjs';
import { benchOptions } from '../options.mjs';

const CURL_GOAL = 1.5;
const CONCURRENCY_GOAL = 1.2;
const CONCURRENT = 32;
const ROUNDS = 5;

const options = benchOptions({ runs: { full: '20', quick: '3' }, delay: { full: '500', quick: '100' } });
const runs = Number(options.runs);
const delayMs = Number(options.delay);

const REQUEST_BODY = JSON.stringify({ model: 'bench', prompt: '总结'.repeat(200), stream: false });
const replies = {
  '1 KB': Buffer.from(JSON.stringify({ response: 'x'.repeat(1024 - 16) })),
  '1 MB': Buffer.from(JSON.stringify({ response: '阅'.repeat((1024 * 1024 - 16) / 3) })),
};

function startService() {
  const server = http.createServer((request, response) => {
    request.resume();
    request.on('end', () => {
      const url = new URL(request.url, 'http://service');
      const reply = replies[url.searchParams.get('size')] ?? Buffer.from('{}');
      const answer = () => {
        response.writeHead(200, { 'content-type': 'application/json', 'content-length': reply.length });
        response.end(reply);
      };
      if (url.pathname === '/slow') setTimeout(answer, delayMs); else answer();
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: (path, size) => `http://127.0.0.1:${server.address().port}${path}?size=${encodeURIComponent(size)}`,
    stop: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  })));
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

// Each call's round trip in ms, measured in the page; the reply's length checks it arrived.
const PAGE_ROUND_TRIPS = `
  const [url, body, count] = arguments;
  const { hostInvoke } = await import('/host-bridge.js');
  const times = [];
  let length = 0;
  for (let i = 0; i <= count; i++) {
    const started = performance.now();
    const reply = await hostInvoke('ai_http_post', { request: { url, apiKey: 'sk-bench', body } });
    if (i > 0) times.push(performance.now() - started);
    length = reply.length;
  }
  return { times, length };`;

// Medians over rounds of one request alone and of `count` at once.
const PAGE_CONCURRENT = `
  const [url, body, count, rounds] = arguments;
  const { hostInvoke } = await import('/host-bridge.js');
  const call = () => hostInvoke('ai_http_post', { request: { url, apiKey: '', body } });
  const timed = async (work) => { const started = performance.now(); await work(); return performance.now() - started; };
  const median = (values) => values.sort((a, b) => a - b)[values.length >> 1];
  await call();
  const one = [];
  const all = [];
  for (let round = 0; round < rounds; round++) {
    one.push(await timed(call));
    all.push(await timed(() => Promise.all(Array.from({ length: count }, call))));
  }
  return { one: median(one), all: median(all) };`;

// Spawn to exit, and curl's own time_total (connect, send, whole reply), in ms.
function curlOnce(url) {
  return new Promise((resolve, reject) => {
    const started = process.hrtime.bigint();
    const curl = spawn('curl', ['-s', '-o', '/dev/null', '-w', '%{time_total}', '-X', 'POST',
      '-H', 'Content-Type: application/json', '-H', 'Authorization: Bearer sk-bench', '--data-binary', '@-', url],
    { stdio: ['pipe', 'pipe', 'inherit'] });
    let written = '';
    curl.stdout.on('data', (chunk) => { written += chunk; });
    curl.on('error', reject);
    curl.on('close', (code) => (code === 0
      ? resolve({ wall: Number(process.hrtime.bigint() - started) / 1e6, own: Number(written) * 1000 })
      : reject(new Error(`curl exited with ${code}`))));
    curl.stdin.end(REQUEST_BODY);
  });
}

async function curlRoundTrips(url) {
  const wall = [];
  const own = [];
  for (let i = 0; i <= runs; i++) {
    const times = await curlOnce(url);
    if (i > 0) { wall.push(times.wall); own.push(times.own); }
  }
  return { wall: median(wall), own: median(own) };
}

const verdict = (ratio, goal) => `${ratio.toFixed(2)}x (goal ≤ ${goal}x: ${ratio <= goal ? 'met' : 'NOT met'})`;
const ms = (value) => `${value.toFixed(2).padStart(8)} ms`;

const service = await startService();
const desktop = await startDesktop();
try {
  const app = await desktop.launch({ env: { NO_PROXY: '127.0.0.1', no_proxy: '127.0.0.1' } });
  console.log(`Round trip of one POST, median of ${runs} (after one warm-up)`);
  for (const size of Object.keys(replies)) {
    const url = service.url('/reply', size);
    const page = await app.executeAsyncFunction(PAGE_ROUND_TRIPS, url, REQUEST_BODY, runs);
    if (page.error) throw new Error(`ai_http_post: ${page.error}`);
    if (page.length !== Buffer.from(replies[size]).toString('utf8').length) throw new Error(`short reply for ${size}`);
    const relay = median(page.times);
    const curl = await curlRoundTrips(url);
    console.log(`  ${size} reply   ai_http_post ${ms(relay)}   curl ${ms(curl.wall)}   ratio ${verdict(relay / curl.wall, CURL_GOAL)}`);
    console.log(`               (curl's own time_total ${ms(curl.own)}, without starting the tool: ratio ${(relay / curl.own).toFixed(2)}x)`);
  }

  const concurrent = await app.executeAsyncFunction(PAGE_CONCURRENT, service.url('/slow', '1 KB'), REQUEST_BODY, CONCURRENT,
    ROUNDS);
  if (concurrent.error) throw new Error(`ai_http_post: ${concurrent.error}`);
  console.log(`Slow service (answers after ${delayMs} ms), median of ${ROUNDS} rounds`);
  console.log(`  one request          ${ms(concurrent.one)}`);
  console.log(`  ${CONCURRENT} at once          ${ms(concurrent.all)}   ratio ${verdict(concurrent.all / concurrent.one, CONCURRENCY_GOAL)}`);
  await app.stop();
} finally {
  await desktop.stop();
  await service.stop();
}

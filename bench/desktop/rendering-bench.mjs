// Rendering benchmark: the CPU time of the real program's web process while a reader turns
// five pages of a remembered book and opens the settings panel for the first time, for the
// program started as it starts by default next to a start with WebKit's compositing forced
// off (WEBKIT_DISABLE_COMPOSITING_MODE=1).
//
//   node bench/desktop/rendering-bench.mjs [--runs N (default 5)] [--binary PATH] [--quick (one run)]
//
// Each start gets a fresh data folder holding the same remembered book, so every run opens
// it at its first page. The keys go through XTEST, as a reader's would. The sequence's time
// runs from the web process gone idle after the book's first page until it is idle again
// after the panel has opened (idle: under 20 ms of CPU in a second; each wait is bounded).
// CPU time is utime + stime of the WebKitWebProcess child from /proc/<pid>/stat.
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, run, sleep, waitUntil, APP_IDENTIFIER, PROGRAM } from '../../tests/e2e/harness.mjs';
import { novel } from '../../tests/book-fixtures.mjs';
import { median } from './statistics.mjs';
import { benchOptions } from '../options.mjs';

const GOAL = 1.5;
const PAGE_TURNS = 5;
const IDLE_WINDOW_MS = 1000;
const IDLE_CPU_MS = 20;
const IDLE_BOUND_MS = 60_000;
const BOOK_NAME = '山门';
const FILE_KEY = `${BOOK_NAME}.txt:1:1`;

const options = benchOptions({ runs: { full: '5', quick: '1' }, binary: { full: PROGRAM, quick: PROGRAM } });
const runs = Math.max(1, Number(options.runs));

const starts = {
  default: { label: 'as started by default', env: {} },
  plain: { label: 'compositing forced off', env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } },
};

function writeRememberedBook(dataHome, text) {
  const folder = path.join(dataHome, APP_IDENTIFIER);
  fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
  const library = {
    activeFileKey: FILE_KEY,
    books: [{ bookName: BOOK_NAME, fileKey: FILE_KEY, text, pageIndex: 0, pageOffset: 0, bookmarks: [], updatedAt: 1 }],
  };
  fs.writeFileSync(path.join(folder, 'reader-memory.json'), JSON.stringify(library), { mode: 0o600 });
}

function processStat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const close = text.lastIndexOf(')');
    const fields = text.slice(close + 2).split(' ');
    return { comm: text.slice(text.indexOf('(') + 1, close), ppid: Number(fields[1]), ticks: Number(fields[11]) + Number(fields[12]) };
  } catch {
    return null;
  }
}

// The kernel cuts process names to 15 bytes.
function webProcessOf(programPid) {
  const parents = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    const stat = processStat(entry);
    if (stat) parents.set(Number(entry), stat);
  }
  const descends = (pid) => {
    for (let p = pid, depth = 0; p > 1 && depth < 8; p = parents.get(p)?.ppid ?? 0, depth++) {
      if (p === programPid) return true;
    }
    return false;
  };
  for (const [pid, stat] of parents) {
    if (stat.comm.startsWith('WebKitWebProces') && descends(pid)) return pid;
  }
  return null;
}

async function waitForIdle(cpuMs) {
  const started = Date.now();
  let last = cpuMs();
  for (;;) {
    await sleep(IDLE_WINDOW_MS);
    const now = cpuMs();
    if (now - last < IDLE_CPU_MS) return { idle: true, waitedMs: Date.now() - started };
    if (Date.now() - started > IDLE_BOUND_MS) return { idle: false, waitedMs: Date.now() - started };
    last = now;
  }
}

const pageStatus = (app) => app.execute("return document.querySelector('#page-status').textContent;");

async function oneStart(desktop, start, text, ticksPerSecond) {
  const dataHome = fs.mkdtempSync(path.join(desktop.root, 'data-'));
  writeRememberedBook(dataHome, text);
  const app = await desktop.launch({ dataHome, env: start.env, binary: path.resolve(options.binary) });
  try {
    await app.waitForPage(`document.querySelector('#book-title').textContent === ${JSON.stringify(BOOK_NAME)}`,
      { timeout: 30_000, what: 'the remembered book' });
    const webPid = await waitUntil(() => webProcessOf(app.pid), { what: 'the web process' });
    const cpuMs = () => (processStat(webPid)?.ticks ?? NaN) * 1000 / ticksPerSecond;
    const settled = await waitForIdle(cpuMs);
    const before = cpuMs();
    for (let turn = 0; turn < PAGE_TURNS; turn++) {
      const shown = await pageStatus(app);
      await desktop.pressKeys('Right');
      await waitUntil(async () => (await pageStatus(app)) !== shown, { what: `page turn ${turn + 1}` });
    }
    await desktop.pressKeys('ctrl+comma');
    await app.waitForPage("document.querySelector('#settings-panel').classList.contains('open')", { what: 'the settings panel' });
    const after = await waitForIdle(cpuMs);
    return {
      sequenceMs: cpuMs() - before,
      bootMs: before,
      idleAfterMs: after.waitedMs,
      idle: settled.idle && after.idle,
      page: await pageStatus(app),
    };
  } finally {
    await app.stop();
  }
}

const fixed = (ms) => `${ms.toFixed(0).padStart(6)} ms`;
const spread = (values) => `(${values.map((v) => v.toFixed(0)).join(', ')})`;

function report(results) {
  console.log(`Web process CPU time, ${PAGE_TURNS} page turns of a remembered book and the first opening of the settings panel`);
  console.log(`(median of ${runs} runs each; utime + stime from /proc)`);
  for (const [name, start] of Object.entries(starts)) {
    const all = results[name];
    const sequence = all.map((r) => r.sequenceMs);
    const boot = all.map((r) => r.bootMs);
    const idle = all.map((r) => r.idleAfterMs);
    console.log(`  ${start.label.padEnd(24)} sequence ${fixed(median(sequence))} ${spread(sequence)}` +
      `   start to first idle ${fixed(median(boot))}   idle again after ${fixed(median(idle))} ${spread(idle)}` +
      (all.every((r) => r.idle) ? '' : '   (a wait for idle hit its bound)'));
  }
  const ratio = median(results.default.map((r) => r.sequenceMs)) / median(results.plain.map((r) => r.sequenceMs));
  console.log(`  ratio                    ${ratio.toFixed(2)}x (goal ≤ ${GOAL}x: ${ratio <= GOAL ? 'met' : 'NOT met'})`);
}

const desktop = await startDesktop();
try {
  const ticksPerSecond = Number(await run('getconf', ['CLK_TCK']));
  const text = novel(40, 12);
  const results = { default: [], plain: [] };
  // Alternating, so that a change in the machine's load falls on both sides alike.
  for (let i = 0; i < runs; i++) {
    for (const name of Object.keys(starts)) results[name].push(await oneStart(desktop, starts[name], text, ticksPerSecond));
  }
  report(results);
} finally {
  await desktop.stop();
}

// Rendering benchmark: the CPU time of the real program's web process over a reader's sitting
// with a remembered book, phase by phase, for the program started as it starts by default next
// to a start with WebKit's compositing forced off (WEBKIT_DISABLE_COMPOSITING_MODE=1).
//
//   node bench/desktop/rendering-bench.mjs [--runs N (default 3)] [--quick] [--binary PATH]
//
// The phases, in a reader's order: the start until the first page is drawn and the web process
// is idle; the pointer gliding from outside the window into the text; scrolling with the arrow
// keys and the wheel; page turns; auto-scroll; the settings and assistant panels opened and
// closed. The keys and the pointer go through XTEST, as a reader's would. A phase runs from the
// web process idle until it is idle again afterwards (idle: under 20 ms of CPU in a second;
// each wait is bounded), the start from the web process's launch. CPU time is utime + stime of
// the WebKitWebProcess from /proc/<pid>/stat. Each start gets a fresh data folder holding the
// same remembered book. --quick makes one run of short phases, to check that it still runs.
import path from 'node:path';
import { startDesktop, sleep, waitUntil, cpuTimeMs, dataHomeRemembering, PROGRAM } from '../../tests/e2e/harness.mjs';
import { novel } from '../../tests/book-fixtures.mjs';
import { median } from './statistics.mjs';
import { benchOptions } from '../options.mjs';

const GOAL = 1.5;
const IDLE_WINDOW_MS = 1000;
const IDLE_CPU_MS = 20;
const IDLE_BOUND_MS = 60_000;
const BOOK_NAME = '山门';

const options = benchOptions({ runs: { full: '3', quick: '1' }, binary: { full: PROGRAM, quick: PROGRAM } });
const runs = Math.max(1, Number(options.runs));
const sitting = options.quick
  ? { scrolls: 2, pageTurns: 3, autoScrollMs: 3000 }
  : { scrolls: 4, pageTurns: 10, autoScrollMs: 30_000 };

const starts = {
  default: { label: 'by default', env: {} },
  plain: { label: 'non-composited', env: { WEBKIT_DISABLE_COMPOSITING_MODE: '1' } },
};

const readerValue = (app, member) => app.execute(`return document.querySelector('#reader').${member};`);
const pageStatus = (app) => app.execute("return document.querySelector('#page-status').textContent;");

// Until the reading area stands still somewhere else than `from`.
async function scrolledAway(app, from, what) {
  let last = from;
  await waitUntil(async () => {
    const now = await readerValue(app, 'scrollTop');
    const still = now === last && now !== from;
    last = now;
    return still;
  }, { interval: 150, what });
}

async function glidePointerIntoText(app, desktop) {
  const frame = await app.windowFrame();
  const target = await app.execute(`const box = document.querySelector('#reader').getBoundingClientRect();
    return { x: Math.round(box.left + box.width / 2), y: Math.round(box.top + box.height / 2) };`);
  for (let step = 1; step <= 10; step++) {
    const x = Math.round(frame.x + (target.x * step) / 10);
    const y = Math.round(frame.y + (target.y * step) / 10);
    await desktop.xdotool('mousemove', String(x), String(y));
    await sleep(30);
  }
}

async function scroll(app, desktop) {
  for (let i = 0; i < sitting.scrolls; i++) {
    const from = await readerValue(app, 'scrollTop');
    await desktop.pressKeys('Down');
    await scrolledAway(app, from, `ArrowDown ${i + 1}`);
  }
  for (let i = 0; i < sitting.scrolls; i++) {
    const from = await readerValue(app, 'scrollTop');
    await desktop.xdotool('click', '4');
    await scrolledAway(app, from, `wheel up ${i + 1}`);
  }
}

async function turnPages(app, desktop) {
  for (let turn = 0; turn < sitting.pageTurns; turn++) {
    const shown = await pageStatus(app);
    await desktop.pressKeys('Right');
    await waitUntil(async () => (await pageStatus(app)) !== shown, { what: `page turn ${turn + 1}` });
  }
}

async function autoScroll(app, desktop) {
  const running = "document.querySelector('#setting-auto-scroll').checked";
  await desktop.pressKeys('ctrl+j');
  await app.waitForPage(running, { what: 'auto-scroll started' });
  await sleep(sitting.autoScrollMs);
  await desktop.pressKeys('ctrl+j');
  await app.waitForPage(`!${running}`, { what: 'auto-scroll stopped' });
}

async function togglePanel(app, desktop, keys, id, open) {
  await desktop.pressKeys(keys);
  await app.waitForPage(`${open ? '' : '!'}document.querySelector('#${id}').classList.contains('open')`,
    { what: `the ${id} ${open ? 'open' : 'closed'}` });
  await app.waitForPage("!document.getAnimations().some((a) => a.playState === 'running')", { what: 'the slide over' });
}

async function panels(app, desktop) {
  await togglePanel(app, desktop, 'ctrl+comma', 'settings-panel', true);
  await togglePanel(app, desktop, 'ctrl+comma', 'settings-panel', false);
  await togglePanel(app, desktop, 'ctrl+i', 'ai-panel', true);
  await togglePanel(app, desktop, 'Escape', 'ai-panel', false);
}

const phases = [
  { name: 'start', label: 'start, to the first page drawn' },
  { name: 'pointer', label: 'pointer into the text', act: glidePointerIntoText },
  { name: 'scrolling', label: `${sitting.scrolls} ArrowDown, ${sitting.scrolls} wheel up`, act: scroll },
  { name: 'pageTurns', label: `${sitting.pageTurns} page turns`, act: turnPages },
  { name: 'autoScroll', label: `${sitting.autoScrollMs / 1000} s of auto-scroll`, act: autoScroll },
  { name: 'panels', label: 'both panels opened and closed', act: panels },
];

async function waitForIdle(cpuMs) {
  const started = Date.now();
  let last = await cpuMs();
  for (;;) {
    await sleep(IDLE_WINDOW_MS);
    const now = await cpuMs();
    if (now - last < IDLE_CPU_MS) return true;
    if (Date.now() - started > IDLE_BOUND_MS) return false;
    last = now;
  }
}

// One sitting: the CPU time of each phase, and whether every wait for idle ended idle.
async function oneSitting(desktop, start, text) {
  await desktop.xdotool('mousemove', '0', '0');
  const dataHome = dataHomeRemembering(desktop.root, { bookName: BOOK_NAME, text });
  const app = await desktop.launch({ dataHome, env: start.env, binary: path.resolve(options.binary) });
  try {
    await app.waitForPage(`document.querySelector('#book-title').textContent === ${JSON.stringify(BOOK_NAME)}`,
      { timeout: 30_000, what: 'the remembered book' });
    const web = await waitUntil(() => app.webProcess(), { what: 'the web process' });
    const cpuMs = () => cpuTimeMs(web);
    let idle = await waitForIdle(cpuMs);
    const figures = { start: await cpuMs() };
    for (const phase of phases.filter((p) => p.act)) {
      const before = await cpuMs();
      await phase.act(app, desktop);
      idle = (await waitForIdle(cpuMs)) && idle;
      figures[phase.name] = (await cpuMs()) - before;
    }
    return { figures, idle };
  } finally {
    await app.stop();
  }
}

const fixed = (ms) => `${ms.toFixed(0).padStart(6)} ms`;
const spread = (values) => (values.length > 1 ? ` (${values.map((v) => v.toFixed(0)).join(', ')})` : '');

function report(results) {
  console.log('Web process CPU time over a sitting with a remembered book, by default next to non-composited');
  console.log(`(median of ${runs} run${runs > 1 ? 's' : ''} each; utime + stime from /proc; goal: each phase within ${GOAL}x)`);
  for (const all of Object.values(results)) {
    for (const r of all) r.figures.sitting = phases.reduce((sum, p) => sum + r.figures[p.name], 0);
  }
  const cell = (side, name) => {
    const values = results[side].map((r) => r.figures[name]);
    return { median: median(values), text: `${fixed(median(values))}${spread(values)}` };
  };
  const rows = [...phases, { name: 'sitting', label: 'the whole sitting' }].map(({ name, label }) => {
    const [ours, plain] = [cell('default', name), cell('plain', name)];
    return { label, ours: ours.text, plain: plain.text, ratio: ours.median / plain.median };
  });
  const width = (key, title) => Math.max(title.length, ...rows.map((row) => row[key].length));
  const [labelWidth, oursWidth, plainWidth] = [width('label', 'phase'), width('ours', starts.default.label), width('plain', starts.plain.label)];
  console.log(`  ${'phase'.padEnd(labelWidth)}  ${starts.default.label.padEnd(oursWidth)}  ${starts.plain.label.padEnd(plainWidth)}  ratio`);
  for (const { label, ours, plain, ratio } of rows) {
    console.log(`  ${label.padEnd(labelWidth)}  ${ours.padEnd(oursWidth)}  ${plain.padEnd(plainWidth)}  ` +
      `${ratio.toFixed(2)}x ${ratio <= GOAL ? 'met' : 'NOT met'}`);
  }
  if (!Object.values(results).flat().every((r) => r.idle)) console.log('  (a wait for idle hit its bound)');
}

const desktop = await startDesktop();
try {
  const text = novel(40, 12);
  const results = { default: [], plain: [] };
  // Alternating, so that a change in the machine's load falls on both sides alike.
  for (let i = 0; i < runs; i++) {
    for (const name of Object.keys(starts)) results[name].push(await oneSitting(desktop, starts[name], text));
  }
  report(results);
} finally {
  await desktop.stop();
}

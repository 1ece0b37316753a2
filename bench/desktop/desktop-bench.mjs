// Desktop benchmark: start-up and bridge round trips of the real program next to a bare
// WebKitGTK window showing the same embedded page (bench/desktop/bare_window.cpp).
//
//   node bench/desktop/desktop-bench.mjs [--runs N] [--calls N] [--quick (one run of 50 calls)]
//
// Start-up is the time from the launch of the process until the page's `boot-finished`
// mark (performance.timeOrigin + mark.startTime, both on the Unix epoch clock). Each
// binary keeps one data folder over its runs, as a user's program keeps its profile; the
// first run of each warms it and is not counted. Round trips are sequential: each call
// waits for the previous answer. Both are measured in every counted run and reported as
// medians: the bare window's round trip alone varies by half from one start to the next.
import path from 'node:path';
import { startDesktop, PROGRAM, REPO_ROOT } from '../../tests/e2e/harness.mjs';
import { median } from './statistics.mjs';
import { benchOptions } from '../options.mjs';

const BARE_WINDOW = path.join(REPO_ROOT, 'build', 'bench', 'desktop', 'bare_window');
const STARTUP_GOAL = 1.2;
const ROUND_TRIP_GOAL = 1.5;

const options = benchOptions({ runs: { full: '5', quick: '1' }, calls: { full: '1000', quick: '50' } });
const runs = Number(options.runs);
const calls = Number(options.calls);

const subjects = {
  program: { binary: PROGRAM, browserName: 'Glimmerleaf' },
  bare: { binary: BARE_WINDOW, browserName: 'glimmerleaf-bare-window' },
};

// The page's own wrapper where the module can be reached, else the bridge it wraps.
const PROGRAM_ROUND_TRIPS = `
  const [count] = arguments;
  let call = (command) => hostBridge.invoke(command, {});
  let through = 'hostBridge.invoke';
  try {
    const { hostInvoke } = await import('/host-bridge.js');
    if (typeof hostInvoke === 'function') { call = hostInvoke; through = 'hostInvoke'; }
  } catch { /* the page keeps its wrapper elsewhere */ }
  const started = performance.now();
  for (let i = 0; i < count; i++) await call('plugin:app|version');
  return { ms: performance.now() - started, through };`;

const BARE_ROUND_TRIPS = `
  const [count] = arguments;
  const echo = window.webkit.messageHandlers.echo;
  const started = performance.now();
  for (let i = 0; i < count; i++) await echo.postMessage(i);
  return { ms: performance.now() - started, through: 'script message' };`;

async function startupMs(app) {
  const finishedAtMs = await app.execute(
    "return performance.timeOrigin + performance.getEntriesByName('boot-finished')[0].startTime;");
  return finishedAtMs - app.startedAtMs;
}


async function measure(desktop) {
  const startups = { program: [], bare: [] };
  const dataHomes = {};
  const roundTrips = { program: [], bare: [] };
  // Alternating the two keeps slow phases of a busy machine from landing on one side only.
  for (let run = 0; run <= runs; run++) {
    for (const [name, subject] of Object.entries(subjects)) {
      const app = await desktop.launch({ ...subject, dataHome: dataHomes[name] });
      dataHomes[name] = app.dataHome;
      if (run > 0) {
        startups[name].push(await startupMs(app));
        const script = name === 'program' ? PROGRAM_ROUND_TRIPS : BARE_ROUND_TRIPS;
        const trips = await app.executeAsyncFunction(script, calls);
        if (trips.error) throw new Error(`${name} round trips: ${trips.error}`);
        roundTrips[name].push(trips);
      }
      await app.stop();
    }
  }
  return { startups, roundTrips };
}

function report({ startups, roundTrips }) {
  const fixed = (ms) => ms.toFixed(0).padStart(6);
  const perCall = (total) => `${((total / calls) * 1000).toFixed(0)} µs/call`;
  const verdict = (ratio, goal) => `${ratio.toFixed(2)}x (goal ≤ ${goal}x: ${ratio <= goal ? 'met' : 'NOT met'})`;

  const line = (label, values, note = '') => console.log(
    `  ${label} ${fixed(median(values))} ms   ${note}(${Math.min(...values).toFixed(0)} … ${Math.max(...values).toFixed(0)} ms)`);

  console.log(`Start-up, process launch to boot-finished (median of ${runs} warm runs; min … max)`);
  line('program    ', startups.program);
  line('bare window', startups.bare);
  console.log(`  ratio       ${verdict(median(startups.program) / median(startups.bare), STARTUP_GOAL)}`);

  console.log(`Round trips, ${calls} sequential calls (median of the same runs; min … max)`);
  const totals = (name) => roundTrips[name].map((trips) => trips.ms);
  const programTrips = median(totals('program'));
  const bareTrips = median(totals('bare'));
  line('program    ', totals('program'), `${perCall(programTrips)}, ${roundTrips.program[0].through} of plugin:app|version  `);
  line('bare window', totals('bare'), `${perCall(bareTrips)}, ${roundTrips.bare[0].through}, echoed  `);
  console.log(`  ratio       ${verdict(programTrips / bareTrips, ROUND_TRIP_GOAL)}`);
}

const desktop = await startDesktop();
try {
  report(await measure(desktop));
} finally {
  await desktop.stop();
}

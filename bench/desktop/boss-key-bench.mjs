// Boss-key benchmark: how fast the real program hides and shows its window on the boss key,
// and how long a geometry save takes.
//
//   node bench/desktop/boss-key-bench.mjs [--presses N] [--saves N] [--quick (six of each)]
//
// The key presses go through XTEST from bench/desktop/boss_key_timer, which times each one
// from the moment it leaves for the X server until the main window's UnmapNotify (hide) or
// MapNotify (show) arrives; openbox manages the screen as it does in the end-to-end tests.
// The save is `save_window_state` called from the page and answered, one call after the other.
import path from 'node:path';
import { startDesktop, run, waitUntil, REPO_ROOT } from '../../tests/e2e/harness.mjs';
import { median } from './statistics.mjs';
import { benchOptions } from '../options.mjs';

const BOSS_KEY_TIMER = path.join(REPO_ROOT, 'build', 'bench', 'desktop', 'boss_key_timer');
const GOAL_MS = 50;

const options = benchOptions({ presses: { full: '50', quick: '6' }, saves: { full: '50', quick: '6' } });
const presses = Number(options.presses);
const saves = Number(options.saves);

const SAVE_TIMES = `
  const [count] = arguments;
  const times = [];
  for (let i = 0; i < count; i++) {
    const started = performance.now();
    await hostBridge.invoke('save_window_state');
    times.push(performance.now() - started);
  }
  return times;`;

async function measure(desktop) {
  const app = await desktop.launch();
  try {
    const registered = await app.invoke('set_boss_shortcut', { shortcut: 'CommandOrControl+Alt+R' });
    if (!registered.ok) throw new Error(`the boss key was refused: ${registered.error}`);
    const windowId = await waitUntil(() => app.viewableWindow(), { what: 'the main window' });
    const lines = await run(BOSS_KEY_TIMER, [windowId, String(presses)], { env: desktop.env, timeout: 5 * 60_000 });
    const pairs = lines.split('\n').map((line) => line.split(' ').map(Number));
    const saveTimes = await app.executeAsyncFunction(SAVE_TIMES, saves);
    if (saveTimes.error) throw new Error(`save_window_state: ${saveTimes.error}`);
    return { hide: pairs.map(([hide]) => hide), show: pairs.map(([, show]) => show), save: saveTimes };
  } finally {
    await app.stop();
  }
}

function report({ hide, show, save }) {
  const line = (label, values, goal) => {
    const middle = median(values);
    const verdict = goal === undefined ? '' : `   (goal < ${goal} ms: ${middle < goal ? 'met' : 'NOT met'})`;
    console.log(`  ${label} ${middle.toFixed(1).padStart(6)} ms   min ${Math.min(...values).toFixed(1)} … max ${Math.max(...values).toFixed(1)} ms${verdict}`);
  };
  console.log(`Boss key through XTEST, median of ${hide.length} presses each way`);
  line('press → unmapped', hide, GOAL_MS);
  line('press → mapped  ', show, GOAL_MS);
  console.log(`save_window_state from the page, median of ${save.length} calls`);
  line('call → answer   ', save);
}

const desktop = await startDesktop();
try {
  report(await measure(desktop));
} finally {
  await desktop.stop();
}

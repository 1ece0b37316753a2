// Slider benchmark: how long an appearance slider's input takes to reach the screen with a 20 MB
// book open, in the real program (WebKitGTK, JavaScriptCore) under Xvfb and beside it in
// headless Chromium, and whether the page falls behind the pointer while a slider is dragged.
//
//   node bench/desktop/slider-bench.mjs [--inputs N] [--chapters N] [--binary PATH] [--quick (a 1 MB book, few inputs)]
//
// Each of the six appearance sliders takes single inputs, set and dispatched by the page script
// at a fixed point within a frame, as a pointer's move lands anywhere between two frames: a
// layout slider's each to a value not cut lately, an opacity or brightness one's to a new look
// of the regions that follow it (every region, for the text). An input's figure runs from the
// input until the next frame has been drawn (the animation frame and the task after it), and
// its work is the handler with the style and layout it leaves; both in the real program and in
// Chromium, slider by slider. The drag goes through XTEST, a pointer moved over the width
// slider every 8 ms and back, with the settings panel open as a reader has it: each input's
// time to the next drawn frame, and when, counted from the pointer's last move, the last input
// was handled and drawn (work queued behind the pointer would put both late). The book is in
// the common TXT layout: a blank line before each heading and single line breaks between
// paragraphs, GB18030.
import fs from 'node:fs';
import path from 'node:path';
import iconv from 'iconv-lite';
import { startDesktop, PROGRAM } from '../../tests/e2e/harness.mjs';
import { startBrowser, openReader } from '../../tests/browser/reader-harness.mjs';
import { generateNovel } from '../novels.mjs';
import { benchOptions } from '../options.mjs';
import { median, percentile } from './statistics.mjs';

const options = benchOptions({
  inputs: { full: '40', quick: '6' },
  chapters: { full: '400', quick: '20' },
  binary: { full: PROGRAM, quick: PROGRAM },
});
const inputs = Math.max(1, Number(options.inputs));
const GOAL = { median: 16.7, p90: 33 };
const IMPORTED = '已导入，方向键可直接阅读';
const DRAG_STEP_MS = 8;
const DRAG_STEPS = 60;
const PANEL_STILL = "document.querySelector('.settings-panel').getAnimations().length === 0";

// Runs in the page (a function body; `arguments` holds the slider, the values and the delays
// in ms after a drawn frame at which each input lands). Answers each input's time to its
// frame, and its work: the handler with the style and layout it leaves, which reading a layout
// box does at once (the figure of the page benchmark).
const SINGLE_INPUTS = `
  const [selector, values, delays] = arguments;
  const slider = document.querySelector(selector);
  const frameDrawn = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  const drawn = [];
  const work = [];
  for (let i = 0; i < values.length; i++) {
    await frameDrawn();
    await new Promise((resolve) => setTimeout(resolve, delays[i]));
    slider.value = values[i];
    const started = performance.now();
    slider.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector('#reader').getBoundingClientRect();
    work.push(performance.now() - started);
    await frameDrawn();
    drawn.push(performance.now() - started);
  }
  return { drawn, work };`;

// Keeps, from now on, when each input event of the page arrives, and when each frame has been
// drawn with the reading width it showed (the root's, which the page writes with the pages cut
// for it), on the epoch clock.
const RECORD_DRAG = `
  const record = (window.benchDrag = { inputs: [], frames: [], widths: [] });
  const now = () => performance.timeOrigin + performance.now();
  document.addEventListener('input', () => record.inputs.push(now()), { capture: true });
  (function frame() {
    requestAnimationFrame(() => {
      const width = document.documentElement.style.getPropertyValue('--reader-width');
      setTimeout(() => {
        record.frames.push(now());
        record.widths.push(width);
        if (!record.done) frame();
      }, 0);
    });
  })();
  return true;`;

// Waits until a drawn frame shows the slider's last value.
const DRAG_CAUGHT_UP = `
  const [selector] = arguments;
  const slider = document.querySelector(selector);
  const record = window.benchDrag;
  while (record.widths.at(-1) !== slider.value + 'ch') await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
  record.done = true;
  return { inputs: record.inputs, frames: record.frames };`;

const delays = Array.from({ length: inputs }, (_, i) => (i * 7) % 16);
// `count` values from `first` on, `step` apart, over and over: for a layout slider more than the
// six budgets the page keeps, so each input is a budget not cut lately
const cycle = (first, step, count) => Array.from({ length: inputs }, (_, i) => String(+(first + (i % count) * step).toFixed(2)));
const SLIDERS = [
  { name: 'font size', selector: '#setting-font', values: cycle(12, 1, 17) },
  { name: 'line height', selector: '#setting-line', values: cycle(1.3, 0.05, 23) },
  { name: 'reading width', selector: '#setting-width', values: cycle(42, 3, 17) },
  { name: 'panel opacity', selector: '#setting-alpha', values: cycle(0.05, 0.05, 13) },
  { name: 'text opacity', selector: '#setting-text-alpha', values: cycle(0.5, 0.05, 9) },
  { name: 'text brightness', selector: '#setting-text-brightness', values: cycle(0.5, 0.1, 13) },
];

// Each input's time until the first frame drawn after it.
function inputToFrame({ inputs: inputTimes, frames }) {
  return inputTimes.map((at) => frames.find((frame) => frame > at) - at).filter(Number.isFinite);
}

async function measureProgram(desktop, file) {
  const app = await desktop.launch({ binary: path.resolve(options.binary) });
  try {
    await app.sendKeys('#file-input', file);
    await app.waitForPage(`document.querySelector('#hint').textContent === ${JSON.stringify(IMPORTED)}`, { timeout: 120_000 });
    const pages = (await app.text('#page-status')).split(' / ')[1];
    await app.click('#toggle-settings');
    await app.waitForPage(PANEL_STILL);
    const sliders = [];
    for (const { selector, values } of SLIDERS) {
      const single = await app.executeAsyncFunction(SINGLE_INPUTS, selector, values, delays);
      if (single.error) throw new Error(single.error);
      sliders.push(single);
    }
    const drag = await dragWidthSlider(app, desktop);
    return { pages, sliders, drag };
  } finally {
    await app.stop();
  }
}

// A pointer drag over the width slider, from its left end to its right end and back, one
// move every DRAG_STEP_MS.
async function dragWidthSlider(app, desktop) {
  const frame = await app.windowFrame();
  const box = await app.execute(`
    const slider = document.querySelector('#setting-width');
    slider.scrollIntoView({ block: 'center' });
    const box = slider.getBoundingClientRect();
    return { left: box.left, width: box.width, y: box.top + box.height / 2 };`);
  const y = String(Math.round(frame.y + box.y));
  const at = (fraction) => String(Math.round(frame.x + box.left + 4 + fraction * (box.width - 8)));
  const moves = [];
  for (let step = 0; step <= 2 * DRAG_STEPS; step++) {
    const fraction = step <= DRAG_STEPS ? step / DRAG_STEPS : 2 - step / DRAG_STEPS;
    moves.push('mousemove', at(fraction), y, 'sleep', String(DRAG_STEP_MS / 1000));
  }
  await desktop.xdotool('mousemove', at(0), y);
  await desktop.xdotool('mousedown', '1');
  await app.execute(RECORD_DRAG);
  let lastMove;
  try {
    await desktop.xdotool(...moves);
    lastMove = Date.now() - DRAG_STEP_MS;
  } finally {
    await desktop.xdotool('mouseup', '1');
  }
  const record = await app.executeAsyncFunction(DRAG_CAUGHT_UP, '#setting-width');
  if (record.error) throw new Error(record.error);
  const lastInput = record.inputs.at(-1);
  return {
    lastInput: lastInput - lastMove,
    lastFrame: record.frames.find((frame) => frame > lastInput) - lastMove,
    perInput: inputToFrame(record),
    inputCount: record.inputs.length,
  };
}

async function measureChromium(file) {
  const browser = await startBrowser();
  try {
    const page = await openReader(browser);
    await page.setInputFiles('#file-input', file);
    await page.waitForFunction((hint) => document.querySelector('#hint').textContent === hint, IMPORTED, { timeout: 120_000 });
    await page.click('#toggle-settings');
    await page.waitForFunction(PANEL_STILL);
    const sliders = [];
    for (const { selector, values } of SLIDERS) {
      sliders.push(await page.evaluate(`(async function () { ${SINGLE_INPUTS} })(${JSON.stringify(selector)}, ${JSON.stringify(values)}, ${JSON.stringify(delays)})`));
    }
    if (page.errors.length) throw new Error(`page errors: ${page.errors.join('; ')}`);
    return { sliders };
  } finally {
    await browser.close();
  }
}

const ms = (value) => `${value.toFixed(1)} ms`;
const figures = (times) => `median ${ms(median(times))}, p90 ${ms(percentile(times, 0.9))}`;
const verdict = (times) => (median(times) <= GOAL.median && percentile(times, 0.9) <= GOAL.p90 ? 'met' : 'MISSED');

const desktop = await startDesktop();
try {
  const text = generateNovel(20261217, { chapters: Number(options.chapters), paragraphBreak: '\r\n' });
  const bytes = iconv.encode(text, 'gb18030');
  const file = path.join(desktop.root, '长夜.txt');
  fs.writeFileSync(file, bytes);
  const program = await measureProgram(desktop, file);
  const chromium = await measureChromium(file);
  console.log(`book: ${(bytes.length / 1e6).toFixed(1)} MB of GB18030, ${text.length.toLocaleString('en')} characters, ${program.pages} pages; settings panel open`);
  console.log(`goal: every input drawn within a frame, median ${GOAL.median} ms, p90 ${GOAL.p90} ms`);
  SLIDERS.forEach(({ name }, i) => {
    console.log(`${name}: an input to its frame drawn, and its work (handler, style and layout), ${inputs} inputs`);
    for (const [engine, { drawn, work }] of [['real program (WebKitGTK)', program.sliders[i]], ['headless Chromium', chromium.sliders[i]]]) {
      console.log(`  ${engine.padEnd(26)} ${figures(drawn)}   (${verdict(drawn)}; work ${figures(work)})`);
    }
  });
  const { drag } = program;
  console.log(`width slider dragged through XTEST in the real program, a move every ${DRAG_STEP_MS} ms, ${drag.inputCount} inputs`);
  console.log(`  input to its frame         ${figures(drag.perInput)}   (${verdict(drag.perInput)})`);
  console.log(`  after the pointer's last move: the last input handled at ${ms(drag.lastInput)}, its frame drawn at ${ms(drag.lastFrame)}`);
} finally {
  await desktop.stop();
}

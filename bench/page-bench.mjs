// Reader page benchmark in headless Chromium over generated GB18030 novels of about 20 MB:
// import from file chosen to first page drawn (each run a novel of its own, read from disk as
// a file the user chose), layout-slider moves (single ones and a drag of
// the width slider), search keystrokes, and slider moves while a search with about 500,000
// matches is active, with a bare TextDecoder('gb18030') pass over the same bytes as the
// yardstick. An input's figure is its handler plus the style and layout it leaves for the
// frame; a search that goes on in slices after its keystroke also reports when it is done.
// Usage: npm run bench:page [-- --runs N] [-- --quick]   (quick: two runs over novels of 1 MB)

import iconv from 'iconv-lite';
import { mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startBrowser, openReader } from '../tests/browser/reader-harness.mjs';
import { generateNovel } from './novels.mjs';
import { benchOptions } from './options.mjs';

const options = benchOptions({ runs: { full: '3', quick: '2' }, chapters: { full: '400', quick: '20' } });
const RUNS = Math.max(1, Number(options.runs));

const CHAPTERS = Math.max(1, Number(options.chapters));
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (value) => `${value.toFixed(1)} ms`;

// A file on disk, as the file chooser gives it: a file made from bytes in the page would
// still be on its way to the browser's file store while the import reads it. The chosen file
// is kept for the bare decode, since the import empties the file input.
async function measureImport(page, bytes, name) {
  const path = join(folder, name);
  await writeFile(path, bytes);
  await page.evaluate(() => {
    window.benchImport = new Promise((resolve) => {
      let chosenAt = 0;
      document.addEventListener('change', (event) => {
        chosenAt = performance.now();
        window.benchFile = event.target.files[0];
      }, { capture: true, once: true });
      const hint = document.querySelector('#hint');
      const observer = new MutationObserver(() => {
        if (hint.textContent !== '已导入，方向键可直接阅读') return;
        observer.disconnect();
        // the frame after the redraw has painted the first page
        requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - chosenAt), 0));
      });
      observer.observe(hint, { childList: true, characterData: true, subtree: true });
    });
  });
  await page.setInputFiles('#file-input', path);
  return page.evaluate(() => window.benchImport);
}

async function measureBareDecode(page) {
  return page.evaluate(async () => {
    const bytes = new Uint8Array(await window.benchFile.arrayBuffer());
    const started = performance.now();
    const text = new TextDecoder('gb18030').decode(bytes);
    const elapsed = performance.now() - started;
    return text.length > 0 ? elapsed : -1;
  });
}

// What memory the script has never written costs on this machine: the first write to a
// store the size of the book's text, against the same write again. An import makes two such
// stores (the code units and the normalised text), the bare decode one.
async function measureFreshMemory(page, byteLength) {
  return page.evaluate((length) => {
    const filled = new Uint8Array(length).fill(1);
    const store = new Uint8Array(length);
    let started = performance.now();
    store.set(filled);
    const first = performance.now() - started;
    started = performance.now();
    store.set(filled);
    return { first, again: performance.now() - started };
  }, byteLength);
}

// The handler runs to its end synchronously; reading a layout box afterwards does the style
// and layout that the frame would, so the figure is the frame's work before painting. Each
// input comes first after a drawn frame: a later one in the same frame waits for the next.
async function measureInput(page, selector, value) {
  return page.evaluate(
    async ([sel, val]) => {
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      const input = document.querySelector(sel);
      input.value = val;
      const started = performance.now();
      input.dispatchEvent(new Event('input', { bubbles: true }));
      const handled = performance.now();
      document.querySelector('#reader').getBoundingClientRect();
      return { frame: performance.now() - started, handler: handled - started };
    },
    [selector, value],
  );
}

const frames = (list) => list.map((input) => input.frame);
const handlers = (list) => list.map((input) => input.handler);

// A keystroke, and when its search is done: at once, or after the slices that follow it.
async function measureKeystroke(page, query) {
  return page.evaluate(async (q) => {
    const input = document.querySelector('#search-input');
    const status = document.querySelector('#search-status');
    input.value = q;
    const started = performance.now();
    input.dispatchEvent(new Event('input', { bubbles: true }));
    document.querySelector('#reader').getBoundingClientRect();
    const keystroke = performance.now() - started;
    while (status.textContent === '正在搜索…') await new Promise((resolve) => setTimeout(resolve, 0));
    return { keystroke, done: performance.now() - started, status: status.textContent };
  }, query);
}

// Until the redraw after the last slice has been painted.
const settle = (page) => page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

// Chapter detection over long runs of white-space lines, where trying every line feed of a
// run against the rest of it would cost the square of its length.
async function measureHostileChapters(page) {
  return page.evaluate(async () => {
    const { parseChapters } = await import('/book/text-pipeline.js');
    return ['\n'.repeat(40_000), ' \n'.repeat(40_000)].map((text) => {
      const started = performance.now();
      parseChapters(text);
      return performance.now() - started;
    });
  });
}

// A novel of its own for each run: the same text imported again keeps its chapters and pages.
const novels = Array.from({ length: RUNS }, (_, run) => generateNovel(20240611 + run, { chapters: CHAPTERS }));
const novel = novels[0];
const bytes = iconv.encode(novel, 'gb18030');
console.log(`novels: ${novel.length.toLocaleString('en')} characters, ${CHAPTERS} chapters, ${(bytes.length / 1e6).toFixed(1)} MB as GB18030`);
// The same novel with 之 after every 17 characters of a line, for a search with about 500,000 matches.
const crowded = novel.replace(/[^\r\n]{17}/g, '$&之');
const crowdedBytes = iconv.encode(crowded, 'gb18030');

const GOALS = { importRatio: 1.5, sliderMs: 16, keystrokeMs: 16, sliderWithSearchMs: 50 };
const verdict = (value, goal) => (value <= goal ? 'met' : 'MISSED');

const folder = await mkdtemp(join(tmpdir(), 'glimmerleaf-bench-'));
const browser = await startBrowser();
try {
  const page = await openReader(browser);
  const imports = [];
  const decodes = [];
  for (let run = RUNS - 1; run >= 0; run--) {
    imports.push(await measureImport(page, run ? iconv.encode(novels[run], 'gb18030') : bytes, `novel-${run}.txt`));
    decodes.push(await measureBareDecode(page));
  }
  const freshMemory = await measureFreshMemory(page, bytes.length);
  const status = await page.locator('#page-status').textContent();
  const chapters = await page.locator('#chapter-list .chapter-item').count();
  console.log(`after import: page ${status}, ${chapters} chapters listed`);
  await settle(page);

  const fontSizes = ['17', '18', '16'];
  const sliders = [];
  for (let run = 0; run < RUNS; run++) sliders.push(await measureInput(page, '#setting-font', fontSizes[run % fontSizes.length]));
  const alphas = [];
  for (let run = 0; run < RUNS; run++) alphas.push(await measureInput(page, '#setting-alpha', String(0.2 + run / 100)));
  // dragging the width slider from end to end: every step a budget not cut before
  const drag = [];
  for (let width = 69; width <= 92; width++) drag.push(await measureInput(page, '#setting-width', String(width)));
  for (let width = 91; width >= 42; width--) drag.push(await measureInput(page, '#setting-width', String(width)));
  await measureInput(page, '#setting-width', '68');
  // the same drag as the user makes it: with the settings panel open at its sliders
  await page.evaluate(() => document.querySelector('#toggle-settings').click());
  await settle(page);
  const openDrag = [];
  for (let width = 69; width <= 92; width++) openDrag.push(await measureInput(page, '#setting-width', String(width)));
  for (let width = 91; width >= 42; width--) openDrag.push(await measureInput(page, '#setting-width', String(width)));
  await measureInput(page, '#setting-width', '68');
  await page.evaluate(() => document.querySelector('#toggle-settings').click());
  await settle(page);

  const keystrokes = [];
  for (const query of ['之', '之夜', '天下']) keystrokes.push(await measureKeystroke(page, query));
  // A query with letters compares lower-cased text: the first one lower-cases the whole book.
  const casedKeystrokes = [];
  for (const query of ['c', 'ch']) casedKeystrokes.push(await measureKeystroke(page, query));
  await measureKeystroke(page, '');
  await settle(page);

  await measureImport(page, crowdedBytes, 'crowded.txt');
  await settle(page);
  const crowdedSearch = await measureKeystroke(page, '之');
  await settle(page);
  const withSearch = [];
  for (const [selector, value] of [['#setting-font', '17'], ['#setting-font', '16'], ['#setting-width', '70'], ['#setting-alpha', '0.3'], ['#setting-line', '1.9']]) {
    withSearch.push(await measureInput(page, selector, value));
  }
  const crowdedStatus = await page.locator('#search-status').textContent();

  const bareDecode = median(decodes);
  const importTime = median(imports);
  const keystrokeTimes = [...keystrokes, ...casedKeystrokes].map((k) => k.keystroke);
  const slowestKeystroke = Math.max(...keystrokeTimes);
  const sliderTime = Math.max(...[sliders, alphas, drag, openDrag].map((list) => median(frames(list))));
  const inputs = (list) => `${list.map((input) => ms(input.frame)).join(', ')} (handlers alone ${list.map((input) => ms(input.handler)).join(', ')})`;
  const keys = (list) => list.map((k) => (k.done - k.keystroke > 1 ? `${ms(k.keystroke)} (done ${ms(k.done)})` : ms(k.keystroke))).join(', ');
  console.log('');
  console.log(`bare TextDecoder('gb18030') pass   ${ms(bareDecode)}  (runs: ${decodes.map(ms).join(', ')})`);
  console.log(`import, file chosen to first page  ${ms(importTime)}  = ${(importTime / bareDecode).toFixed(2)}x the bare decode (goal ${GOALS.importRatio}x: ${verdict(importTime / bareDecode, GOALS.importRatio)}; runs: ${imports.map(ms).join(', ')})`);
  // the bare decode's own runs differ by up to half on this shared machine, and the ratio with them
  console.log(`  the same import against the quickest bare pass: ${(importTime / Math.min(...decodes)).toFixed(2)}x`);
  console.log(`first write to ${(bytes.length / 1e6).toFixed(1)} MB of new memory  ${ms(freshMemory.first)} (the same write again ${ms(freshMemory.again)})`);
  console.log('inputs below: handler, style and layout; goal in brackets');
  console.log(`font-size slider, one input event  median ${ms(median(frames(sliders)))}  (${GOALS.sliderMs} ms; runs: ${inputs(sliders)})`);
  console.log(`opacity slider, one input event    median ${ms(median(frames(alphas)))}  (${GOALS.sliderMs} ms; runs: ${inputs(alphas)})`);
  console.log(`width slider dragged 68-92-42      median ${ms(median(frames(drag)))}, peak ${ms(Math.max(...frames(drag)))}  (${GOALS.sliderMs} ms; ${drag.length} inputs; handlers alone median ${ms(median(handlers(drag)))}, peak ${ms(Math.max(...handlers(drag)))})`);
  console.log(`the same, settings panel open      median ${ms(median(frames(openDrag)))}, peak ${ms(Math.max(...frames(openDrag)))}  (${GOALS.sliderMs} ms)`);
  console.log(`  slider goal: ${verdict(sliderTime, GOALS.sliderMs)} (the medians)`);
  console.log(`search keystroke, whole book       ${keys(keystrokes)}  (${GOALS.keystrokeMs} ms; Chinese queries, the last at ${keystrokes.at(-1).status})`);
  console.log(`search keystroke with letters      first ${keys(casedKeystrokes.slice(0, 1))}, then ${keys(casedKeystrokes.slice(1))}  (${GOALS.keystrokeMs} ms)`);
  console.log(`  keystroke goal: ${verdict(slowestKeystroke, GOALS.keystrokeMs)} (slowest keystroke ${ms(slowestKeystroke)}; a search that goes on in slices says when it was done)`);
  console.log(`search with many matches           keystroke ${keys([crowdedSearch])}, ${crowdedStatus.split(' / ')[1]} matches`);
  console.log(`slider moves with that search      ${inputs(withSearch)}  (${GOALS.sliderWithSearchMs} ms: ${verdict(Math.max(...frames(withSearch)), GOALS.sliderWithSearchMs)}; font, font, width, opacity, line height)`);
  const [blankLines, spaceLines] = await measureHostileChapters(page);
  console.log(`chapters of 40,000 blank lines      ${ms(blankLines)}; of 40,000 lines of one space ${ms(spaceLines)}  (goal: linear in the text)`);
  if (page.errors.length) console.log(`page errors: ${page.errors.join('; ')}`);
} finally {
  await browser.close();
  await rm(folder, { recursive: true, force: true });
}

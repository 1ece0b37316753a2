// Memory boot benchmark: the real program starting with a remembered 20 MB GB18030 book,
// from process launch until the book's page is in the document, next to a start with no
// book plus the import of the same file.
//
//   node bench/desktop/memory-boot-bench.mjs [--runs N] [--megabytes N] [--quick (one run, 1 MB)]
//
// A start ends at the page's `boot-finished` mark, set once the first page has been cut and
// drawn; an import runs from the file input's change event to the import's closing hint,
// which the page writes right after drawing the first page. Each side keeps one data folder
// (and so one web-view profile) over its runs; the no-book side's reader-memory.json is
// removed before each start. The first run of each side warms it and is not counted.
import fs from 'node:fs';
import path from 'node:path';
import iconv from 'iconv-lite';
import { startDesktop, waitUntil } from '../../tests/e2e/harness.mjs';
import { seededRandom } from '../../tests/book-fixtures.mjs';
import { median } from './statistics.mjs';
import { benchOptions } from '../options.mjs';

const GOAL = 1.5;
const IMPORTED = '已导入，方向键可直接阅读';

const options = benchOptions({ runs: { full: '3', quick: '1' }, megabytes: { full: '20', quick: '1' } });
const runs = Math.max(1, Number(options.runs));
const TARGET_BYTES = Number(options.megabytes) * 1e6;

// Chapters of sentences drawn from a fixed set of phrases, LF line ends, until the GB18030
// form reaches the target size (two bytes a character).
function rememberedBook() {
  const random = seededRandom(7);
  const phrases = ['山风吹过竹林', '灯火映着窗纸', '他低声说道', '远处传来钟声', '雨水顺着屋檐落下', '她把书合上', '夜色渐深', '马蹄声由远及近'];
  const chapters = [];
  let characters = 0;
  for (let c = 1; characters * 2 < TARGET_BYTES; c++) {
    const paragraphs = [`第${c}章 夜行${c}`];
    for (let p = 0; p < 60; p++) {
      let paragraph = '　　';
      for (let s = 0; s < 12; s++) paragraph += phrases[random(phrases.length)] + (s % 3 === 2 ? '。' : '，');
      paragraphs.push(paragraph);
    }
    const chapter = paragraphs.join('\n\n');
    characters += chapter.length + 2;
    chapters.push(chapter);
  }
  return chapters.join('\n\n');
}

async function startupMs(app) {
  const finishedAtMs = await app.execute(
    "return performance.timeOrigin + performance.getEntriesByName('boot-finished')[0].startTime;");
  return finishedAtMs - app.startedAtMs;
}

const IMPORT_SCRIPT = `
  window.benchImport = new Promise((resolve) => {
    let chosenAt = 0;
    document.addEventListener('change', () => { chosenAt = performance.now(); }, { capture: true, once: true });
    const hint = document.querySelector('#hint');
    const observer = new MutationObserver(() => {
      if (hint.textContent !== ${JSON.stringify(IMPORTED)}) return;
      observer.disconnect();
      resolve(performance.now() - chosenAt);
    });
    observer.observe(hint, { childList: true, characterData: true, subtree: true });
  });`;

async function importMs(app, file) {
  await app.execute(IMPORT_SCRIPT);
  await app.sendKeys('#file-input', file);
  return app.executeAsyncFunction('return await window.benchImport;');
}

const pageShown = (app) => app.execute(
  "return [document.querySelector('#book-title').textContent, document.querySelector('#page-status').textContent];");

async function measure(desktop, file) {
  const remembered = [];
  const noBook = [];
  const imports = [];
  let rememberedHome;
  let noBookHome;
  let shown;
  for (let run = 0; run <= runs; run++) {
    // a start with the book remembered (the first run stores it)
    let app = await desktop.launch({ dataHome: rememberedHome });
    rememberedHome = app.dataHome;
    if (run === 0) {
      await importMs(app, file);
      await waitUntil(async () => (await app.readDataFile('reader-memory.json'))?.includes('"bookName":"夜行录"'),
        { timeout: 120_000, what: 'the book stored' });
    } else {
      remembered.push(await startupMs(app));
      shown = await pageShown(app);
    }
    await app.stop();

    // a start with no book, then the import of the same file
    if (noBookHome) fs.rmSync(path.join(noBookHome, 'local.glimmerleaf', 'reader-memory.json'), { force: true });
    app = await desktop.launch({ dataHome: noBookHome });
    noBookHome = app.dataHome;
    const boot = await startupMs(app);
    const imported = await importMs(app, file);
    if (run > 0) {
      noBook.push(boot);
      imports.push(imported);
    }
    await app.stop();
  }
  return { remembered, noBook, imports, shown };
}

function report({ remembered, noBook, imports, shown }, bytes) {
  const fixed = (ms) => `${ms.toFixed(0).padStart(6)} ms`;
  const spread = (values) => `(${values.map((v) => v.toFixed(0)).join(', ')} ms)`;
  const sums = noBook.map((boot, i) => boot + imports[i]);
  const ratio = median(remembered) / median(sums);
  console.log(`Book: ${(bytes / 1e6).toFixed(1)} MB of GB18030; a restored start showed ${shown[0]} at page ${shown[1]}`);
  console.log(`Start with the book remembered, launch to its page drawn (median of ${runs} warm runs)`);
  console.log(`  remembered book       ${fixed(median(remembered))}   ${spread(remembered)}`);
  console.log('Start with no book, then the import of the same file');
  console.log(`  start, no book        ${fixed(median(noBook))}   ${spread(noBook)}`);
  console.log(`  import, chosen to page${fixed(median(imports))}   ${spread(imports)}`);
  console.log(`  together              ${fixed(median(sums))}   ${spread(sums)}`);
  console.log(`  ratio                 ${ratio.toFixed(2)}x (goal ≤ ${GOAL}x: ${ratio <= GOAL ? 'met' : 'NOT met'})`);
}

const desktop = await startDesktop();
try {
  const bytes = iconv.encode(rememberedBook(), 'gb18030');
  const file = path.join(desktop.root, '夜行录.txt');
  fs.writeFileSync(file, bytes);
  report(await measure(desktop, file), bytes.length);
} finally {
  await desktop.stop();
}

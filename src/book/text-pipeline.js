// From a book's decoded text to the reader's chapters and pages. Every position is an offset in
// UTF-16 code units into the normalised text (CR LF and lone CR turned into LF).

import { PAGE_FIELDS, PageList, singlePageList } from './page-list.js';

const NO_HEADING_CHAPTER = Object.freeze({ title: '正文', offset: 0 });
const EMPTY_FILE_TEXT = '空文件';
const MAX_CHAPTERS = 400;

const BASE_BUDGET = 1050;
const BUDGET_FLOOR = 420;
const BLOCK_CUT_FACTOR = 1.35;

// A heading fills the rest of its line. It opens the text after any white space, or it
// follows a line feed and white space within its own line. Blank lines before a heading are
// found again by looking back from it, so no line feed of a long blank run is tried twice.
const HEADING = String.raw`(第[零〇一二三四五六七八九十百千万两\d]+[章节回卷部集][^\n]{0,42}|Chapter\s+\d+[^\n]{0,42})(?=\n|$)`;
const HEADING_AT_TEXT_START = new RegExp(String.raw`\s*${HEADING}`, 'iy');
const HEADING_AFTER_LINE_FEED = new RegExp(String.raw`\n[^\S\n]*${HEADING}`, 'gi');
const WHITE_SPACE = /\s/;

// Whether two texts are the same. Object.is and `===` both compare the characters, but
// JavaScriptCore's optimised `===` compares them even for the very same string, a millisecond
// for a long book at every slider step, where Object.is first sees that it is the same.
export function sameText(a, b) {
  return Object.is(a, b);
}

// One pass does both rules: CR LF becomes LF, then a lone CR does (CR CR LF gives two LFs).
export function normalizedReaderText(text) {
  return text.includes('\r') ? text.replace(/\r\n?/g, '\n') : text;
}

// A chapter opens at the first line feed of the white space before its heading, searching
// back no further than `from`, the end of the previous heading.
function openingLineFeed(text, lineFeed, from) {
  let opening = lineFeed;
  for (let at = lineFeed - 1; at >= from && WHITE_SPACE.test(text[at]); at--) {
    if (text[at] === '\n') opening = at;
  }
  return opening;
}

export function parseChapters(normalized) {
  const chapters = [];
  HEADING_AT_TEXT_START.lastIndex = 0;
  const first = HEADING_AT_TEXT_START.exec(normalized);
  if (first) chapters.push({ title: first[1].trim(), offset: 0 });
  let searchedTo = first ? HEADING_AT_TEXT_START.lastIndex : 0;
  HEADING_AFTER_LINE_FEED.lastIndex = searchedTo;
  let match;
  while (chapters.length < MAX_CHAPTERS && (match = HEADING_AFTER_LINE_FEED.exec(normalized)) !== null) {
    chapters.push({ title: match[1].trim(), offset: openingLineFeed(normalized, match.index, searchedTo) + 1 });
    searchedTo = HEADING_AFTER_LINE_FEED.lastIndex;
  }
  return chapters.length ? chapters : [{ ...NO_HEADING_CHAPTER }];
}

// The stored settings are not range-checked, so a broken record can bring a font size of 0
// or a width that is no number; the reference budget then stands in, instead of a budget
// without bound that would put a whole book on one page.
export function pageLimit({ fontSize, width, lineHeight }) {
  const exact = BASE_BUDGET * (16 / fontSize) * (width / 68) * (1.78 / lineHeight);
  if (!Number.isFinite(exact)) return BASE_BUDGET;
  return Math.max(BUDGET_FLOOR, Math.floor(exact + 0.5));
}

// Blocks are the text stretches and the runs of two or more line feeds between them; they
// depend on the text alone, so a book keeps its block bounds, and the pages of the budgets it
// was cut for, while a slider is dragged. The blocks of one page are contiguous, so a page is
// kept as a span of the text.
const BUDGETS_KEPT = 6;
const cutting = { source: null, normalized: '', bounds: null, cutsByBudget: new Map() };

// Where each block starts, in order, then the text's length. Stretches and runs alternate,
// starting and ending with a stretch, either of which may be empty.
function blockBounds(normalized) {
  const bounds = [0];
  // the engine's string search finds each pair of line feeds far quicker than a look at
  // every single line feed
  for (let run = normalized.indexOf('\n\n'); run !== -1; run = normalized.indexOf('\n\n', run)) {
    let runEnd = run + 2;
    while (normalized.charCodeAt(runEnd) === 10) runEnd++;
    bounds.push(run, runEnd);
    run = runEnd;
  }
  bounds.push(normalized.length);
  return Int32Array.from(bounds);
}

// Which code units String.prototype.trim removes, asked of the engine once: a page's text is
// its stretch trimmed, and a test per page edge is far quicker than a trim call per page.
let trimmedCodes;

function trimmedCodeTable() {
  if (!trimmedCodes) {
    trimmedCodes = new Uint8Array(0x10000);
    for (let code = 0; code < 0x10000; code++) trimmedCodes[code] = String.fromCharCode(code).trim() === '' ? 1 : 0;
  }
  return trimmedCodes;
}

// A cut writes its spans into the store of the cut it pushes out of those kept, so that a
// slider drag allocates nothing: in JavaScriptCore a new store the size of a long book's
// pages costs more than cutting them, and a pile of them to free holds up the drag.
const INITIAL_STORE = PAGE_FIELDS * 1024;

// Where a page that starts at block `first` ends, as an index into the bounds: the furthest within
// the budget of the page's start, or the end of that block when it alone is above the budget.
// A page holds a score of short blocks, and a book hundreds of thousands: the bound is
// searched for in growing steps, then halved, rather than block by block.
function pageEndBound(bounds, first, budget) {
  const start = bounds[first];
  const last = bounds.length - 1;
  let within = first + 1;
  let beyond = within + 1;
  while (beyond <= last && bounds[beyond] - start <= budget) {
    const step = beyond - within;
    within = beyond;
    beyond += 2 * step;
  }
  beyond = Math.min(beyond, last + 1);
  while (beyond - within > 1) {
    const middle = (within + beyond) >> 1;
    if (bounds[middle] - start <= budget) within = middle;
    else beyond = middle;
  }
  return within;
}

// The pages, and the store that holds their spans.
function cutPages(normalized, bounds, budget, store) {
  const cutAbove = BLOCK_CUT_FACTOR * budget;
  const trimmed = trimmedCodeTable();
  let spans = store;
  let count = 0;

  // a stretch that trims to nothing gives no page
  const closePage = (start, end) => {
    let textStart = start;
    let textEnd = end;
    while (textStart < textEnd && trimmed[normalized.charCodeAt(textStart)]) textStart++;
    while (textEnd > textStart && trimmed[normalized.charCodeAt(textEnd - 1)]) textEnd--;
    if (textStart === textEnd) return;
    if (count === spans.length) {
      const grown = new Int32Array(spans.length * 2);
      grown.set(spans);
      spans = grown;
    }
    spans[count++] = start;
    spans[count++] = textStart;
    spans[count++] = textEnd;
  };

  const blocks = bounds.length - 1;
  for (let block = 0; block < blocks;) {
    const start = bounds[block];
    const end = bounds[block + 1];
    if (end - start > cutAbove) {
      for (let position = start; position < end; position += budget) closePage(position, Math.min(position + budget, end));
      block++;
    } else {
      const reached = pageEndBound(bounds, block, budget);
      closePage(start, bounds[reached]);
      block = reached;
    }
  }
  const pages = count ? new PageList(normalized, spans, count / PAGE_FIELDS) : singlePageList(EMPTY_FILE_TEXT);
  return { pages, store: spans };
}

// The store for the next cut: that of the cut kept longest unused, which is dropped.
function storeForNextCut() {
  if (cutting.cutsByBudget.size < BUDGETS_KEPT) return new Int32Array(INITIAL_STORE);
  const [budget, dropped] = cutting.cutsByBudget.entries().next().value;
  cutting.cutsByBudget.delete(budget);
  return dropped.store;
}

// The pages are shared between calls with the same text and budget; nobody edits them. They
// hold while their budget is among the six last asked for: the page keeps only the newest.
export function paginate(text, settings) {
  if (!sameText(cutting.source, text)) {
    cutting.normalized = normalizedReaderText(text);
    cutting.bounds = blockBounds(cutting.normalized);
    cutting.cutsByBudget.clear();
    cutting.source = text;
  }
  const budget = pageLimit(settings);
  let cut = cutting.cutsByBudget.get(budget);
  if (cut) cutting.cutsByBudget.delete(budget);
  else cut = cutPages(cutting.normalized, cutting.bounds, budget, storeForNextCut());
  cutting.cutsByBudget.set(budget, cut);
  return cut.pages;
}

// Index of the last of `count` entries whose offset is at or before the given one; 0 when
// none is.
function lastIndexAtOrBefore(count, offsetAt, offset) {
  let low = 0;
  let high = count - 1;
  let found = 0;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (offsetAt(middle) <= offset) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found;
}

export function chapterForOffset(chapters, offset) {
  if (!chapters.length) return NO_HEADING_CHAPTER;
  return chapters[lastIndexAtOrBefore(chapters.length, (index) => chapters[index].offset, offset)];
}

const LEADING_WHITE_SPACE = /\s*/y;

// Where the text shown from `offset` on begins: a page may start on blank lines or an indent
// that its trimmed text no longer shows.
export function visibleStartOffset(text, offset) {
  LEADING_WHITE_SPACE.lastIndex = offset;
  return offset + LEADING_WHITE_SPACE.exec(text)[0].length;
}

export function pageForOffset(pages, offset) {
  return pages.length ? lastIndexAtOrBefore(pages.length, (index) => pages.offsetAt(index), offset) : 0;
}

export function bookNameOf(fileName) {
  return fileName.replace(/\.txt$/i, '');
}

export function fileKeyOf(file) {
  return `${file.name}:${file.size}:${file.lastModified}`;
}

// From a TXT file's bytes to the reader's chapters and pages. Every position is an offset in
// UTF-16 code units into the normalised text (CR LF and lone CR turned into LF).

import { sampleText } from './state.js';

const REFERENCE_LENGTH = sampleText.length;

const NO_HEADING_CHAPTER = Object.freeze({ title: '正文', offset: 0 });
const EMPTY_FILE_PAGE = Object.freeze({ text: '空文件', offset: 0 });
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

function makeDecoder(label) {
  try {
    return new TextDecoder(label);
  } catch {
    return null;
  }
}

// Adds the text's ideographs and replacement characters to `counts`, so a decoder working in
// chunks keeps one running tally.
function countScored(text, counts = { ideographs: 0, replacements: 0 }) {
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code >= 0x4e00 && code <= 0x9fa5) counts.ideographs++;
    else if (code === 0xfffd) counts.replacements++;
  }
  return counts;
}

const IDEOGRAPH_GAIN = 2;
const REPLACEMENT_COST = 40;
const LENGTH_COST = 0.0001;

const scoreOf = ({ ideographs, replacements }, length) =>
  IDEOGRAPH_GAIN * ideographs - REPLACEMENT_COST * replacements - LENGTH_COST * Math.abs(length - REFERENCE_LENGTH);

export function scoreDecode(text) {
  return scoreOf(countScored(text), text.length);
}

// Every ideograph of the scored range takes at least this many bytes in the encoding, so
// the bytes not yet decoded bound what a candidate's score can still gain.
const MIN_BYTES_PER_IDEOGRAPH = { 'utf-8': 3, gb18030: 2, big5: 2 };
const DECODE_CHUNK_BYTES = 1 << 18;
// Bytes a streaming decoder may hold back at a chunk's end: at most one more ideograph.
const HELD_BACK_BYTES = 4;

// Decodes in chunks and gives up, returning null, once the score can no longer beat
// `toBeat` (or reach it, when `winsTies` is false). Otherwise the candidate's text and score.
function decodeUnlessBeaten(label, bytes, toBeat, winsTies) {
  const decoder = makeDecoder(label);
  if (!decoder) return null;
  const parts = [];
  const counts = { ideographs: 0, replacements: 0 };
  for (let start = 0; start < bytes.length; start += DECODE_CHUNK_BYTES) {
    const end = Math.min(start + DECODE_CHUNK_BYTES, bytes.length);
    const part = decoder.decode(bytes.subarray(start, end), { stream: true });
    countScored(part, counts);
    parts.push(part);
    const stillPossible = (bytes.length - end + HELD_BACK_BYTES) / MIN_BYTES_PER_IDEOGRAPH[label];
    // the length term only ever lowers a score, so leaving it out keeps this a bound
    const best = IDEOGRAPH_GAIN * (counts.ideographs + stillPossible) - REPLACEMENT_COST * counts.replacements;
    if (best < toBeat || (!winsTies && best === toBeat)) return null;
  }
  const rest = decoder.decode();
  countScored(rest, counts);
  parts.push(rest);
  const text = parts.join('');
  return { text, score: scoreOf(counts, text.length) };
}

function decodeAs(label, bytes) {
  const decoder = makeDecoder(label);
  if (!decoder) return null;
  const text = decoder.decode(bytes);
  return { text, score: scoreDecode(text) };
}

// Valid multi-byte UTF-8 sequences per invalid one from which damaged bytes still read as
// UTF-8. A real UTF-8 novel with a few stray bytes has thousands per bad one; GBK, GB18030
// and Big5 bytes rarely form a valid sequence, even in English text with a few Chinese words.
const UTF8_SEQUENCES_PER_ERROR = 100;

// Counts what the standard's UTF-8 decoder would make of the bytes: the valid sequences of
// two to four bytes, and the errors, each of which it turns into one U+FFFD. Stops, with
// `settled` false, as soon as the remaining bytes can no longer lift the count of valid
// sequences to the ratio, which in GBK or Big5 text is within its first few Chinese words.
function utf8Damage(bytes) {
  let sequences = 0;
  let errors = 0;
  let needed = 0;
  let seen = 0;
  let lower = 0x80;
  let upper = 0xbf;
  const hopeless = (at) => UTF8_SEQUENCES_PER_ERROR * errors > sequences + (bytes.length - at) / 2;
  for (let i = 0; i < bytes.length; i++) {
    const byte = bytes[i];
    if (needed === 0) {
      if (byte < 0x80) continue;
      if (byte >= 0xc2 && byte <= 0xdf) {
        needed = 1;
      } else if (byte >= 0xe0 && byte <= 0xef) {
        if (byte === 0xe0) lower = 0xa0;
        if (byte === 0xed) upper = 0x9f;
        needed = 2;
      } else if (byte >= 0xf0 && byte <= 0xf4) {
        if (byte === 0xf0) lower = 0x90;
        if (byte === 0xf4) upper = 0x8f;
        needed = 3;
      } else {
        errors++;
        if (hopeless(i)) return { settled: false };
      }
      continue;
    }
    if (byte < lower || byte > upper) {
      // the sequence ends before this byte, which the decoder reads again as a fresh one
      needed = 0;
      seen = 0;
      lower = 0x80;
      upper = 0xbf;
      errors++;
      if (hopeless(i)) return { settled: false };
      i--;
      continue;
    }
    lower = 0x80;
    upper = 0xbf;
    if (++seen === needed) {
      sequences++;
      needed = 0;
      seen = 0;
    }
  }
  return { settled: true, sequences, errors, cutAtEnd: needed !== 0 };
}

// Bytes read as UTF-8 when they are valid UTF-8, when the only damage is a sequence cut off
// at the very end (a download broken in mid-character), or when their valid multi-byte
// sequences outnumber the invalid ones by at least the ratio above. Scored as GB18030, three
// UTF-8 bytes of Chinese give one and a half ideographs, so damaged UTF-8 that went to the
// scoring would open as mojibake.
export function readsAsUtf8(bytes) {
  const damage = utf8Damage(bytes);
  if (!damage.settled) return false;
  const { sequences, errors, cutAtEnd } = damage;
  if (errors === 0) return true;
  return sequences >= UTF8_SEQUENCES_PER_ERROR * (errors + (cutAtEnd ? 1 : 0));
}

// Otherwise the best score wins, ties going to the earlier of utf-8, gb18030, gbk, big5.
// The standard's gbk decoder is its gb18030 decoder, so gbk never beats gb18030. GB18030,
// the usual winner, is decoded first, whole; the others stop as soon as they cannot win.
export function decodeText(bytes) {
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    if (readsAsUtf8(bytes)) return new TextDecoder('utf-8').decode(bytes);
  }
  const gb18030 = decodeAs('gb18030', bytes) ?? decodeAs('gbk', bytes);
  let best = gb18030;
  const utf8 = decodeUnlessBeaten('utf-8', bytes, best ? best.score : -Infinity, true);
  if (utf8 && (!best || utf8.score >= best.score)) best = utf8;
  const big5 = decodeUnlessBeaten('big5', bytes, best ? best.score : -Infinity, false);
  if (big5 && (!best || big5.score > best.score)) best = big5;
  if (!best || best.text === '') return new TextDecoder('utf-8').decode(bytes);
  return best.text;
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

// Blocks are the text stretches and the runs of two or more line feeds between them. The
// blocks of one page are contiguous, so a page is kept as a span and sliced once, when closed.
export function paginate(text, settings) {
  const normalized = normalizedReaderText(text);
  const budget = pageLimit(settings);
  const cutAbove = BLOCK_CUT_FACTOR * budget;
  const pages = [];
  let pageStart = 0;
  let pageLength = 0;

  const closePage = (start, length) => {
    const pageText = normalized.slice(start, start + length).trim();
    if (pageText) pages.push({ text: pageText, offset: start });
  };
  const addBlock = (blockOffset, blockLength) => {
    if (pageLength === 0) pageStart = blockOffset;
    if (pageLength > 0 && pageLength + blockLength > budget) {
      closePage(pageStart, pageLength);
      pageLength = 0;
      pageStart = blockOffset;
    }
    if (blockLength > cutAbove) {
      for (let position = 0; position < blockLength; position += budget) {
        closePage(blockOffset + position, Math.min(budget, blockLength - position));
      }
      return;
    }
    pageLength += blockLength;
  };

  let offset = 0;
  while (offset <= normalized.length) {
    const runStart = normalized.indexOf('\n\n', offset);
    const stretchEnd = runStart === -1 ? normalized.length : runStart;
    addBlock(offset, stretchEnd - offset);
    if (runStart === -1) break;
    let runEnd = runStart + 2;
    while (normalized.charCodeAt(runEnd) === 10) runEnd++;
    addBlock(runStart, runEnd - runStart);
    offset = runEnd;
  }
  closePage(pageStart, pageLength);
  return pages.length ? pages : [{ ...EMPTY_FILE_PAGE }];
}

// Index of the last entry whose offset is at or before the given one; 0 when none is.
function lastIndexAtOrBefore(entries, offset) {
  let low = 0;
  let high = entries.length - 1;
  let found = 0;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if (entries[middle].offset <= offset) {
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
  return chapters[lastIndexAtOrBefore(chapters, offset)];
}

export function pageForOffset(pages, offset) {
  return pages.length ? lastIndexAtOrBefore(pages, offset) : 0;
}

export function bookNameOf(fileName) {
  return fileName.replace(/\.txt$/i, '');
}

export function fileKeyOf(file) {
  return `${file.name}:${file.size}:${file.lastModified}`;
}

// From a TXT file's bytes to its text: bytes that open with a UTF-16 byte-order mark as
// UTF-16, valid or nearly valid UTF-8 as UTF-8, otherwise the reading that scores best among
// UTF-8, GB18030, GBK and Big5.

import { sampleText } from '../defaults.js';
import { normalizedReaderText } from './text-pipeline.js';
import { Gb18030Reading } from './gb18030-reading.js';
import { platformDecoder } from './platform-decoder.js';
import { readsAsUtf8 } from './utf8-damage.js';

// A reading's length is scored against the built-in sample's.
const REFERENCE_LENGTH = sampleText.length;

// Adds the text's ideographs and replacement characters to `counts`, so a decoder working in
// chunks keeps one running tally. The regular expression engine removes ideograph runs far
// quicker than a loop over millions of code units can count them.
const IDEOGRAPH_RUNS = /[\u4e00-\u9fa5]+/g;

function countScored(text, counts = { ideographs: 0, replacements: 0 }) {
  counts.ideographs += text.length - text.replace(IDEOGRAPH_RUNS, '').length;
  for (let at = text.indexOf('\ufffd'); at !== -1; at = text.indexOf('\ufffd', at + 1)) counts.replacements++;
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

// The lowest score a reading of `byteCount` bytes can have with these counts so far and no
// replacement character to come: it is at most one code unit per byte long.
export function scoreAtLeast(ideographs, byteCount) {
  return IDEOGRAPH_GAIN * ideographs - LENGTH_COST * Math.max(byteCount, REFERENCE_LENGTH);
}

// Every ideograph of the scored range takes at least this many bytes in the encoding, so
// the bytes not yet decoded bound what a candidate's score can still gain.
const MIN_BYTES_PER_IDEOGRAPH = { 'utf-8': 3, gb18030: 2, big5: 2 };
// Bytes a streaming decoder may hold back at a chunk's end: at most one more ideograph.
const HELD_BACK_BYTES = 4;

// A candidate's running tally over a book read a stretch at a time: whether it can still beat
// (or, when it does not win ties, reach) a score.
export class ScoreTally {
  constructor(label, byteCount) {
    this.label = label;
    this.unread = byteCount;
    this.length = 0;
    this.counts = { ideographs: 0, replacements: 0 };
  }

  // the length term only ever lowers a score, so leaving it out keeps this a bound
  canStillWin(toBeat, winsTies) {
    const stillPossible = (this.unread + HELD_BACK_BYTES) / MIN_BYTES_PER_IDEOGRAPH[this.label];
    const best = IDEOGRAPH_GAIN * (this.counts.ideographs + stillPossible) - REPLACEMENT_COST * this.counts.replacements;
    return best > toBeat || (winsTies && best === toBeat);
  }

  scoreSoFar() {
    return scoreOf(this.counts, this.length);
  }
}

// A candidate decoded by the platform, with its text when asked to keep it.
export class CandidateTally extends ScoreTally {
  static forLabel(label, byteCount, { keepText }) {
    const decoder = platformDecoder(label);
    return decoder ? new CandidateTally(label, decoder, byteCount, keepText) : null;
  }

  constructor(label, decoder, byteCount, keepText) {
    super(label, byteCount);
    this.decoder = decoder;
    this.parts = keepText ? [] : null;
  }

  add(part) {
    countScored(part, this.counts);
    this.length += part.length;
    this.parts?.push(part);
  }

  decode(bytes) {
    this.unread -= bytes.length;
    this.add(this.decoder.decode(bytes, { stream: true }));
  }

  finish() {
    this.add(this.decoder.decode());
    return { text: this.parts?.join(''), score: this.scoreSoFar() };
  }
}

const DECODE_CHUNK_BYTES = 1 << 18;

// Decodes in chunks and gives up, returning null, once the score can no longer beat
// `toBeat` (or reach it, when `winsTies` is false). Otherwise the candidate's text and score.
function decodeUnlessBeaten(label, bytes, toBeat, winsTies) {
  const tally = CandidateTally.forLabel(label, bytes.length, { keepText: true });
  if (!tally) return null;
  for (let start = 0; start < bytes.length; start += DECODE_CHUNK_BYTES) {
    tally.decode(bytes.subarray(start, start + DECODE_CHUNK_BYTES));
    if (!tally.canStillWin(toBeat, winsTies)) return null;
  }
  return tally.finish();
}

// A reading through the GB18030 tables holds no replacement character: the tables stop at any
// sequence they cannot read.
export function tableReadingScore(reading) {
  return scoreOf({ ideographs: reading.ideographs, replacements: 0 }, reading.decodedLength);
}

export function decodeGb18030Plain(bytes) {
  const reading = Gb18030Reading.forBytes(bytes.length);
  if (!reading || reading.read(bytes, true) < 0) return null;
  const { normalized, textAsDecoded } = reading.texts();
  return { text: textAsDecoded(), normalized, score: tableReadingScore(reading) };
}

function decodeAs(label, bytes) {
  const decoder = platformDecoder(label);
  if (!decoder) return null;
  const text = decoder.decode(bytes);
  return { text, score: scoreDecode(text) };
}

// Windows Notepad's "Unicode" is UTF-16 LE with a mark; a mark names the encoding outright,
// and the platform's decoder drops it.
const UTF16_MARKS = [
  ['utf-16le', 0xff, 0xfe],
  ['utf-16be', 0xfe, 0xff],
];

export function utf16LabelByMark(bytes) {
  return UTF16_MARKS.find(([, first, second]) => bytes[0] === first && bytes[1] === second)?.[0] ?? null;
}

// A UTF-16 mark decides, then valid UTF-8; otherwise the best score wins, ties going to the
// earlier of utf-8, gb18030, gbk, big5. The standard's gbk decoder is its gb18030 decoder,
// so gbk never beats gb18030. GB18030, the usual winner, is decoded first, whole; the others
// stop as soon as they cannot win.
function bestReading(bytes) {
  const utf16 = utf16LabelByMark(bytes);
  if (utf16) return { text: new TextDecoder(utf16).decode(bytes) };
  try {
    return { text: new TextDecoder('utf-8', { fatal: true }).decode(bytes) };
  } catch {
    if (readsAsUtf8(bytes)) return { text: new TextDecoder('utf-8').decode(bytes) };
  }
  const gb18030 = decodeGb18030Plain(bytes) ?? decodeAs('gb18030', bytes) ?? decodeAs('gbk', bytes);
  let best = gb18030;
  const utf8 = decodeUnlessBeaten('utf-8', bytes, best ? best.score : -Infinity, true);
  if (utf8 && (!best || utf8.score >= best.score)) best = utf8;
  const big5 = decodeUnlessBeaten('big5', bytes, best ? best.score : -Infinity, false);
  if (big5 && (!best || big5.score > best.score)) best = big5;
  if (!best || best.text === '') return { text: new TextDecoder('utf-8').decode(bytes) };
  return best;
}

// The book's text as decoded, and the reader's normalised text of it.
export function decodeBook(bytes) {
  const { text, normalized } = bestReading(bytes);
  return { text, normalized: normalized ?? normalizedReaderText(text) };
}

export function decodeText(bytes) {
  return bestReading(bytes).text;
}

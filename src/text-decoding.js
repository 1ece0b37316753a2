// From a TXT file's bytes to its text: valid or nearly valid UTF-8 as UTF-8, otherwise the
// reading that scores best among UTF-8, GB18030, GBK and Big5.

import { sampleText } from './state.js';

// A reading's length is scored against the built-in sample's.
const REFERENCE_LENGTH = sampleText.length;

function makeDecoder(label) {
  try {
    return new TextDecoder(label);
  } catch {
    return null;
  }
}

// Adds the text's ideographs and replacement characters to `counts`, so a decoder working in
// chunks keeps one running tally. The regular expression engine removes ideograph runs far
// quicker than a loop over millions of code units can count them.
const IDEOGRAPH_RUNS = /[\u4e00-\u9fa5]+/g;

function countScored(text, counts = { ideographs: 0, replacements: 0 }) {
  counts.ideographs += text.length - text.replace(IDEOGRAPH_RUNS, '').length;
  counts.replacements += text.split('\ufffd').length - 1;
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

// GB18030 read through tables taken from the platform's own decoder, which give each
// well-formed one-, two- and four-byte sequence of the Basic Multilingual Plane its code
// unit: a loop over typed arrays does in a fraction of the time what the platform's decoder
// does, and counts the ideographs on the way. Anything else (a malformed or cut-off
// sequence, a character beyond the plane) gives null, and the platform's decoder reads it.
const GB18030_FOUR_BYTE_BMP_POINTERS = 39420;
let gb18030Tables;

function tableFromPlatform(decoder, sequenceCount, writeSequence, width) {
  const bytes = new Uint8Array(sequenceCount * (width + 1));
  for (let index = 0; index < sequenceCount; index++) {
    writeSequence(bytes, index * (width + 1), index);
    bytes[index * (width + 1) + width] = 0x0a;
  }
  const table = new Uint16Array(sequenceCount);
  // a line feed after each sequence keeps an unmapped one from running into the next
  const decoded = decoder.decode(bytes);
  let start = 0;
  for (let index = 0; index < sequenceCount; index++) {
    const end = decoded.indexOf('\n', start);
    if (end === -1) break;
    const unit = decoded.charCodeAt(start);
    if (end === start + 1 && unit !== 0xfffd) table[index] = unit;
    start = end + 1;
  }
  return table;
}

// The two-byte table is indexed by lead and trail byte together, so a sequence costs one look-up.
function buildGb18030Tables() {
  const decoder = makeDecoder('gb18030');
  if (!decoder || !makeDecoder('utf-16le')) return null;
  const pairs = [];
  for (let lead = 0x81; lead <= 0xfe; lead++) {
    for (let trail = 0x40; trail <= 0xfe; trail++) if (trail !== 0x7f) pairs.push((lead << 8) | trail);
  }
  const pairUnits = tableFromPlatform(decoder, pairs.length, (bytes, at, index) => {
    bytes[at] = pairs[index] >> 8;
    bytes[at + 1] = pairs[index] & 0xff;
  }, 2);
  const twoByte = new Uint16Array(0x10000);
  pairs.forEach((pair, index) => { twoByte[pair] = pairUnits[index]; });
  const fourByte = tableFromPlatform(decoder, GB18030_FOUR_BYTE_BMP_POINTERS, (bytes, at, pointer) => {
    bytes[at] = 0x81 + Math.floor(pointer / 12600);
    bytes[at + 1] = 0x30 + Math.floor((pointer % 12600) / 1260);
    bytes[at + 2] = 0x81 + Math.floor((pointer % 1260) / 10);
    bytes[at + 3] = 0x30 + (pointer % 10);
  }, 4);
  const euro = tableFromPlatform(decoder, 1, (bytes, at) => { bytes[at] = 0x80; }, 1)[0];
  return { twoByte, fourByte, euro };
}

// The code units are read a piece at a time: a function called once per piece is compiled
// whole after its first few calls, where a single loop over a whole book would run for long in
// the engine's slower tiers first.
const PIECE_UNITS = 1 << 16;

// Fills units[from, to) from bytes[start] on, until that stretch is full or the bytes end:
// where the reading stopped, how far the units are filled and how many ideographs it met; null
// at a sequence the tables cannot read.
function readPiece(bytes, start, units, from, to, { twoByte, fourByte, euro }) {
  const length = bytes.length;
  let count = from;
  let ideographs = 0;
  let i = start;
  while (i < length && count < to) {
    const lead = bytes[i];
    let unit = lead;
    if (lead < 0x80) {
      i++;
    } else {
      unit = 0;
      if (lead === 0x80) {
        unit = euro;
        i++;
      } else if (i + 1 < length) {
        const second = bytes[i + 1];
        unit = twoByte[(lead << 8) | second];
        if (unit !== 0) {
          i += 2;
        } else if (second >= 0x30 && second <= 0x39 && i + 3 < length) {
          const third = bytes[i + 2];
          const fourth = bytes[i + 3];
          if (third >= 0x81 && third < 0xff && fourth >= 0x30 && fourth <= 0x39) {
            const pointer = ((lead - 0x81) * 10 + (second - 0x30)) * 1260 + (third - 0x81) * 10 + (fourth - 0x30);
            if (pointer < GB18030_FOUR_BYTE_BMP_POINTERS) unit = fourByte[pointer];
            i += 4;
          }
        }
      }
      if (unit === 0) return null;
      if (unit >= 0x4e00 && unit <= 0x9fa5) ideographs++;
    }
    units[count++] = unit;
  }
  return { next: i, count, ideographs };
}

// All units go into one store and become text in one conversion. Texts made piece by piece
// and then joined make the book twice over on the script's heap, and in an import the
// collections that follow cost more than a conversion of a small store saves.
export function decodeGb18030Plain(bytes) {
  if (gb18030Tables === undefined) gb18030Tables = buildGb18030Tables();
  if (!gb18030Tables) return null;
  const units = new Uint16Array(bytes.length);
  let ideographs = 0;
  let start = 0;
  let count = 0;
  do {
    const piece = readPiece(bytes, start, units, count, Math.min(count + PIECE_UNITS, units.length), gb18030Tables);
    if (!piece) return null;
    ideographs += piece.ideographs;
    ({ next: start, count } = piece);
  } while (start < bytes.length);
  const text = new TextDecoder('utf-16le').decode(units.subarray(0, count));
  return { text, score: scoreOf({ ideographs, replacements: 0 }, text.length) };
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
  const gb18030 = decodeGb18030Plain(bytes) ?? decodeAs('gb18030', bytes) ?? decodeAs('gbk', bytes);
  let best = gb18030;
  const utf8 = decodeUnlessBeaten('utf-8', bytes, best ? best.score : -Infinity, true);
  if (utf8 && (!best || utf8.score >= best.score)) best = utf8;
  const big5 = decodeUnlessBeaten('big5', bytes, best ? best.score : -Infinity, false);
  if (big5 && (!best || big5.score > best.score)) best = big5;
  if (!best || best.text === '') return new TextDecoder('utf-8').decode(bytes);
  return best.text;
}

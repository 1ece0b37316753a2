// GB18030 read through tables taken from the platform's own decoder, which give each
// well-formed one-, two- and four-byte sequence of the Basic Multilingual Plane its code
// unit: a loop over typed arrays does in a fraction of the time what the platform's decoder
// does, and counts the ideographs on the way. Anything else (a malformed or cut-off
// sequence, a character beyond the plane) stops the reading, and the platform's decoder
// reads the book instead.

import { platformDecoder } from './platform-decoder.js';

const GB18030_FOUR_BYTE_BMP_POINTERS = 39420;
// The longest sequence: a stretch of a file that is not its end is read up to its last bytes
// that could still begin one.
const LONGEST_SEQUENCE = 4;
let tables;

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
function buildTables() {
  const decoder = platformDecoder('gb18030');
  if (!decoder || !platformDecoder('utf-16le')) return null;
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

// Fills units[from, to) with the sequences that begin in bytes[start, end), until that stretch
// is full or no sequence begins before `end`: where the reading stopped, how far the units are
// filled and how many ideographs it met; null at a sequence the tables cannot read. Line ends
// are normalised on the way, as the reader normalises its text: CR LF and a lone CR become LF,
// and `lineEnds` keeps what the text as decoded needs to be made again.
function readPiece(bytes, start, end, units, from, to, { twoByte, fourByte, euro }, lineEnds) {
  const length = bytes.length;
  let count = from;
  let ideographs = 0;
  let i = start;
  while (i < end && count < to) {
    const lead = bytes[i];
    let unit = lead;
    if (lead < 0x80) {
      i++;
      // a stretch that is not the file's end is read no further than its last three bytes,
      // so the byte after a CR is always at hand
      if (lead === 13) {
        unit = 10;
        if (i < length && bytes[i] === 10) {
          i++;
          lineEnds.crLfPairs++;
        } else {
          lineEnds.lone.push(count * 2 + 1);
        }
        if (lineEnds.firstCr === -1) lineEnds.firstCr = count;
      } else if (lead === 10 && lineEnds.firstCr !== -1) {
        lineEnds.lone.push(count * 2);
      }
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

// The text as decoded, from the normalised text: every line feed a CR LF again, except those
// that were something else in the file, each noted in `lone` at p as 2p for a lone LF and as
// 2p + 1 for a lone CR.
function withLineEndsOfFile(normalized, lone) {
  const parts = [];
  let from = 0;
  for (const mark of lone) {
    const at = mark >> 1;
    parts.push(normalized.slice(from, at).replaceAll('\n', '\r\n'), mark & 1 ? '\r' : '\n');
    from = at + 1;
  }
  parts.push(normalized.slice(from).replaceAll('\n', '\r\n'));
  return parts.join('');
}

// One book's reading, fed its bytes a stretch at a time. Every unit goes into one store sized
// for the whole file, its line ends already normalised, and becomes the reader's text in one
// conversion: texts made piece by piece and then joined make the book twice over on the
// script's heap, and the collections that follow cost more than a conversion of a small store
// saves; a text normalised by replace is stitched from pieces, and its first reading copies the
// whole book into new memory once more.
export class Gb18030Reading {
  // Builds the tables once, from the platform's decoder: false where it lacks a decoder that
  // the tables or the conversion need.
  static prepare() {
    if (tables === undefined) tables = buildTables();
    return tables !== null;
  }

  static forBytes(byteCount) {
    return Gb18030Reading.prepare() ? new Gb18030Reading(byteCount) : null;
  }

  constructor(byteCount) {
    this.units = new Uint16Array(byteCount);
    this.count = 0;
    this.ideographs = 0;
    // Where the first CR was, and the line feeds that were no CR LF after it: until a CR comes,
    // the normalised text is the text as decoded.
    this.lineEnds = { crLfPairs: 0, lone: [], firstCr: -1 };
  }

  // The length of the text as decoded, before its CR LFs became LFs.
  get decodedLength() {
    return this.count + this.lineEnds.crLfPairs;
  }

  // Reads the sequences of `bytes`, all of them when `final`, otherwise those that surely end
  // within it: how many bytes were read, the rest to be handed in again before the next
  // stretch; -1 at a sequence the tables cannot read.
  read(bytes, final) {
    const end = final ? bytes.length : bytes.length - (LONGEST_SEQUENCE - 1);
    let start = 0;
    while (start < end) {
      const to = Math.min(this.count + PIECE_UNITS, this.units.length);
      // more units than the file has bytes: the file grew while it was read
      if (to === this.count) return -1;
      const piece = readPiece(bytes, start, end, this.units, this.count, to, tables, this.lineEnds);
      if (!piece) return -1;
      this.ideographs += piece.ideographs;
      ({ next: start, count: this.count } = piece);
    }
    return start;
  }

  // The normalised text, and the way to the text as decoded. The text as decoded of a book
  // with CRs is made from the normalised one when first asked for: only a memory save reads
  // it, and a second conversion would hold up the first page.
  texts() {
    const normalized = new TextDecoder('utf-16le').decode(this.units.subarray(0, this.count));
    const { firstCr, lone } = this.lineEnds;
    if (firstCr === -1) return { normalized, textAsDecoded: () => normalized };
    const loneBeforeFirstCr = [];
    for (let at = normalized.indexOf('\n'); at !== -1 && at < firstCr; at = normalized.indexOf('\n', at + 1)) {
      loneBeforeFirstCr.push(at * 2);
    }
    const marks = loneBeforeFirstCr.length ? loneBeforeFirstCr.concat(lone) : lone;
    return { normalized, textAsDecoded: () => withLineEndsOfFile(normalized, marks) };
  }
}

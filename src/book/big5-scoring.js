// Big5 scored without making its text. While a GB18030 book streams in, the bound on what
// Big5 could still score stays loose until the end, so Big5 is scored over nearly the whole
// book; a loop over a table does that in a fraction of the time the platform's decoder takes
// to make the text. The table comes from the platform's decoder itself, pair by pair.

import { platformDecoder } from './platform-decoder.js';
import { ScoreTally } from './text-decoding.js';

// What a lead byte and the byte after it give.
const NOT_A_CHARACTER = 0;
const SCORED_IDEOGRAPH = 1;
const OTHER_CHARACTER = 2;
const TWO_CODE_UNITS = 3;
let pairClasses;

// Every lead byte with every trail byte the standard's Big5 decoder may map, each pair
// followed by a line feed so an unmapped one cannot run into the next.
function buildPairClasses() {
  const decoder = platformDecoder('big5');
  if (!decoder) return null;
  const pairs = [];
  for (let lead = 0x81; lead <= 0xfe; lead++) {
    for (let trail = 0x40; trail <= 0xfe; trail++) if (trail <= 0x7e || trail >= 0xa1) pairs.push((lead << 8) | trail);
  }
  const bytes = new Uint8Array(pairs.length * 3);
  pairs.forEach((pair, index) => {
    bytes[index * 3] = pair >> 8;
    bytes[index * 3 + 1] = pair & 0xff;
    bytes[index * 3 + 2] = 0x0a;
  });
  const decoded = decoder.decode(bytes);
  const classes = new Uint8Array(0x10000);
  let start = 0;
  for (const pair of pairs) {
    const end = decoded.indexOf('\n', start);
    if (end === -1) return null;
    const first = decoded.charCodeAt(start);
    if (first !== 0xfffd) {
      if (end - start === 2) classes[pair] = TWO_CODE_UNITS;
      else if (end - start === 1) classes[pair] = first >= 0x4e00 && first <= 0x9fa5 ? SCORED_IDEOGRAPH : OTHER_CHARACTER;
      else return null;
    }
    start = end + 1;
  }
  return classes;
}

// Counts what the decoder would make of the bytes: one code unit for an ASCII byte, one
// replacement character for a byte that begins no character (an unmapped pair's ASCII trail
// byte is read again on its own), the mapped pairs' code units.
export class Big5Tally extends ScoreTally {
  // Builds the table once: false where the platform has no Big5 decoder.
  static prepare() {
    if (pairClasses === undefined) pairClasses = buildPairClasses();
    return pairClasses !== null;
  }

  static forBytes(byteCount) {
    return Big5Tally.prepare() ? new Big5Tally(byteCount) : null;
  }

  constructor(byteCount) {
    super('big5', byteCount);
    this.pendingLead = -1;
  }

  decode(bytes) {
    if (bytes.length === 0) return;
    this.unread -= bytes.length;
    let start = 0;
    // the lead byte held back at the end of the last stretch, with its trail byte
    if (this.pendingLead !== -1) {
      this.count(Uint8Array.of(this.pendingLead, bytes[0]));
      start = 1;
    }
    this.pendingLead = this.count(bytes, start);
  }

  // Counts bytes[start…]; a lead byte at the very end is held back and returned, or -1.
  count(bytes, start = 0) {
    let { ideographs, replacements } = this.counts;
    let length = this.length;
    const classes = pairClasses;
    let held = -1;
    for (let i = start; i < bytes.length; i++) {
      const byte = bytes[i];
      if (byte < 0x80) {
        length++;
      } else if (byte === 0x80 || byte === 0xff) {
        replacements++;
        length++;
      } else if (i + 1 === bytes.length) {
        held = byte;
      } else {
        const trail = bytes[i + 1];
        const kind = classes[(byte << 8) | trail];
        if (kind === NOT_A_CHARACTER) {
          replacements++;
          length++;
          if (trail >= 0x80) i++;
        } else {
          i++;
          length += kind === TWO_CODE_UNITS ? 2 : 1;
          if (kind === SCORED_IDEOGRAPH) ideographs++;
        }
      }
    }
    this.counts = { ideographs, replacements };
    this.length = length;
    return held;
  }

  finish() {
    if (this.pendingLead !== -1) {
      this.counts.replacements++;
      this.length++;
      this.pendingLead = -1;
    }
    return { score: this.scoreSoFar() };
  }
}

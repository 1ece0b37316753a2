// Whether a book's bytes read as UTF-8: valid UTF-8, or UTF-8 with a little damage.

// Valid multi-byte UTF-8 sequences per invalid one from which damaged bytes still read as
// UTF-8. A real UTF-8 novel with a few stray bytes has thousands per bad one; GBK, GB18030
// and Big5 bytes rarely form a valid sequence, even in English text with a few Chinese words.
const UTF8_SEQUENCES_PER_ERROR = 100;

// Counts what the standard's UTF-8 decoder would make of the bytes, fed a stretch at a time:
// the valid sequences of two to four bytes, and the errors, each of which it turns into one
// U+FFFD. Gives up as soon as the bytes still to come can no longer lift the count of valid
// sequences to the ratio, which in GBK or Big5 text is within its first few Chinese words.
export class Utf8Damage {
  constructor(totalLength) {
    this.totalLength = totalLength;
    this.scanned = 0;
    this.hopeless = false;
    this.sequences = 0;
    this.errors = 0;
    this.needed = 0;
    this.seen = 0;
    this.lower = 0x80;
    this.upper = 0xbf;
  }

  // False once the bytes can no longer read as UTF-8.
  scan(bytes) {
    if (this.hopeless) return false;
    let { sequences, errors, needed, seen, lower, upper } = this;
    const unseenAfter = this.totalLength - this.scanned;
    const hopeless = (at) => UTF8_SEQUENCES_PER_ERROR * errors > sequences + (unseenAfter - at) / 2;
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
          if (hopeless(i)) return this.giveUp();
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
        if (hopeless(i)) return this.giveUp();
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
    Object.assign(this, { sequences, errors, needed, seen, lower, upper });
    this.scanned += bytes.length;
    return true;
  }

  giveUp() {
    this.hopeless = true;
    return false;
  }

  // Once every byte is scanned: valid UTF-8, damaged only by a sequence cut off at the very
  // end (a download broken in mid-character), or with valid multi-byte sequences outnumbering
  // the invalid ones by at least the ratio above. Scored as GB18030, three UTF-8 bytes of
  // Chinese give one and a half ideographs, so damaged UTF-8 that went to the scoring would
  // open as mojibake.
  readsAsUtf8() {
    if (this.hopeless) return false;
    if (this.errors === 0) return true;
    return this.sequences >= UTF8_SEQUENCES_PER_ERROR * (this.errors + (this.needed !== 0 ? 1 : 0));
  }
}

export function readsAsUtf8(bytes) {
  const damage = new Utf8Damage(bytes.length);
  damage.scan(bytes);
  return damage.readsAsUtf8();
}

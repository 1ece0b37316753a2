// The readings that may beat GB18030 on a book read as it arrives: UTF-8, which wins its
// ties, and Big5, which loses them; and whether the bytes still read as UTF-8 at all, which
// settles the book before any scoring.

import { Big5Tally } from './big5-scoring.js';
import { CandidateTally } from './text-decoding.js';
import { Utf8Damage } from './utf8-damage.js';

// the UTF-8 rival's texts are counted and dropped in pieces small enough to die young
const RIVAL_PIECE_BYTES = 1 << 15;

export class RivalScores {
  constructor(byteCount) {
    this.utf8 = new Utf8Damage(byteCount);
    this.rivals = [
      { tally: CandidateTally.forLabel('utf-8', byteCount, { keepText: false }), winsTies: true },
      { tally: Big5Tally.forBytes(byteCount), winsTies: false },
    ].filter((rival) => rival.tally);
  }

  // The next bytes of the book, and the least GB18030 can score: the rivals that can no
  // longer beat it are dropped.
  feed(bytes, gb18030AtLeast) {
    this.utf8.scan(bytes);
    for (const { tally } of this.rivals) {
      for (let at = 0; at < bytes.length; at += RIVAL_PIECE_BYTES) tally.decode(bytes.subarray(at, at + RIVAL_PIECE_BYTES));
    }
    this.rivals = this.rivals.filter(({ tally, winsTies }) => tally.canStillWin(gb18030AtLeast, winsTies));
  }

  // What the bytes so far show: whether they can still read as UTF-8, and the scores so far.
  soFar() {
    return {
      mayReadAsUtf8: !this.utf8.hopeless,
      scores: this.rivals.map(({ tally, winsTies }) => ({ score: tally.scoreSoFar(), winsTies })),
    };
  }

  // Once every byte is fed.
  finish() {
    return {
      readsAsUtf8: this.utf8.readsAsUtf8(),
      scores: this.rivals.map(({ tally, winsTies }) => ({ score: tally.finish().score, winsTies })),
    };
  }
}

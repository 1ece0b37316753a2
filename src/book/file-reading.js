// Reading a chosen file into the book's text. A GB18030 book, the usual kind, is decoded as
// its bytes arrive, into one store of code units, while the next stretch of the file is on its
// way: the file's reading and the decoding overlap. Whenever another reading could win, the
// file is read whole and decoded as any other book, so a book opens exactly as its whole
// bytes decode.

import { Big5Tally } from './big5-scoring.js';
import { withStretches } from './file-stretches.js';
import { Gb18030Reading } from './gb18030-reading.js';
import { prepareRivalScoring, startRivalScoring } from './rival-scoring.js';
import { decodeBook, scoreAtLeast, tableReadingScore } from './text-decoding.js';

// how much of a book shows what kind it is
const PROBE_BYTES = 1 << 20;

// The book's normalised text, and `textAsDecoded()` that gives its text as decoded; rejects
// when the file cannot be read.
export async function readBookFile(file) {
  const streamed = await readGb18030AsItArrives(file);
  if (streamed) return streamed;
  const { text, normalized } = decodeBook(new Uint8Array(await file.arrayBuffer()));
  return { normalized, textAsDecoded: () => text };
}

// The tables of the reading as it arrives take tens of milliseconds to build, and the worker
// that scores its rivals longer to load; made while the page is idle, they do not hold up the
// first book the reader opens. Resolves once they are ready.
export function prepareBookReading() {
  Gb18030Reading.prepare();
  Big5Tally.prepare();
  return prepareRivalScoring();
}

// Null when the book may be no GB18030 book after all, or when this engine cannot stream it.
// The rivals are scored on a worker unless `rivalsInWorker` is false.
export async function readGb18030AsItArrives(file, { rivalsInWorker = true } = {}) {
  if (file.size === 0) return null;
  const reading = Gb18030Reading.forBytes(file.size);
  if (!reading) return null;
  const rivals = startRivalScoring(file, PROBE_BYTES, { inWorker: rivalsInWorker });
  try {
    const readWhole = await withStretches(file, (stretches) => readStretches(stretches, reading, rivals, file.size));
    if (!readWhole) return null;
    const final = await rivals.finish();
    // bytes that read as UTF-8 are a UTF-8 book whatever the scores
    if (!final || final.readsAsUtf8) return null;
    return beatenBy(final.scores, reading) ? null : reading.texts();
  } finally {
    rivals.stop();
  }
}

// UTF-8 wins its ties with GB18030, Big5 loses them.
function beatenBy(scores, reading) {
  const score = tableReadingScore(reading);
  return scores.some((rival) => rival.score > score || (rival.winsTies && rival.score === score));
}

// True once every stretch went through the tables, null where the reading gave up.
async function readStretches(stretches, reading, rivals, byteCount) {
  // the bytes of a sequence that the last stretch cut off, moved to the front of the store
  let carried = 0;
  let received = 0;
  let probed = false;
  for (;;) {
    const { store, length, done } = await stretches.read(carried);
    const bytes = store.subarray(0, carried + length);
    received += length;
    const read = reading.read(bytes, done);
    if (read < 0) return null;
    rivals.feed(store.subarray(carried, carried + length), scoreAtLeast(reading.ideographs, byteCount));
    // Bytes that begin as UTF-8 or as Big5 are most likely a book of that kind, which the
    // whole reading settles.
    const early = !probed && (received >= PROBE_BYTES || done) ? rivals.soFar() : null;
    if (early) {
      if (early.mayReadAsUtf8 || !gb18030Leads(reading, early.scores)) return null;
      probed = true;
    }
    if (done) return true;
    bytes.copyWithin(0, read);
    carried = bytes.length - read;
  }
}

const gb18030Leads = (reading, scores) => scores.every(({ score }) => score <= tableReadingScore(reading));

// Reading a chosen file into the book's text. A GB18030 book, the usual kind, is decoded as
// its bytes arrive, into one store of code units, while the next stretch of the file is on its
// way: the file's reading and the decoding overlap, and the whole file never sits in memory
// as bytes. Whenever another reading could win, the file is read whole and decoded as any
// other book, so a book opens exactly as its whole bytes decode.

import { Big5Tally } from './big5-scoring.js';
import { Gb18030Reading } from './gb18030-reading.js';
import { CandidateTally, decodeBook, scoreAtLeast, tableReadingScore } from './text-decoding.js';
import { Utf8Damage } from './utf8-damage.js';

const STRETCH_BYTES = 1 << 20;
// how much of a book shows what kind it is
const PROBE_BYTES = 1 << 20;
// the UTF-8 rival's texts are counted and dropped in pieces small enough to die young
const RIVAL_PIECE_BYTES = 1 << 15;

// The book's normalised text, and `textAsDecoded()` that gives its text as decoded; rejects
// when the file cannot be read.
export async function readBookFile(file) {
  const streamed = await readGb18030AsItArrives(file);
  if (streamed) return streamed;
  const { text, normalized } = decodeBook(new Uint8Array(await file.arrayBuffer()));
  return { normalized, textAsDecoded: () => text };
}

// The tables of the reading as it arrives take tens of milliseconds to build; built while
// the page is idle, they do not hold up the first book the reader opens.
export function prepareBookReading() {
  Gb18030Reading.prepare();
  Big5Tally.prepare();
}

// The engine may collect a stream that only its own pending read refers to, and that read then
// never settles: the streams being read are held here.
const streamsBeingRead = new Set();

// A file's bytes as stretches in one store, each after the bytes carried over from the last:
// read straight into the store where the engine streams bytes, otherwise copied from the
// chunks it hands out. Null where the engine cannot stream the file.
function openStretches(file) {
  try {
    const stream = file.stream();
    return { stream, ...(byteStreamStretches(stream) ?? copiedStretches(stream)) };
  } catch {
    return null;
  }
}

function byteStreamStretches(stream) {
  let reader;
  try {
    reader = stream.getReader({ mode: 'byob' });
  } catch {
    return null;
  }
  let store = new Uint8Array(STRETCH_BYTES);
  return {
    reader,
    async read(carried) {
      const { value, done } = await reader.read(new Uint8Array(store.buffer, carried));
      store = new Uint8Array(value.buffer);
      return { store, length: value.length, done };
    },
  };
}

function copiedStretches(stream) {
  const reader = stream.getReader();
  const store = new Uint8Array(STRETCH_BYTES);
  let chunk = new Uint8Array(0);
  let taken = 0;
  return {
    reader,
    async read(carried) {
      if (taken === chunk.length) {
        const { value, done } = await reader.read();
        if (done) return { store, length: 0, done };
        chunk = value;
        taken = 0;
      }
      const length = Math.min(chunk.length - taken, store.length - carried);
      store.set(chunk.subarray(taken, taken + length), carried);
      taken += length;
      return { store, length, done: false };
    },
  };
}

// Null when the book may be no GB18030 book after all, or when this engine cannot stream it.
export async function readGb18030AsItArrives(file) {
  if (file.size === 0) return null;
  const stretches = openStretches(file);
  if (!stretches) return null;
  streamsBeingRead.add(stretches.stream);
  try {
    const texts = await readStretchesAsGb18030(stretches, file.size);
    if (!texts) stretches.reader.cancel().catch(() => {});
    return texts;
  } finally {
    streamsBeingRead.delete(stretches.stream);
  }
}

// UTF-8 wins its ties with GB18030, Big5 loses them.
function rivalsFor(byteCount) {
  return [
    { tally: CandidateTally.forLabel('utf-8', byteCount, { keepText: false }), winsTies: true },
    { tally: Big5Tally.forBytes(byteCount), winsTies: false },
  ].filter((rival) => rival.tally);
}

function feedRival({ tally }, bytes) {
  for (let at = 0; at < bytes.length; at += RIVAL_PIECE_BYTES) tally.decode(bytes.subarray(at, at + RIVAL_PIECE_BYTES));
}

const gb18030Leads = (reading, rivals) => rivals.every(({ tally }) => tally.scoreSoFar() <= tableReadingScore(reading, reading.count));

async function readStretchesAsGb18030(stretches, byteCount) {
  const reading = Gb18030Reading.forBytes(byteCount);
  if (!reading) return null;
  const utf8 = new Utf8Damage(byteCount);
  let rivals = rivalsFor(byteCount);
  // the bytes of a sequence that the last stretch cut off, moved to the front of the store
  let carried = 0;
  let received = 0;
  let probed = false;
  for (;;) {
    const { store, length, done } = await stretches.read(carried);
    const fresh = store.subarray(carried, carried + length);
    const bytes = store.subarray(0, carried + length);
    received += length;
    utf8.scan(fresh);
    const read = reading.read(bytes, done);
    if (read < 0) return null;
    rivals.forEach((rival) => feedRival(rival, fresh));
    const gb18030AtLeast = scoreAtLeast(reading.ideographs, byteCount);
    rivals = rivals.filter(({ tally, winsTies }) => tally.canStillWin(gb18030AtLeast, winsTies));
    // Bytes that begin as UTF-8 or as Big5 are most likely a book of that kind. Past this
    // point the bytes can no longer read as UTF-8.
    if (!probed && (received >= PROBE_BYTES || done)) {
      if (!utf8.hopeless || !gb18030Leads(reading, rivals)) return null;
      probed = true;
    }
    if (done) break;
    bytes.copyWithin(0, read);
    carried = bytes.length - read;
  }
  const score = tableReadingScore(reading, reading.count);
  const beaten = rivals.some(({ tally, winsTies }) => {
    const rival = tally.finish().score;
    return rival > score || (winsTies && rival === score);
  });
  return beaten ? null : reading.texts();
}

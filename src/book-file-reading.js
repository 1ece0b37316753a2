// Reading a chosen file into the book's text. A GB18030 book, the usual kind, is decoded as
// its bytes arrive, into one store of code units, while the next stretch of the file is on its
// way: the file's reading and the decoding overlap, and the whole file never sits in memory
// as bytes. Whenever another reading could win, the file is read whole and decoded as any
// other book, so a book opens exactly as its whole bytes decode.

import { Big5Tally } from './big5-scoring.js';
import { Gb18030Reading } from './gb18030-reading.js';
import { CandidateTally, decodeBook, scoreAtLeast, scoreOf } from './text-decoding.js';
import { Utf8Damage } from './utf8-damage.js';

const STRETCH_BYTES = 1 << 20;
// how much of a book shows what kind it is
const PROBE_BYTES = 1 << 20;
// the UTF-8 rival's texts are counted and dropped in pieces small enough to die young
const RIVAL_PIECE_BYTES = 1 << 15;

// The text as decoded and its normalised text; rejects when the file cannot be read.
export async function readBookFile(file) {
  return (await readGb18030AsItArrives(file)) ?? decodeBook(new Uint8Array(await file.arrayBuffer()));
}

// The engine may collect a stream that only its own pending read refers to, and that read then
// never settles: the streams being read are held here.
const streamsBeingRead = new Set();

// Null where the engine cannot read a file's bytes into a store of the reader's own.
function openByteStream(file) {
  try {
    const stream = file.stream();
    return { stream, reader: stream.getReader({ mode: 'byob' }) };
  } catch {
    return null;
  }
}

// Null when the book may be no GB18030 book after all, or when this engine cannot stream it.
export async function readGb18030AsItArrives(file) {
  if (file.size === 0) return null;
  const opened = openByteStream(file);
  if (!opened) return null;
  streamsBeingRead.add(opened.stream);
  try {
    const texts = await readStreamAsGb18030(opened.reader, file.size);
    if (!texts) opened.reader.cancel().catch(() => {});
    return texts;
  } finally {
    streamsBeingRead.delete(opened.stream);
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

const gb18030Score = (reading, length) => scoreOf({ ideographs: reading.ideographs, replacements: 0 }, length);

const gb18030Leads = (reading, rivals) => rivals.every(({ tally }) => tally.scoreSoFar() <= gb18030Score(reading, reading.count));

async function readStreamAsGb18030(reader, byteCount) {
  const reading = Gb18030Reading.forBytes(byteCount);
  if (!reading) return null;
  const utf8 = new Utf8Damage(byteCount);
  let rivals = rivalsFor(byteCount);
  let buffer = new ArrayBuffer(STRETCH_BYTES);
  // the bytes of a sequence that the last stretch cut off, moved to the front of the store
  let carried = 0;
  let received = 0;
  let probed = false;
  for (;;) {
    const { value, done } = await reader.read(new Uint8Array(buffer, carried));
    buffer = value.buffer;
    const fresh = new Uint8Array(buffer, carried, value.length);
    const bytes = new Uint8Array(buffer, 0, carried + value.length);
    received += value.length;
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
  const texts = reading.texts();
  const score = gb18030Score(reading, texts.text.length);
  const beaten = rivals.some(({ tally, winsTies }) => {
    const rival = tally.finish().score;
    return rival > score || (winsTies && rival === score);
  });
  return beaten ? null : texts;
}

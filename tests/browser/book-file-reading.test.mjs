// A chosen file read as it arrives: a GB18030 book is decoded stretch by stretch, from a byte
// stream or from the chunks of a plain one, with its rivals scored on a worker or on the
// page; every other book falls back to the reading of its whole bytes, and all give the same
// texts. The Big5
// scoring and the GB18030 tables come from the browser's own decoders, so they are checked here.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import iconv from 'iconv-lite';
import { startBrowser, openReader } from './reader-harness.mjs';
import { novel, seededRandom, TRADITIONAL_PROSE, utf8 } from '../book-fixtures.mjs';

const MEGABYTE = 1 << 20;
const joined = (...parts) => new Uint8Array(Buffer.concat(parts.map((part) => Buffer.from(part))));
const withCrLf = (text) => text.replace(/\n/g, '\r\n');
// long enough to reach past the stretch that shows what kind of book it is
const longNovel = withCrLf(novel(60, 10));
const random = seededRandom(31);

// name, bytes, whether the GB18030 reading as the file arrives keeps the book, its rivals
// scored on the page
const CASES = [
  ['a GB18030 novel with CR LF, an odd byte first so pairs straddle the stretches', joined([0x41], iconv.encode(`${longNovel}€\u00e5`, 'gb18030')), true],
  ['a GBK novel with LF line ends', iconv.encode(novel(60, 10), 'gbk'), true],
  ['a GB18030 novel whose line ends mix CR LF, LF and a lone CR', iconv.encode(`${longNovel}\n末\r尾\r\n`, 'gb18030'), true],
  ['a GB18030 novel with CR LF that ends on a lone CR', iconv.encode(`\r\n${longNovel}\r`, 'gb18030'), true],
  ['a GB18030 novel with a character beyond the plane near its end', iconv.encode(`${longNovel}𠀀。`, 'gb18030'), false],
  ['GBK prose that Big5 outscores only through its later stretches', joined(iconv.encode(longNovel.slice(0, 400_000), 'gbk'), iconv.encode(TRADITIONAL_PROSE.repeat(80_000), 'big5')), false],
  ['a Big5 novel', iconv.encode(TRADITIONAL_PROSE.repeat(40_000), 'big5'), false],
  ['a UTF-8 novel', utf8(longNovel), false],
  ['a cut-off UTF-8 novel', joined(utf8(longNovel), [0xe5, 0xad]), false],
  ['two megabytes of ASCII before GB18030 prose', joined(utf8('a'.repeat(2 * MEGABYTE)), iconv.encode(longNovel, 'gb18030')), false],
  ['random bytes', Uint8Array.from({ length: 2 * MEGABYTE }, () => random(256)), false],
  ['bytes valid in GB18030 alone', Uint8Array.from({ length: 2 * MEGABYTE }, () => 0x81 + random(0x7e)), true],
];

describe('reading a chosen file as it arrives', { timeout: 120_000 }, () => {
  let browser;
  let page;
  before(async () => {
    browser = await startBrowser();
    page = await openReader(browser);
  });
  after(async () => {
    await browser?.close();
  });

  for (const [name, bytes, streamed] of CASES) {
    test(name, async () => {
      const result = await page.evaluate(async (base64) => {
        const bytes = Uint8Array.from(atob(base64), (char) => char.charCodeAt(0));
        const [{ prepareBookReading, readBookFile, readGb18030AsItArrives }, { decodeBook, scoreDecode }, { normalizedReaderText }] = await Promise.all([
          import('/book/file-reading.js'),
          import('/book/text-decoding.js'),
          import('/book/text-pipeline.js'),
        ]);
        if (!(await prepareBookReading())) return { workerJobs: 'no worker started' };
        const file = new File([bytes], 'book.txt');
        // as an engine without byte streams hands a file out: chunks of its own sizes, copied
        const sizes = [65_537, 3, 1, 250_000];
        const chunked = {
          size: bytes.length,
          stream: () => new ReadableStream({
            start(controller) {
              for (let at = 0, index = 0; at < bytes.length; at += sizes[index++ % sizes.length]) {
                controller.enqueue(bytes.slice(at, at + sizes[index % sizes.length]));
              }
              controller.close();
            },
          }),
        };
        // the books handed to the worker that scores the rivals, counted
        let workerJobs = 0;
        const post = Worker.prototype.postMessage;
        Worker.prototype.postMessage = function postCounted(message, ...rest) {
          if (message.file) workerJobs++;
          return post.call(this, message, ...rest);
        };
        const asItArrives = await readGb18030AsItArrives(file);
        Worker.prototype.postMessage = post;
        const inThread = await readGb18030AsItArrives(file, { rivalsInWorker: false });
        const inChunks = await readGb18030AsItArrives(chunked);
        const read = await readBookFile(file);
        const whole = decodeBook(bytes);
        // every candidate decoded whole and sorted by score, as the rules read
        const best = ['utf-8', 'gb18030', 'gbk', 'big5']
          .map((label) => new TextDecoder(label).decode(bytes))
          .map((text) => ({ text, score: scoreDecode(text) }))
          .sort((a, b) => b.score - a.score)[0].text;
        const same = (a, b) => a.textAsDecoded() === b.text && a.normalized === b.normalized;
        return {
          workerJobs,
          streamed: asItArrives !== null,
          streamedInThread: inThread !== null,
          inThreadSame: inThread === null || same(inThread, whole),
          streamedInChunks: inChunks !== null,
          chunksSame: inChunks === null || same(inChunks, whole),
          streamedSame: asItArrives === null || same(asItArrives, whole),
          readSame: same(read, whole),
          normalizedRight: whole.normalized === normalizedReaderText(whole.text),
          bestScoring: whole.text === best,
        };
      }, Buffer.from(bytes).toString('base64'));
      assert.equal(result.workerJobs, 1);
      assert.equal(result.streamedInThread, streamed);
      // The worker's first scores may come too late to stop the reading early; it then ends
      // with the book the whole reading gives.
      if (streamed) assert.equal(result.streamed, true, 'the rivals scored on a worker decide otherwise');
      assert.ok(result.inThreadSame, 'the reading with its rivals scored on the page differs from the whole reading');
      assert.equal(result.streamedInChunks, streamed, 'chunks copied from a plain stream decide otherwise');
      assert.ok(result.chunksSame, 'the reading of copied chunks differs from the whole reading');
      assert.ok(result.streamedSame, 'the reading as it arrives differs from the whole reading');
      assert.ok(result.readSame, 'readBookFile differs from the whole reading');
      assert.ok(result.normalizedRight);
      // where damaged UTF-8 reads as UTF-8, the scoring does not decide
      if (!name.includes('UTF-8')) assert.ok(result.bestScoring, 'the whole reading is not the best-scoring one');
    });
  }

  test('the Big5 tally scores as the browser decoder reads, split anywhere', async () => {
    const wrong = await page.evaluate(async () => {
      const [{ Big5Tally }, { scoreDecode }] = await Promise.all([import('/book/big5-scoring.js'), import('/book/text-decoding.js')]);
      let seed = 17;
      const random = (n) => {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        return seed % n;
      };
      const native = new TextDecoder('big5');
      const failures = [];
      for (let round = 0; round < 6000; round++) {
        // mostly lead bytes, so pairs of every kind meet, with ASCII and stray bytes between
        const bytes = Uint8Array.from({ length: 1 + random(60) }, () => (random(3) ? 0x81 + random(0x7e) : random(256)));
        const tally = Big5Tally.forBytes(bytes.length);
        for (let at = 0; at < bytes.length; ) {
          const stretch = 1 + random(6);
          tally.decode(bytes.subarray(at, at + stretch));
          at += stretch;
        }
        if (tally.finish().score !== scoreDecode(native.decode(bytes))) failures.push(round);
      }
      return failures;
    });
    assert.deepEqual(wrong, []);
  });
});

// Sending the reading memory's queued save at once when the reader goes away, and waiting
// for every save still on its way to the host.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { state, pageVars, initialState } from '../../src/state.js';
import { openBook, readChosenBook } from '../../src/book/book.js';
import { flushReaderMemorySave, queueReaderMemorySave, saveReaderMemoryNow } from '../../src/memory/save.js';

const TEXT = ['第一章 山门', '　　' + '山路很长。'.repeat(300), '第二章 下山', '　　' + '雨下个不停。'.repeat(300)].join('\n\n');

// A host that answers only when the test says so.
function heldHost() {
  const calls = [];
  globalThis.hostBridge = {
    invoke(command, args) {
      const call = { command, args: structuredClone(args) };
      calls.push(call);
      return new Promise((resolve, reject) => Object.assign(call, { resolve, reject }));
    },
  };
  return calls;
}

const turns = () => new Promise((resolve) => setImmediate(resolve));

function watch(promise) {
  const watched = { settled: false, rejected: false };
  promise.then(() => { watched.settled = true; }, () => { watched.rejected = true; });
  return watched;
}

async function importTheBook() {
  const bytes = new TextEncoder().encode(TEXT);
  const file = { name: '山门.txt', size: bytes.length, lastModified: 1000, arrayBuffer: async () => bytes.buffer };
  const book = await readChosenBook(file);
  assert.ok(book);
  openBook(file, book);
}

beforeEach(async () => {
  Object.assign(state, initialState(), { memoryReady: true });
  pageVars.memorySaveTimer = null;
  await importTheBook();
  pageVars.memorySnapshotDirty = false;
});
afterEach(() => {
  clearTimeout(pageVars.memorySaveTimer);
  pageVars.memorySaveTimer = null;
  delete globalThis.hostBridge;
});

test('a queued save goes out at once, and the flush settles with its answer, never before', async () => {
  const calls = heldHost();
  state.pageIndex = 2;
  queueReaderMemorySave();
  const flush = watch(flushReaderMemorySave());
  assert.deepEqual(calls.map((call) => [call.command, call.args.progress.pageIndex]), [['update_reader_progress', 2]]);
  assert.equal(pageVars.memorySaveTimer, null, 'the delayed save is not sent a second time');
  await turns();
  assert.equal(flush.settled, false);
  calls[0].resolve([]);
  await turns();
  assert.equal(flush.settled, true);
  assert.equal(state.memoryStatus, '已记住：第 3 页');
});

test('a save queued while the flush waits, say by a book that opened, goes too before it settles', async () => {
  const calls = heldHost();
  queueReaderMemorySave();
  const flush = watch(flushReaderMemorySave());
  state.pageIndex = 1;
  queueReaderMemorySave();
  calls[0].resolve([]);
  await turns();
  assert.deepEqual(calls.map((call) => call.args.progress.pageIndex), [0, 1]);
  assert.equal(flush.settled, false);
  calls[1].resolve([]);
  await turns();
  assert.equal(flush.settled, true);
});

test('the flush waits for every save already sent, and sends none when none is queued', async () => {
  const calls = heldHost();
  const first = saveReaderMemoryNow();
  state.pageIndex = 1;
  saveReaderMemoryNow();
  const flush = watch(flushReaderMemorySave());
  assert.equal(calls.length, 2);
  calls[1].resolve([]);
  await turns();
  assert.equal(flush.settled, false, 'the first save still waits for its answer');
  calls[0].resolve([]);
  await first;
  await turns();
  assert.equal(flush.settled, true);
  assert.equal(calls.length, 2);
});

test('the flush never rejects, and waits for the whole book sent again after "未找到"', async () => {
  const cases = [
    ['a refused save', (calls) => calls[0].reject('磁盘已满'), 1, '记忆保存失败：磁盘已满'],
    ['a book the host does not know yet', (calls) => calls[0].reject('未找到这本书的记忆'), 2, '已记住：第 1 页'],
  ];
  for (const [what, answer, sent, status] of cases) {
    pageVars.memorySnapshotDirty = false;
    const calls = heldHost();
    queueReaderMemorySave();
    const flush = watch(flushReaderMemorySave());
    answer(calls);
    await turns();
    if (calls.length > 1) {
      assert.equal(flush.settled, false, what);
      assert.equal(calls[1].command, 'save_reader_memory', what);
      calls[1].resolve([]);
      await turns();
    }
    assert.deepEqual([flush.settled, flush.rejected, calls.length, state.memoryStatus], [true, false, sent, status], what);
  }
});

test('with nothing queued or nothing allowed, the flush sends nothing and settles at once', async () => {
  const cases = [
    ['nothing queued', () => {}],
    ['memory mode turned off after the save was queued', () => {
      queueReaderMemorySave();
      state.settings.memoryMode = false;
    }],
  ];
  for (const [what, arrange] of cases) {
    const calls = heldHost();
    arrange();
    const flush = watch(flushReaderMemorySave());
    await turns();
    assert.deepEqual([flush.settled, calls.length], [true, 0], what);
  }
});

import { test, describe, beforeEach, afterEach, mock } from 'node:test';
import assert from 'node:assert/strict';
import iconv from 'iconv-lite';
import { state, pageVars, initialState, sampleText, hasImportedBook } from '../../src/state.js';
import { bookText } from '../../src/book/text.js';
import { openBook, readChosenBook } from '../../src/book/book.js';
import { queueReaderMemorySave, saveReaderMemoryNow } from '../../src/memory/save.js';
import { bookOpenedBy, chooseBook, forgetAnswered, forgetting } from '../../src/memory/owner.js';
import { adoptMemoryRecord, bookmarkCurrentPage, resetCurrentBook } from '../../src/memory/book.js';
import { adoptedBook, bookmarkId, bookmarkTitle, normalizeBookmarks, retriesAsSnapshot } from '../../src/memory/records.js';
import { fileKeyOf, paginate } from '../../src/book/text-pipeline.js';
import { NO_PAGES } from '../../src/book/page-list.js';

const NOT_STORED = '未找到这本书的记忆';
const CHAPTERED = ['第一章 山门', '　　' + '山路很长。'.repeat(300), '第二章 下山', '　　' + '雨下个不停。'.repeat(300)].join('\n\n');

// A host whose answers the test gives by hand, call by call, or at once by `respond`.
function fakeHost(respond) {
  const calls = [];
  globalThis.hostBridge = {
    invoke(command, args) {
      const call = { command, args: structuredClone(args) };
      calls.push(call);
      const answer = new Promise((resolve, reject) => Object.assign(call, { resolve, reject }));
      if (respond) Promise.resolve().then(() => respond(call));
      return answer;
    },
  };
  return calls;
}

const summaries = (...keys) => keys.map((fileKey, i) => ({ bookName: fileKey, fileKey, pageIndex: i, updatedAt: 1000 - i }));
const byAnswer = (call) => call.resolve(summaries(call.args.memory?.fileKey ?? call.args.progress.fileKey));
const commands = (calls) => calls.map((call) => call.command);
const waitForCalls = async (calls, count) => {
  while (calls.length < count) await new Promise((resolve) => setImmediate(resolve));
};

function bookFile(name, text, lastModified = 1000) {
  const bytes = new TextEncoder().encode(text);
  return { name, size: bytes.length, lastModified, arrayBuffer: async () => bytes.buffer };
}

// As the import opens a file: a new opening of the open book.
async function openFile(file, place) {
  const opening = chooseBook();
  const book = await readChosenBook(file);
  assert.notEqual(book, null);
  bookOpenedBy(opening, fileKeyOf(file));
  openBook(file, book, place);
}

const importBook = (name, text = CHAPTERED) => openFile(bookFile(name, text));

beforeEach(() => {
  Object.assign(state, initialState(), { memoryReady: true });
  pageVars.memorySnapshotDirty = false;
  clearTimeout(pageVars.memorySaveTimer);
  pageVars.memorySaveTimer = null;
});
afterEach(() => {
  delete globalThis.hostBridge;
});

describe('the save queue', () => {
  // Such a book's text as decoded is made from its normalised text only when a save needs it.
  test('a GB18030 book with CR LF line ends is saved with the line ends of its file', async () => {
    const calls = fakeHost(byAnswer);
    const text = `${CHAPTERED}\n`.replaceAll('\n', '\r\n');
    const file = new File([iconv.encode(text, 'gb18030')], '山门.txt', { lastModified: 1000 });
    await openFile(file);
    assert.equal(hasImportedBook(), true);
    assert.equal(bookText(), `${CHAPTERED}\n`);
    await saveReaderMemoryNow();
    assert.equal(calls[0].args.memory.text, text);
  });

  test('the first save after an import sends the whole book, later ones the progress alone', async () => {
    const calls = fakeHost(byAnswer);
    await importBook('山门.txt');
    state.bookmarks = normalizeBookmarks([{ id: 'b', title: 't', pageIndex: 0, pageOffset: 0, createdAt: 5 }]);
    await saveReaderMemoryNow();
    state.pageIndex = 1;
    await saveReaderMemoryNow();

    assert.deepEqual(commands(calls), ['save_reader_memory', 'update_reader_progress']);
    const [snapshot, update] = calls.map((call) => call.args);
    assert.deepEqual(Object.keys(snapshot.memory), ['bookName', 'fileKey', 'pageIndex', 'pageOffset', 'bookmarks', 'text']);
    assert.equal(snapshot.memory.text, CHAPTERED);
    assert.deepEqual(Object.keys(update), ['progress']);
    assert.deepEqual(update.progress, {
      bookName: '山门', fileKey: `山门.txt:${new TextEncoder().encode(CHAPTERED).length}:1000`,
      pageIndex: 1, pageOffset: state.pages.offsetAt(1), bookmarks: state.bookmarks,
    });
    assert.deepEqual(state.memoryList, summaries(update.progress.fileKey));
    assert.deepEqual([state.memoryStatus, state.memoryStatusError], ['已记住：第 2 页', false]);
  });

  test('a file opened at its remembered place keeps its bookmarks and is stored whole there', async () => {
    const calls = fakeHost(byAnswer);
    const bookmarks = normalizeBookmarks([{ id: 'm', title: '第二章 下山 · 第 3 页', pageIndex: 2, pageOffset: 2000, createdAt: 7 }]);
    await openFile(bookFile('山门.txt', CHAPTERED), { offset: 2000, bookmarks });
    assert.equal(state.pageIndex, [...state.pages].findLastIndex((page) => page.offset <= 2000));
    assert.notEqual(state.pageIndex, 0);
    await saveReaderMemoryNow();
    const { memory } = calls[0].args;
    assert.deepEqual([calls[0].command, memory.pageIndex, memory.pageOffset, memory.bookmarks, memory.text],
      ['save_reader_memory', state.pageIndex, state.pages.offsetAt(state.pageIndex), bookmarks, CHAPTERED]);
  });

  test('a burst of queued saves sends one, after the last; nothing is sent while saves are not allowed', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const calls = fakeHost(byAnswer);
    await importBook('a.txt');
    for (let i = 0; i < 5; i++) {
      queueReaderMemorySave();
      t.mock.timers.tick(400);
    }
    assert.equal(calls.length, 0);
    t.mock.timers.tick(50);
    assert.deepEqual(commands(calls), ['save_reader_memory']);

    const blocked = [
      ['before boot allows saves', () => { state.memoryReady = false; }],
      ['with memory mode off', () => { state.settings.memoryMode = false; }],
      ['with no book open', () => resetCurrentBook()],
    ];
    for (const [why, block] of blocked) {
      Object.assign(state, { memoryReady: true, settings: { ...state.settings, memoryMode: true } });
      await importBook('a.txt');
      block();
      queueReaderMemorySave(0);
      t.mock.timers.tick(1000);
      await saveReaderMemoryNow();
      assert.equal(calls.length, 1, why);
    }
  });

  test('memory mode turned off after a save was queued sends nothing when it comes due', async (t) => {
    t.mock.timers.enable({ apis: ['setTimeout'] });
    const calls = fakeHost(byAnswer);
    await importBook('a.txt');
    queueReaderMemorySave();
    state.settings.memoryMode = false;
    t.mock.timers.tick(450);
    await Promise.resolve();
    assert.equal(calls.length, 0);
  });

  test('without the host a save says the desktop memory cannot be written', async () => {
    await importBook('a.txt');
    await saveReaderMemoryNow();
    assert.deepEqual([state.memoryStatus, state.memoryStatusError], ['当前环境不能写入桌面记忆', true]);
  });
});

describe('the retry rule', () => {
  const rejectWith = (rule) => (call) => {
    const error = rule(call);
    if (error === undefined) byAnswer(call);
    else call.reject(error);
  };

  test('a progress update of a book the store does not know is followed by exactly one whole-book save', async () => {
    const calls = fakeHost(rejectWith((call) => (call.command === 'update_reader_progress' ? NOT_STORED : undefined)));
    adoptMemoryRecord({ bookName: '旧书', fileKey: '', text: CHAPTERED, pageIndex: 0, pageOffset: 0 });
    state.pages = paginate('x', state.settings);
    assert.equal(await saveReaderMemoryNow(), true);
    assert.deepEqual(commands(calls), ['update_reader_progress', 'save_reader_memory']);
    assert.equal(calls[1].args.memory.fileKey, 'memory:旧书');
    assert.equal(calls[1].args.memory.text, CHAPTERED);
    assert.equal(pageVars.memorySnapshotDirty, false);
    assert.equal(state.memoryStatus, '已记住：第 1 页');
  });

  const failures = [
    ['a failing snapshot is reported and not repeated', (call) => (call.command === 'save_reader_memory' ? '磁盘已满' : undefined), true,
      ['save_reader_memory'], '记忆保存失败：磁盘已满', true],
    ['the retry that fails too is reported once', () => NOT_STORED, false,
      ['update_reader_progress', 'save_reader_memory'], `记忆保存失败：${NOT_STORED}`, true],
    ['another failure of an update is reported without a retry', () => new Error('invalid args'), false,
      ['update_reader_progress'], '记忆保存失败：invalid args', false],
  ];
  // `snapshotAfter`: whether the next save sends the whole book
  for (const [name, rule, snapshot, sent, status, snapshotAfter] of failures) {
    test(name, async () => {
      const calls = fakeHost(rejectWith(rule));
      await importBook('a.txt');
      pageVars.memorySnapshotDirty = snapshot;
      assert.equal(await saveReaderMemoryNow(), false, 'a switch waiting on it stays put');
      assert.deepEqual(commands(calls), sent);
      assert.deepEqual([state.memoryStatus, state.memoryStatusError], [status, true]);
      assert.equal(pageVars.memorySnapshotDirty, snapshotAfter);
    });
  }

  test('the rule itself', () => {
    const cases = [
      [{ snapshotPending: false, message: NOT_STORED, bookOpen: true }, true],
      [{ snapshotPending: true, message: NOT_STORED, bookOpen: true }, false],
      [{ snapshotPending: false, message: NOT_STORED, bookOpen: false }, false],
      [{ snapshotPending: false, message: '权限不足', bookOpen: true }, false],
    ];
    for (const [input, expected] of cases) assert.equal(retriesAsSnapshot(input), expected, JSON.stringify(input));
  });
});

describe('saves held while the host forgets', () => {
  test('each forget holds the open book until its own answer', async () => {
    const calls = fakeHost(byAnswer);
    await importBook('a.txt');
    bookOpenedBy(chooseBook(), state.fileKey);
    const one = forgetting(state.fileKey);
    const all = forgetting();
    forgetAnswered(one, false);
    assert.equal(await saveReaderMemoryNow(), true, 'nothing to store is no failure');
    assert.equal(calls.length, 0, 'the clear still holds it');
    forgetAnswered(all, false);
    await saveReaderMemoryNow();
    assert.deepEqual(commands(calls), ['save_reader_memory']);
  });

  test('a forget holds the books chosen before it, not one chosen after it', async () => {
    const calls = fakeHost(byAnswer);
    const cases = [['chosen before', true], ['chosen after', false]];
    for (const [when, held] of cases) {
      let choice = chooseBook();
      const forget = forgetting();
      if (!held) choice = chooseBook();
      await importBook(`${when}.txt`);
      bookOpenedBy(choice, state.fileKey);
      const sent = calls.length;
      await saveReaderMemoryNow();
      assert.equal(calls.length - sent, held ? 0 : 1, when);
      forgetAnswered(forget, false);
    }
  });
});

describe('races between saves', () => {
  test('a book imported while a progress update of the last one is in flight is still stored whole', async () => {
    const calls = fakeHost();
    adoptMemoryRecord({ bookName: '甲', fileKey: 'a', text: CHAPTERED, pageIndex: 0, pageOffset: 0 });
    state.pages = paginate('x', state.settings);
    const inFlight = saveReaderMemoryNow();
    await waitForCalls(calls, 1);
    await importBook('乙.txt', '乙书的正文。');
    const keyOfB = state.fileKey;
    calls[0].resolve(summaries('a'));
    await inFlight;
    assert.equal(pageVars.memorySnapshotDirty, true, "the old book's answer leaves the new book to be stored whole");
    assert.deepEqual(state.memoryList.map((entry) => entry.fileKey), ['a'], 'but brings the list');

    const next = saveReaderMemoryNow();
    await waitForCalls(calls, 2);
    assert.deepEqual([calls[1].command, calls[1].args.memory.fileKey, calls[1].args.memory.text],
      ['save_reader_memory', keyOfB, '乙书的正文。']);
    calls[1].resolve(summaries(keyOfB, 'a'));
    await next;
    assert.equal(calls.length, 2);
    assert.deepEqual(state.memoryList.map((entry) => entry.fileKey), [keyOfB, 'a']);
  });

  test('a snapshot overtaken by the next save is sent again until one succeeds', async () => {
    const calls = fakeHost();
    await importBook('a.txt');
    const first = saveReaderMemoryNow();
    state.pageIndex = 1;
    const second = saveReaderMemoryNow();
    await waitForCalls(calls, 2);
    assert.deepEqual(commands(calls), ['save_reader_memory', 'save_reader_memory']);
    assert.deepEqual(calls.map((call) => call.args.memory.pageIndex), [0, 1]);
    calls[0].reject('磁盘已满');
    calls[1].resolve(summaries('a.txt'));
    await Promise.all([first, second]);
    assert.equal(pageVars.memorySnapshotDirty, false);
  });
});

describe('adopting a stored book', () => {
  const t = 't'.repeat(1000);
  const cases = [
    ['a whole record', { bookName: '书', fileKey: 'k', text: t, pageIndex: 4, pageOffset: 900 },
      { bookName: '书', lastBookName: '书', fileKey: 'k', pageIndex: 4, offset: 900 }],
    ['an empty name', { bookName: '', fileKey: 'k', text: t, pageIndex: 0, pageOffset: 0 },
      { bookName: '已恢复 TXT', lastBookName: '已恢复 TXT', fileKey: 'k', pageIndex: 0, offset: 0 }],
    ['an empty key', { bookName: '书', fileKey: '', text: t, pageIndex: 0, pageOffset: 0 },
      { bookName: '书', lastBookName: '书', fileKey: 'memory:书', pageIndex: 0, offset: 0 }],
    ['neither name nor key', { text: t },
      { bookName: '已恢复 TXT', lastBookName: '已恢复 TXT', fileKey: 'memory:已恢复 TXT', pageIndex: 0, offset: 0 }],
    ['positions that are not whole numbers', { bookName: '书', fileKey: 'k', text: t, pageIndex: 2.5, pageOffset: '120' },
      { bookName: '书', lastBookName: '书', fileKey: 'k', pageIndex: 0, offset: 0 }],
    ['a fractional offset', { bookName: '书', fileKey: 'k', text: t, pageIndex: 3, pageOffset: 10.5 },
      { bookName: '书', lastBookName: '书', fileKey: 'k', pageIndex: 3, offset: 0 }],
  ];
  for (const [name, record, expected] of cases) {
    test(name, () => {
      const { text, bookmarks, ...book } = adoptedBook(record, 77);
      assert.deepEqual(book, expected);
      assert.equal(text, t);
      assert.deepEqual(bookmarks, []);
    });
  }

  // A number past 2^53 comes back from JSON as one the page cannot write as a whole number.
  test('places and bookmarks past the end of the text are brought to its end, and the next save can be written', async () => {
    const calls = fakeHost(byAnswer);
    const far = 2 ** 64;
    const offset = adoptMemoryRecord({
      bookName: '书', fileKey: 'k', text: CHAPTERED, pageIndex: far, pageOffset: 2 ** 53 + 2,
      bookmarks: [{ id: 'a', title: '远', pageIndex: far, pageOffset: far, createdAt: far }, { id: 'b', title: '近', pageIndex: 0, pageOffset: 7, createdAt: 5 }],
    });
    assert.equal(offset, CHAPTERED.length);
    assert.deepEqual(state.bookmarks.map(({ id, pageIndex, pageOffset, createdAt }) => [id, pageIndex, pageOffset, createdAt]),
      [['b', 0, 7, 5], ['a', CHAPTERED.length, CHAPTERED.length, Number.MAX_SAFE_INTEGER]]);
    state.pages = paginate(CHAPTERED, state.settings);
    state.pageIndex = state.pages.length - 1;
    assert.equal(await saveReaderMemoryNow(), true);
    const numbers = JSON.stringify(calls[0].args).match(/-?[\d.e+]+(?=[,}\]])/g);
    assert.ok(numbers.every((number) => /^\d+$/.test(number) && Number.isSafeInteger(Number(number))), `sent: ${numbers}`);
  });

  test('the adopted book is open, clean, and carries its repaired bookmarks', () => {
    pageVars.memorySnapshotDirty = true;
    const offset = adoptMemoryRecord({
      bookName: '书', fileKey: 'k', text: CHAPTERED, pageIndex: 1, pageOffset: 50,
      bookmarks: [{ id: 'z', title: '后', pageIndex: 1, pageOffset: 90, createdAt: 2 }, { id: 'y', title: '前', pageIndex: 0, pageOffset: 10, createdAt: 1 }],
    });
    assert.equal(offset, 50);
    assert.equal(pageVars.memorySnapshotDirty, false);
    assert.deepEqual([state.bookName, state.fileKey, state.text === CHAPTERED], ['书', 'k', true]);
    assert.deepEqual(state.bookmarks.map((mark) => mark.id), ['y', 'z']);
  });

  test('forgetting the open book puts the no-book state back', () => {
    adoptMemoryRecord({ bookName: '书', fileKey: 'k', text: CHAPTERED, pageIndex: 1, pageOffset: 50, bookmarks: [{ id: 'a' }] });
    pageVars.memorySnapshotDirty = true;
    resetCurrentBook();
    assert.deepEqual(
      [state.bookName, state.lastBookName, state.fileKey, state.text, state.bookmarks, state.chapters, state.pages, state.pageIndex],
      ['未导入 TXT', '', '', sampleText, [], [], NO_PAGES, 0],
    );
    assert.equal(pageVars.memorySnapshotDirty, false);
  });
});

describe('repairing a bookmark list', () => {
  test('a value that is not a list gives an empty one', () => {
    for (const value of [undefined, null, {}, 'marks', 3]) assert.deepEqual(normalizeBookmarks(value), [], String(value));
  });

  test('each element is repaired by its own rule', () => {
    const NOW = 1_700_000_000_000;
    const cases = [
      [{ id: 'keep', title: '标题', pageIndex: 3, pageOffset: 40, createdAt: 9 },
        { id: 'keep', title: '标题', pageIndex: 3, pageOffset: 40, createdAt: 9 }],
      [{ title: '', pageIndex: 4, pageOffset: 40, createdAt: 9 }, { id: '40-9', title: '第 5 页', pageIndex: 4, pageOffset: 40, createdAt: 9 }],
      [{}, { id: `0-${NOW}`, title: '第 1 页', pageIndex: 0, pageOffset: 0, createdAt: NOW }],
      [{ id: 7, pageIndex: 1.5, pageOffset: 2.5, createdAt: '12' }, { id: '7', title: '第 1 页', pageIndex: 0, pageOffset: 0, createdAt: 12 }],
      [{ id: 'x', title: 't', pageOffset: 0, createdAt: 'soon' }, { id: 'x', title: 't', pageIndex: 0, pageOffset: 0, createdAt: NOW }],
      [null, { id: `0-${NOW}`, title: '第 1 页', pageIndex: 0, pageOffset: 0, createdAt: NOW }],
    ];
    for (const [stored, repaired] of cases) assert.deepEqual(normalizeBookmarks([stored], NOW), [repaired], JSON.stringify(stored));
  });

  test('the list comes out in reading order, equal offsets in their stored order, the input untouched', () => {
    const stored = [
      { id: 'c', title: 'c', pageIndex: 0, pageOffset: 300, createdAt: 1 },
      { id: 'a1', title: 'a', pageIndex: 0, pageOffset: 10, createdAt: 1 },
      { id: 'bad', title: 'bad', pageIndex: 0, pageOffset: -0.5, createdAt: 1 },
      { id: 'a2', title: 'a', pageIndex: 0, pageOffset: 10, createdAt: 1 },
    ];
    const copy = structuredClone(stored);
    assert.deepEqual(normalizeBookmarks(stored).map((mark) => mark.id), ['bad', 'a1', 'a2', 'c']);
    assert.deepEqual(stored, copy);
  });
});

describe('bookmark titles and ids', () => {
  test('the title names the chapter, or 正文, and the page number at the time', () => {
    assert.equal(bookmarkTitle('第二章 下山', 4), '第二章 下山 · 第 5 页');
    assert.equal(bookmarkTitle('', 0), '正文 · 第 1 页');
  });

  test('the id is the clock and up to six base-36 characters of a random fraction', () => {
    assert.equal(bookmarkId(1234, 0.5), '1234-i');
    assert.match(bookmarkId(1234, 0.123456789), /^1234-[0-9a-z]{6}$/);
    assert.equal(bookmarkId(1234, 0), '1234-');
  });

  test('a page is bookmarked under the chapter holding its start, once', async () => {
    await importBook('山门.txt');
    const second = state.chapters[1];
    state.pageIndex = [...state.pages].findIndex((page) => page.offset >= second.offset);
    const { added } = bookmarkCurrentPage();
    assert.equal(added.title, `第二章 下山 · 第 ${state.pageIndex + 1} 页`);
    assert.equal(added.pageOffset, state.pages.offsetAt(state.pageIndex));
    assert.deepEqual(bookmarkCurrentPage(), { existing: added });
    state.pageIndex = 0;
    bookmarkCurrentPage();
    assert.deepEqual(state.bookmarks.map((mark) => mark.pageOffset), [0, added.pageOffset]);
  });

  test('a page that starts on the blank line before a heading is bookmarked under that heading', async () => {
    await importBook('山门.txt');
    const second = state.chapters[1];
    state.pageIndex = [...state.pages].findIndex((page) => page.offset === second.offset - 1);
    assert.notEqual(state.pageIndex, -1, 'the fixture has a page break on the blank line before the heading');
    assert.equal(bookmarkCurrentPage().added.title, `第二章 下山 · 第 ${state.pageIndex + 1} 页`);
  });

  test('in a book without headings every title begins with 正文', async () => {
    await importBook('plain.txt', '没有章节的一段话。\n'.repeat(2000));
    state.pageIndex = 2;
    assert.match(bookmarkCurrentPage().added.title, /^正文 · 第 3 页$/);
  });
});

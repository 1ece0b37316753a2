// The reading memory when the reader acts faster than the host answers: a host whose memory
// commands are answered one at a time, in the order sent, each after a delay, as the
// program's memory worker answers them. Named races first, then random sequences of actions,
// after each of which the open book, the status line, the recent list and the store agree,
// and no later action of the reader has been undone by the late answer of an earlier one.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser, waitForBoot } from './reader-harness.mjs';
import { seededRandom, utf8 } from '../book-fixtures.mjs';

const NOT_STORED = '未找到这本书的记忆';
const IMPORTED = '已导入，方向键可直接阅读';
const RESTORED = '已恢复上次阅读进度';

const SENTENCE = '山风穿过竹林，溪水绕着石头慢慢流下去，远处有人在唱歌。';
const novel = (name) => Array.from({ length: 3 }, (_, c) =>
  [`第${c + 1}章 ${name}${c + 1}`, ...Array.from({ length: 6 }, () => `　　${name}${SENTENCE.repeat(9)}`)].join('\n\n')).join('\n\n');
const storedBook = (i) => ({
  bookName: `旧书${i}`, fileKey: `old-${i}`, text: novel(`旧书${i}`), pageIndex: 0, pageOffset: 0, bookmarks: [], updatedAt: 100 - i,
});
// the files the reader may choose; the key is made as the page makes it
const FILES = ['甲', '乙', '丙'].map((name, i) => ({ name: `${name}.txt`, text: novel(name), lastModified: 5000 + i }));
const keyOf = (file) => `${file.name}:${utf8(file.text).length}:${file.lastModified}`;
// A file of FILES as the store holds it, left in its second chapter with a bookmark there.
const storedFile = (i) => {
  const { name, text } = FILES[i];
  const pageOffset = text.indexOf('第2章');
  return {
    bookName: name.replace('.txt', ''), fileKey: keyOf(FILES[i]), text, pageIndex: 3, pageOffset, updatedAt: 50,
    bookmarks: [{ id: `mark-${i}`, title: '第2章 · 第 4 页', pageIndex: 3, pageOffset, createdAt: 7 }],
  };
};

// Runs in the page before its own script. The store follows the host's rules: 20 books,
// newest first, one active book, "未找到这本书的记忆" for the progress of a book it does not
// hold. `delays` are taken in turn for the answers; `hold(command)` keeps the queue waiting at
// the next call of that command, `fail[command]` refuses calls of it with the given text
// (`failOnce` refuses the next call only). Quitting ends the program: the memory worker still
// answers what was sent before, nothing sent after reaches it.
function orderedMemoryHost({ books, activeFileKey, delays }) {
  localStorage.clear();
  const store = { activeFileKey, books };
  const summaries = () => store.books.map(({ bookName, fileKey, pageIndex, updatedAt }) => ({ bookName, fileKey, pageIndex, updatedAt }));
  let clock = 10_000;
  const keep = () => {
    store.books.sort((a, b) => b.updatedAt - a.updatedAt);
    store.books.splice(20);
  };
  const find = (fileKey) => store.books.find((book) => book.fileKey === fileKey);
  const commands = {
    save_reader_memory({ memory }) {
      const book = { ...memory, updatedAt: clock++ };
      const at = store.books.findIndex((stored) => stored.fileKey === memory.fileKey);
      if (at === -1) store.books.push(book);
      else store.books[at] = book;
      store.activeFileKey = memory.fileKey;
      keep();
      return summaries();
    },
    update_reader_progress({ progress }) {
      const book = find(progress.fileKey);
      if (!book) throw '未找到这本书的记忆';
      const { bookName, pageIndex, pageOffset, bookmarks = [] } = progress;
      Object.assign(book, { bookName, pageIndex, pageOffset, bookmarks, updatedAt: clock++ });
      store.activeFileKey = progress.fileKey;
      keep();
      return summaries();
    },
    list_reader_memories: () => summaries(),
    load_reader_memory: () => find(store.activeFileKey) ?? store.books[0] ?? null,
    load_reader_memory_by_key({ fileKey }) {
      const book = find(fileKey);
      if (book) store.activeFileKey = fileKey;
      return book ?? null;
    },
    remove_reader_memory({ fileKey }) {
      store.books = store.books.filter((book) => book.fileKey !== fileKey);
      if (store.activeFileKey === fileKey) store.activeFileKey = store.books[0]?.fileKey ?? null;
      keep();
      return summaries();
    },
    clear_reader_memories() {
      store.books = [];
      store.activeFileKey = null;
      return null;
    },
  };
  const queue = [];
  const held = new Set();
  const wakers = [];
  const wake = () => wakers.splice(0).forEach((go) => go());
  let busy = false;
  let turn = 0;
  const host = {
    store,
    calls: [],
    fail: {},
    failOnce: {},
    hold: (command) => held.add(command),
    release: (command) => { held.delete(command); wake(); },
    idle: () => queue.length === 0 && !busy,
    quitting: false,
    // the memory calls the worker still had to answer when the program was told to quit
    pendingAtQuit: null,
  };
  async function answerInOrder() {
    busy = true;
    while (queue.length > 0) {
      const call = queue[0];
      while (held.has(call.command)) await new Promise((go) => wakers.push(go));
      await new Promise((go) => setTimeout(go, delays[turn++ % delays.length]));
      queue.shift();
      try {
        const refusal = host.failOnce[call.command] ?? host.fail[call.command];
        delete host.failOnce[call.command];
        if (refusal) throw refusal;
        call.resolve(structuredClone(commands[call.command](call.args)));
      } catch (error) {
        call.reject(error);
      }
    }
    busy = false;
  }
  const quit = (how) => {
    if (host.quitting) return;
    host.quitting = how;
    host.pendingAtQuit = queue.map((call) => [call.command, call.args.fileKey ?? null]);
    host.onQuit?.();
  };
  const listeners = new Map();
  let closeRequested = null;
  // SIGTERM, as the tray's quit: the host asks the page to close and ends two seconds later
  // at the latest; the memory worker still answers what was sent by then.
  host.terminate = () => {
    setTimeout(() => quit('bound'), 2000);
    closeRequested?.({ preventDefault() {} });
  };
  // A second copy started on the same data folder only asks this one to show its window.
  host.secondCopy = () => listeners.get('reader-window-visibility')?.(true);
  const currentWindow = {
    onCloseRequested: (handler) => {
      closeRequested = handler;
      return Promise.resolve(() => {});
    },
    close: async () => quit('closed'),
    destroy: async () => quit('closed'),
  };
  window.memoryHost = host;
  window.hostBridge = {
    event: {
      listen: async (name, handler) => {
        listeners.set(name, handler);
        return () => {};
      },
    },
    window: { getCurrent: () => currentWindow },
    invoke(command, args) {
      if (host.quitting) return new Promise(() => {});
      if (command === 'quit_app') {
        quit('closed');
        return Promise.resolve(null);
      }
      // the window's own commands are answered at once, beside the memory's queue
      if (!(command in commands)) return Promise.resolve(null);
      host.calls.push([command, args.fileKey ?? args.progress?.fileKey ?? args.memory?.fileKey ?? null]);
      return new Promise((resolve, reject) => {
        queue.push({ command, args: structuredClone(args), resolve, reject });
        if (!busy) answerInOrder();
      });
    },
  };
}

describe('the reading memory keeps the reader\'s order', { timeout: 600_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  // A page whose store holds `books`; it is not waited for, so a test may act during boot.
  async function openPage({ books = [], activeFileKey = books[0]?.fileKey ?? null, delays = [5], holding = [] } = {}) {
    const page = await browser.context.newPage();
    page.errors = [];
    page.on('pageerror', (error) => page.errors.push(error));
    await page.addInitScript(orderedMemoryHost, { books, activeFileKey, delays });
    if (holding.length > 0) {
      await page.addInitScript((commands) => commands.forEach((command) => window.memoryHost.hold(command)), holding);
    }
    await page.goto(browser.url);
    return page;
  }

  const act = (page, script, arg) => page.evaluate(script, arg);
  // a click as the reader makes it, on a control of a closed panel too
  const press = (page, css) => act(page, (selector) => document.querySelector(selector).click(), css);
  const host = (page, method, command) => page.evaluate(([m, c]) => window.memoryHost[m](c), [method, command]);
  // Starts the import and answers once the page has taken the file; `readDelay` holds the read.
  const startImport = (page, file, readDelay = 0) => act(page, async ({ name, text, lastModified, readDelay: delay }) => {
    const { importFile } = await import('/book/import.js');
    const chosen = new File([text], name, { lastModified });
    if (delay > 0) {
      const later = (read) => async (...args) => {
        await new Promise((go) => setTimeout(go, delay));
        return read.apply(chosen, args);
      };
      chosen.arrayBuffer = later(File.prototype.arrayBuffer);
      const stream = File.prototype.stream;
      chosen.stream = () => {
        const inner = stream.call(chosen).getReader();
        return new ReadableStream({
          async pull(controller) {
            await new Promise((go) => setTimeout(go, delay));
            const { done, value } = await inner.read();
            if (done) controller.close();
            else controller.enqueue(value);
          },
        });
      };
    }
    window.pendingActions = [...(window.pendingActions ?? []), importFile(chosen)];
  }, { ...file, readDelay });
  const waitForHint = (page, hint) => page.waitForFunction((want) => document.querySelector('#hint').textContent === want, hint);
  const importAndWait = async (page, file, hint = IMPORTED) => {
    await act(page, () => { document.querySelector('#hint').textContent = ''; });
    await startImport(page, file);
    await waitForHint(page, hint);
  };
  // The import asks the store where the reader left the file, so it waits for the held command
  // ahead of that question.
  const importBehind = async (page, file, held, hint = IMPORTED) => {
    await act(page, () => { document.querySelector('#hint').textContent = ''; });
    await startImport(page, file);
    await page.waitForFunction((want) => window.memoryHost.calls.some((call) => call.join() === want), `load_reader_memory_by_key,${keyOf(file)}`);
    await host(page, 'release', held);
    await waitForHint(page, hint);
  };
  // Answers the open book and the page's clock at the moment of the action.
  const memoryAction = (page, name, arg) => act(page, async ([action, key]) => {
    const actions = await import('/memory/actions.js');
    const { state, hasImportedBook } = await import('/state.js');
    const moment = { open: hasImportedBook() ? state.fileKey : null, at: performance.now() };
    window.pendingActions = [...(window.pendingActions ?? []), actions[action](key)];
    return moment;
  }, [name, arg]);

  // Every action and answer done, and no save left waiting.
  async function settle(page) {
    await act(page, async () => {
      const { pageVars } = await import('/state.js');
      const quietFor = async (ms) => {
        const calls = window.memoryHost.calls.length;
        await new Promise((go) => setTimeout(go, ms));
        return calls === window.memoryHost.calls.length && window.memoryHost.idle() && pageVars.memorySaveTimer === null;
      };
      do await Promise.all(window.pendingActions ?? []);
      while (!(await quietFor(600)));
    });
  }

  // What the reader sees, and what the store holds.
  const observe = (page) => act(page, async () => {
    const { state, hasImportedBook } = await import('/state.js');
    const { currentPageOffset } = await import('/book/text.js');
    const status = document.querySelector('#memory-status');
    return {
      bookOpen: hasImportedBook(),
      fileKey: state.fileKey,
      title: document.querySelector('#book-title').textContent,
      text: hasImportedBook() ? state.text : null,
      pageIndex: state.pageIndex,
      pageOffset: currentPageOffset(),
      bookmarks: state.bookmarks,
      hint: document.querySelector('#hint').textContent,
      status: [status.textContent, status.classList.contains('error')],
      recent: [...document.querySelectorAll('#memory-list .memory-item')].map((item) =>
        [item.querySelector('.memory-open').title, item.querySelector('.memory-note').textContent, item.classList.contains('active')]),
      store: structuredClone(window.memoryHost.store),
      calls: window.memoryHost.calls,
    };
  });

  // The screen and the store agree: the open book is the store's newest with its place and
  // bookmarks, the status says so, the recent list is the store's.
  function assertAgree(seen, why) {
    const { store } = seen;
    assert.deepEqual(seen.recent, store.books.slice(0, 8).map((book) =>
      [book.bookName, `第 ${book.pageIndex + 1} 页`, book.fileKey === seen.fileKey]), `${why}: the recent list is the store's`);
    if (seen.bookOpen) {
      const stored = store.books[0];
      assert.equal(stored?.fileKey, seen.fileKey, `${why}: the open book is the newest stored`);
      assert.equal(store.activeFileKey, seen.fileKey, `${why}: and the active one`);
      assert.deepEqual([stored.pageIndex, stored.pageOffset, stored.bookmarks, stored.text === seen.text],
        [seen.pageIndex, seen.pageOffset, seen.bookmarks, true], `${why}: stored at its place, with its bookmarks and text`);
      // the last word about the open book says it is stored, or speaks of another book, or of no change
      const [status, error] = seen.status;
      if (status.startsWith('已记住')) assert.deepEqual(seen.status, [`已记住：第 ${seen.pageIndex + 1} 页`, false], why);
      else {
        assert.ok(['这本书的记忆不存在', '已删除这本书的记忆'].includes(status) || status.startsWith('这页已有书签：'),
          `${why}: a book open and stored, yet "${status}"`);
        assert.equal(error, status === '这本书的记忆不存在', why);
      }
    } else {
      assert.ok(!seen.status[0].startsWith('已记住'), `${why}: no book open, yet "${seen.status[0]}"`);
      if (seen.status[0] === '已清空全部阅读记忆') assert.deepEqual(store.books, [], `${why}: cleared, yet books stored`);
    }
  }

  // Where the reader last saw each book: noted after every change of the screen, up to quitting.
  const watchPlaces = (page) => act(page, async () => {
    const { state, hasImportedBook } = await import('/state.js');
    const { currentPageOffset } = await import('/book/text.js');
    const places = {};
    const seenEver = {};
    // each book as it opened, beside where the reader had it last before
    const openings = [];
    let openKey = null;
    const note = () => {
      if (!hasImportedBook()) {
        openKey = null;
        return;
      }
      const place = { pageIndex: state.pageIndex, pageOffset: currentPageOffset(), bookmarks: structuredClone(state.bookmarks) };
      if (state.fileKey !== openKey) {
        openKey = state.fileKey;
        openings.push({ fileKey: openKey, place, before: places[openKey] ?? null, at: performance.now() });
      }
      (seenEver[state.fileKey] ??= []).push(JSON.stringify([place.pageIndex, place.pageOffset, place.bookmarks]));
      // with memory off the reader's place is not stored, by design
      if (state.settings.memoryMode) places[state.fileKey] = place;
      else delete places[state.fileKey];
    };
    note();
    const watcher = new MutationObserver(note);
    watcher.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    window.seenPlaces = places;
    window.seenEver = seenEver;
    window.openings = openings;
    window.memoryHost.onQuit = () => {
      watcher.disconnect();
      note();
      window.openAtQuit = hasImportedBook() ? state.fileKey : null;
    };
  });

  // Every stored book the reader has seen is stored where the reader last saw it, whichever
  // book is open now: a page turned before leaving a book is not lost.
  function assertPlacesKept(store, places, why) {
    for (const book of store.books) {
      const place = places[book.fileKey];
      if (!place) continue;
      assert.deepEqual([book.pageIndex, book.pageOffset, book.bookmarks], [place.pageIndex, place.pageOffset, place.bookmarks],
        `${why}: ${book.fileKey} is stored where the reader last saw it`);
    }
  }

  describe('named races', () => {
    test('a book imported during the restore at start stays open and is stored', async () => {
      const page = await openPage({ books: [storedBook(0), storedBook(1)], holding: ['load_reader_memory'] });
      await page.waitForFunction(() => window.memoryHost.calls.length === 1);
      await importBehind(page, FILES[0], 'load_reader_memory');
      await waitForBoot(page);
      await settle(page);
      const seen = await observe(page);
      assert.equal(seen.fileKey, keyOf(FILES[0]));
      assert.equal(seen.hint, IMPORTED);
      assertAgree(seen, 'restore overtaken');
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('a book imported during a switch stays open and is stored', async () => {
      const page = await openPage({ books: [storedBook(0), storedBook(1)] });
      await waitForBoot(page);
      await settle(page);
      await host(page, 'hold', 'load_reader_memory_by_key');
      await memoryAction(page, 'openMemoryBook', 'old-1');
      await page.waitForFunction(() => window.memoryHost.calls.at(-1)[0] === 'load_reader_memory_by_key');
      await importBehind(page, FILES[0], 'load_reader_memory_by_key');
      await settle(page);
      const seen = await observe(page);
      assert.equal(seen.fileKey, keyOf(FILES[0]));
      assertAgree(seen, 'switch overtaken');
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('clearing all during an import: the actions take effect in the order they were made', async () => {
      const cases = [
        // the clear first, then a book imported while the host clears: the book stays and is stored
        ['clear, then import', async (page) => {
          await host(page, 'hold', 'clear_reader_memories');
          await memoryAction(page, 'clearAllMemory');
          await page.waitForFunction(() => window.memoryHost.calls.at(-1)[0] === 'clear_reader_memories');
          await importBehind(page, FILES[0], 'clear_reader_memories');
        }, (seen) => {
          assert.equal(seen.fileKey, keyOf(FILES[0]));
          assert.deepEqual(seen.store.books.map((book) => book.fileKey), [keyOf(FILES[0])]);
        }],
        // a book still being read when the clear is made is cleared with the rest
        ['import, then clear', async (page) => {
          await startImport(page, FILES[0], 150);
          await memoryAction(page, 'clearAllMemory');
        }, (seen) => {
          assert.deepEqual([seen.bookOpen, seen.status, seen.store.books], [false, ['已清空全部阅读记忆', false], []]);
        }],
        // the book read while the clear is held opens, and the clear then closes it unsaved
        ['import, then clear, answered after the book opened', async (page) => {
          await host(page, 'hold', 'clear_reader_memories');
          await startImport(page, FILES[0], 150);
          await memoryAction(page, 'clearAllMemory');
          await page.waitForFunction((want) => document.querySelector('#hint').textContent === want, IMPORTED);
          await new Promise((go) => setTimeout(go, 600));
          await host(page, 'release', 'clear_reader_memories');
        }, (seen) => {
          assert.deepEqual([seen.bookOpen, seen.status, seen.store.books], [false, ['已清空全部阅读记忆', false], []]);
        }],
      ];
      for (const [name, play, expect] of cases) {
        const page = await openPage({ books: [storedBook(0), storedBook(1)] });
        await waitForBoot(page);
        await settle(page);
        await play(page);
        await settle(page);
        const seen = await observe(page);
        expect(seen);
        assertAgree(seen, name);
        assert.deepEqual(page.errors, [], name);
        await page.close();
      }
    });

    test('when the open book cannot be stored, a switch does not happen and the failure stays', async () => {
      const page = await openPage({ books: [storedBook(0), storedBook(1)] });
      await waitForBoot(page);
      await settle(page);
      await page.evaluate(() => { window.memoryHost.fail.update_reader_progress = '磁盘已满'; });
      await press(page, '#next-page');
      await memoryAction(page, 'openMemoryBook', 'old-1');
      await settle(page);
      const seen = await observe(page);
      assert.deepEqual([seen.fileKey, seen.pageIndex, seen.status], ['old-0', 1, ['记忆保存失败：磁盘已满', true]]);
      assert.ok(!seen.calls.some(([command]) => command === 'load_reader_memory_by_key'), 'the other book is not asked for');
      await page.evaluate(() => { delete window.memoryHost.fail.update_reader_progress; });
      await press(page, '#next-page');
      await settle(page);
      assertAgree(await observe(page), 'the next save stores it');
      await page.close();
    });

    test('a page turned while another book is on its way is stored before that book opens', async () => {
      const cases = [
        ['a switch', async (page, turn) => {
          await host(page, 'hold', 'load_reader_memory_by_key');
          await memoryAction(page, 'openMemoryBook', 'old-1');
          await page.waitForFunction(() => window.memoryHost.calls.at(-1)[0] === 'load_reader_memory_by_key');
          await turn();
          await host(page, 'release', 'load_reader_memory_by_key');
        }, 'old-1', 'update_reader_progress'],
        // the answer of the book left does not pass for the new book's first, whole, save
        ['an import', async (page, turn) => {
          await startImport(page, FILES[0], 60);
          await turn();
        }, keyOf(FILES[0]), 'save_reader_memory'],
      ];
      for (const [name, play, opened, firstSave] of cases) {
        const page = await openPage({ books: [storedBook(0), storedBook(1)] });
        await waitForBoot(page);
        await press(page, '#next-page');
        await press(page, '#add-bookmark');
        await settle(page);
        let left;
        await play(page, async () => {
          await press(page, '#next-page');
          left = await observe(page);
        });
        await settle(page);
        const seen = await observe(page);
        assert.equal(seen.fileKey, opened, name);
        assertAgree(seen, name);
        const stored = seen.store.books.find((book) => book.fileKey === 'old-0');
        assert.deepEqual([left.fileKey, stored.pageIndex, stored.pageOffset, stored.bookmarks],
          ['old-0', 2, left.pageOffset, left.bookmarks], `${name}: the book left is stored at its last page`);
        assert.equal(stored.bookmarks.length, 1, name);
        const saves = seen.calls.filter(([command, key]) => key === opened && command !== 'load_reader_memory_by_key');
        assert.deepEqual(saves.map(([command]) => command), [firstSave], `${name}: the opened book is saved once`);
        assert.deepEqual(page.errors, [], name);
        await page.close();
      }
    });

    test('a page turned on a book the reader chose during the start-up is stored before the next book opens', async () => {
      const page = await openPage({ books: [storedBook(0), storedBook(1)], holding: ['load_reader_memory'] });
      await page.waitForFunction(() => window.memoryHost.calls.length === 1);
      await memoryAction(page, 'openMemoryBook', 'old-1');
      await page.waitForFunction(() => window.memoryHost.calls.at(-1)[0] === 'load_reader_memory_by_key');
      // the start-up stays unfinished until the 甲 has opened
      await host(page, 'hold', 'list_reader_memories');
      await host(page, 'release', 'load_reader_memory');
      await page.waitForFunction(() => document.querySelector('#book-title').textContent === '旧书1');
      await press(page, '#next-page');
      const left = await observe(page);
      await importBehind(page, FILES[0], 'list_reader_memories');
      await waitForBoot(page);
      await settle(page);
      const seen = await observe(page);
      assert.equal(seen.fileKey, keyOf(FILES[0]));
      assertAgree(seen, 'chosen during the start-up');
      const stored = seen.store.books.find((book) => book.fileKey === 'old-1');
      assert.deepEqual([left.fileKey, stored.pageIndex, stored.pageOffset], ['old-1', 1, left.pageOffset]);
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('a page turned and a bookmark added on the restored book while the start-up goes on are stored at a quit', async () => {
      const page = await openPage({ books: [storedBook(0), storedBook(1)], holding: ['list_reader_memories'] });
      await page.waitForFunction(() => document.querySelector('#memory-status').textContent === '已恢复：旧书0');
      await watchPlaces(page);
      await press(page, '#next-page');
      await press(page, '#add-bookmark');
      await press(page, '#close-window');
      await host(page, 'release', 'list_reader_memories');
      await page.waitForFunction(() => window.memoryHost.pendingAtQuit !== null && window.memoryHost.idle());
      const { store, places } = await act(page, () => ({ store: window.memoryHost.store, places: window.seenPlaces }));
      const stored = store.books.find((book) => book.fileKey === 'old-0');
      assert.deepEqual([stored.pageIndex, stored.bookmarks.length], [1, 1]);
      assertPlacesKept(store, places, 'quit during the start-up');
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('a book that opens while closing waits for the saves is stored before the program quits', async () => {
      const page = await openPage({ books: [storedBook(0), storedBook(1)] });
      await waitForBoot(page);
      await watchPlaces(page);
      await press(page, '#next-page');
      await host(page, 'hold', 'update_reader_progress');
      await startImport(page, FILES[0], 60);
      await press(page, '#close-window');
      await page.waitForFunction((want) => document.querySelector('#hint').textContent === want, IMPORTED);
      await host(page, 'release', 'update_reader_progress');
      await page.waitForFunction(() => window.memoryHost.pendingAtQuit !== null && window.memoryHost.idle());
      const { store, open, places } = await act(page, () =>
        ({ store: window.memoryHost.store, open: window.openAtQuit, places: window.seenPlaces }));
      assert.equal(open, keyOf(FILES[0]));
      assert.deepEqual(store.books.map((book) => [book.fileKey, book.pageIndex]).slice(0, 2), [[open, 0], ['old-0', 1]]);
      assertPlacesKept(store, places, 'closing');
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('two forgets at once: the first refused does not let a save bring the book back before the second', async () => {
      const page = await openPage({ books: [storedBook(0), storedBook(1)] });
      await waitForBoot(page);
      await settle(page);
      await page.evaluate(() => {
        window.memoryHost.failOnce.remove_reader_memory = '删除不了';
        window.memoryHost.hold('remove_reader_memory');
        window.memoryHost.hold('clear_reader_memories');
      });
      await memoryAction(page, 'clearCurrentMemory');
      await memoryAction(page, 'clearAllMemory');
      await host(page, 'release', 'remove_reader_memory');
      await page.waitForFunction(() => document.querySelector('#memory-status').textContent === '删除失败：删除不了');
      // the refused forget gives up its own hold; the clear still holds the open book
      await press(page, '#next-page');
      await press(page, '#add-bookmark');
      await new Promise((go) => setTimeout(go, 600));
      await host(page, 'release', 'clear_reader_memories');
      await settle(page);
      const seen = await observe(page);
      assert.deepEqual([seen.bookOpen, seen.status, seen.store.books], [false, ['已清空全部阅读记忆', false], []]);
      const calls = seen.calls.map(([command]) => command);
      assert.deepEqual(calls.slice(calls.indexOf('remove_reader_memory')), ['remove_reader_memory', 'clear_reader_memories']);
      assertAgree(seen, 'two forgets');
      await page.close();
    });
  });

  describe('the reader acting while the store is slow', () => {
    const turn = (page) => press(page, '#next-page');
    const bookmark = (page) => act(page, () => document.querySelector('#add-bookmark').click());
    const waitForCall = (page, command, fileKey) => page.waitForFunction(([c, k]) =>
      window.memoryHost.calls.some(([command, key]) => command === c && (k === undefined || key === k)), [command, fileKey]);

    // The open book's own entry reloads it; the pages turned and the bookmark added meanwhile stay.
    test('a reload of the open book from its entry keeps the reading done while it loads', async () => {
      const page = await openPage({ books: [storedBook(0), storedBook(1)] });
      await waitForBoot(page);
      await turn(page);
      await bookmark(page);
      await settle(page);
      await host(page, 'hold', 'load_reader_memory_by_key');
      await memoryAction(page, 'openMemoryBook', 'old-0');
      await waitForCall(page, 'load_reader_memory_by_key', 'old-0');
      for (const step of [turn, turn, bookmark, turn]) await step(page);
      const read = await observe(page);
      await host(page, 'release', 'load_reader_memory_by_key');
      await settle(page);
      const seen = await observe(page);
      assert.deepEqual([seen.fileKey, seen.pageIndex, seen.pageOffset, seen.bookmarks],
        ['old-0', 4, read.pageOffset, read.bookmarks]);
      assert.equal(seen.bookmarks.length, 2);
      assertAgree(seen, 'reloaded');
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    // Each case opens 甲, which the store holds at its second chapter with a bookmark there.
    const placeCases = [
      // chosen at start, before the recent list has come
      ['chosen before the recent list has come', { books: [storedBook(0), storedFile(0)], holding: ['list_reader_memories'] },
        (page) => importBehind(page, FILES[0], 'list_reader_memories', RESTORED)],
      // chosen while a switch away from it is on its way: the switch opens 旧书0, then 甲 opens
      ['the open book chosen during a switch away from it', { books: [storedFile(0), storedBook(0)] }, async (page) => {
        await host(page, 'hold', 'load_reader_memory_by_key');
        await memoryAction(page, 'openMemoryBook', 'old-0');
        await waitForCall(page, 'load_reader_memory_by_key', 'old-0');
        await startImport(page, FILES[0], 150);
        await host(page, 'release', 'load_reader_memory_by_key');
        await page.waitForFunction(() => document.querySelector('#book-title').textContent === '旧书0');
        await waitForHint(page, RESTORED);
      }],
    ];
    for (const [name, options, play] of placeCases) {
      test(`a remembered file ${name} opens at its stored place with its bookmarks`, async () => {
        const page = await openPage(options);
        await waitForBoot(page);
        await play(page);
        await settle(page);
        const seen = await observe(page);
        const stored = storedFile(0);
        assert.equal(seen.fileKey, stored.fileKey);
        assert.ok(seen.pageIndex > 0 && seen.pageOffset <= stored.pageOffset, `opened at page ${seen.pageIndex + 1}`);
        assert.deepEqual(seen.bookmarks, stored.bookmarks);
        assertAgree(seen, name);
        assert.deepEqual(page.errors, []);
        await page.close();
      });
    }

    test('memory off, a remembered file opened, memory on: the stored bookmarks stay with the new ones, at the current place', async () => {
      const page = await openPage({ books: [storedBook(0), storedFile(0)] });
      await waitForBoot(page);
      await press(page, '#setting-memory-mode');
      await importAndWait(page, FILES[0]);
      await turn(page);
      await bookmark(page);
      const made = (await observe(page)).bookmarks;
      await press(page, '#setting-memory-mode');
      await settle(page);
      const seen = await observe(page);
      assert.equal(seen.pageIndex, 1);
      assert.deepEqual(seen.bookmarks.map((mark) => mark.id).sort(), [made[0].id, 'mark-0'].sort());
      assertAgree(seen, 'memory on again');
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('"清除当前", then the same file: the file opens as a new book at its start', async () => {
      const page = await openPage({ books: [storedFile(0), storedBook(0)] });
      await waitForBoot(page);
      await settle(page);
      await host(page, 'hold', 'remove_reader_memory');
      await memoryAction(page, 'clearCurrentMemory');
      await waitForCall(page, 'remove_reader_memory');
      await startImport(page, FILES[0]);
      await new Promise((go) => setTimeout(go, 300));
      await host(page, 'release', 'remove_reader_memory');
      await waitForHint(page, IMPORTED);
      await settle(page);
      const seen = await observe(page);
      assert.deepEqual([seen.fileKey, seen.pageIndex, seen.bookmarks], [keyOf(FILES[0]), 0, []]);
      assertAgree(seen, 'forgotten, then chosen');
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    // The switch away answers first; the own entry's look-up was asked before the bookmark was saved.
    test('the open book\'s own entry clicked during a switch away from it keeps what the reader did meanwhile', async () => {
      const page = await openPage({ books: [storedFile(0), storedBook(0)] });
      await waitForBoot(page);
      await settle(page);
      const ownKey = keyOf(FILES[0]);
      const callsOf = (command) => act(page, (c) => window.memoryHost.calls.filter(([command]) => command === c).length, command);
      const updates = await callsOf('update_reader_progress');
      await host(page, 'hold', 'update_reader_progress');
      await memoryAction(page, 'openMemoryBook', 'old-0');
      await memoryAction(page, 'openMemoryBook', ownKey);
      await page.waitForFunction((n) => window.memoryHost.calls.filter(([c]) => c === 'update_reader_progress').length === n, updates + 2);
      await host(page, 'hold', 'load_reader_memory_by_key');
      await host(page, 'release', 'update_reader_progress');
      await waitForCall(page, 'load_reader_memory_by_key', ownKey);
      await turn(page);
      await bookmark(page);
      const read = await observe(page);
      await page.waitForFunction((n) => window.memoryHost.calls.filter(([c]) => c === 'update_reader_progress').length === n, updates + 3);
      await host(page, 'release', 'load_reader_memory_by_key');
      await settle(page);
      const seen = await observe(page);
      assert.deepEqual([seen.fileKey, seen.pageOffset, seen.bookmarks], [ownKey, read.pageOffset, read.bookmarks]);
      assert.equal(seen.bookmarks.length, 2);
      assertAgree(seen, 'own entry during a switch');
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('"已记住：第 N 页" names the page the answered save stored', async () => {
      const page = await openPage({ books: [storedBook(0), storedBook(1)], delays: [300] });
      await waitForBoot(page);
      await settle(page);
      // each status as it appears, beside the page the store holds for the open book then
      await act(page, () => {
        window.remembered = [];
        new MutationObserver(() => {
          const shown = document.querySelector('#memory-status').textContent;
          const stored = window.memoryHost.store.books.find((book) => book.fileKey === window.memoryHost.store.activeFileKey);
          if (shown.startsWith('已记住')) window.remembered.push([shown, `已记住：第 ${stored.pageIndex + 1} 页`]);
        }).observe(document.querySelector('#memory-status'), { childList: true, characterData: true, subtree: true });
      });
      for (let i = 0; i < 4; i++) {
        await turn(page);
        await new Promise((go) => setTimeout(go, 500));
      }
      await settle(page);
      const remembered = await act(page, () => window.remembered);
      assert.ok(remembered.length >= 2, JSON.stringify(remembered));
      for (const [shown, stored] of remembered) assert.equal(shown, stored);
      assertAgree(await observe(page), 'remembered');
      await page.close();
    });
  });

  describe('a remembered file chosen again', () => {
    // 甲 read to its third page with a bookmark there, then 乙 opened
    async function readAndLeave(page) {
      await waitForBoot(page);
      await importAndWait(page, FILES[0]);
      await press(page, '#next-page');
      await press(page, '#next-page');
      await press(page, '#add-bookmark');
      await settle(page);
      const left = await observe(page);
      await importAndWait(page, FILES[1]);
      await settle(page);
      return left;
    }

    test('opens at its stored place with its bookmarks, and the store keeps them', async () => {
      const page = await openPage();
      const left = await readAndLeave(page);
      const callsBefore = left.calls.length;
      await importAndWait(page, FILES[0], RESTORED);
      await settle(page);
      const seen = await observe(page);
      assert.deepEqual([seen.fileKey, seen.pageIndex, seen.pageOffset, seen.bookmarks],
        [left.fileKey, 2, left.pageOffset, left.bookmarks]);
      assert.equal(seen.bookmarks.length, 1);
      assertAgree(seen, 'reopened');
      // its text was sent afresh, with the stored place
      const calls = seen.calls.map(([command, key]) => `${command} ${key}`);
      assert.ok(calls.includes(`load_reader_memory_by_key ${left.fileKey}`, callsBefore));
      assert.ok(calls.includes(`save_reader_memory ${left.fileKey}`, callsBefore));

      // the open book chosen again keeps its place too
      await press(page, '#next-page');
      await settle(page);
      const before = await observe(page);
      await importAndWait(page, FILES[0], RESTORED);
      await settle(page);
      const again = await observe(page);
      assert.deepEqual([again.pageIndex, again.bookmarks], [before.pageIndex, before.bookmarks]);
      assertAgree(again, 'the open book chosen again');
      assert.deepEqual(page.errors, []);
      await page.close();
    });

    test('an edited file is a new book, and with memory off nothing is looked up', async () => {
      const page = await openPage();
      const left = await readAndLeave(page);
      await importAndWait(page, { ...FILES[0], lastModified: FILES[0].lastModified + 1 });
      await settle(page);
      const edited = await observe(page);
      assert.deepEqual([edited.pageIndex, edited.bookmarks], [0, []]);
      assert.ok(edited.store.books.some((book) => book.fileKey === left.fileKey), 'the old one stays remembered');
      assertAgree(edited, 'edited');

      await press(page, '#setting-memory-mode');
      const before = (await observe(page)).calls.length;
      await importAndWait(page, FILES[0]);
      const off = await observe(page);
      assert.deepEqual([off.fileKey, off.pageIndex, off.bookmarks], [left.fileKey, 0, []]);
      assert.equal(off.calls.length, before);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
    test('without the host the open book chosen again opens at its start', async () => {
      const page = await browser.context.newPage();
      await page.goto(browser.url);
      await waitForBoot(page);
      await act(page, () => { window.pendingActions = []; });
      await importAndWait(page, FILES[0]);
      await press(page, '#next-page');
      await importAndWait(page, FILES[0]);
      assert.equal(await act(page, async () => (await import('/state.js')).state.pageIndex), 0);
      await page.close();
    });
  });

  describe('random sequences', () => {
    const SEQUENCES = Number(process.env.GLIMMERLEAF_MEMORY_RACE_RUNS ?? 20);
    const SLOW_SEQUENCES = Number(process.env.GLIMMERLEAF_MEMORY_RACE_SLOW_RUNS ?? 3);
    const FIRST_SEED = Number(process.env.GLIMMERLEAF_MEMORY_RACE_SEED ?? 20261217);
    // the store at start: three old books and the file 甲, left in its second chapter
    const SEEDED = ['old-0', 'old-1', 'old-2', keyOf(FILES[0])];
    const seedBooks = () => [storedBook(0), storedBook(1), storedBook(2), storedFile(0)];

    // The actions of one sequence, and the delays of the host's answers: a few milliseconds, or
    // on a slow store, seconds, as a large library's.
    function sequence(seed, slow) {
      const random = seededRandom(seed);
      const stored = new Set(SEEDED);
      const anyKey = () => {
        const keys = [...stored, ...FILES.map(keyOf)];
        return keys[random(keys.length)];
      };
      const actions = [];
      // a remembered file chosen at once, before the start-up has brought the recent list
      if (random(2) === 0) actions.push({ kind: 'import', file: 0, readDelay: 0 });
      for (let i = 0, count = (slow ? 4 : 6) + random(slow ? 5 : 9); i < count; i++) {
        const pick = random(100);
        if (pick < 20) actions.push({ kind: 'import', file: random(FILES.length), readDelay: random(3) * 40 });
        else if (pick < 36) actions.push({ kind: 'turn' });
        else if (pick < 43) actions.push({ kind: 'bookmark' });
        else if (pick < 52) actions.push({ kind: 'switch', fileKey: anyKey() });
        // the open book's own entry clicked, and the reader reading on at once
        else if (pick < 57) actions.push({ kind: 'reloadOpen' }, ...Array.from({ length: random(3) }, () => ({ kind: random(3) ? 'turn' : 'bookmark' })));
        // the open book's file chosen 100 to 200 ms after a switch away from it
        // (a file of several MB is still being read when the switch has opened the other book)
        else if (pick < 62) {
          actions.push({
            kind: 'switchThenOpenFile', fileKey: anyKey(), gap: slow ? 100 + random(100) : random(30), file: random(FILES.length),
            readDelay: slow ? 1000 + random(3000) : 40 + random(3) * 40,
          });
        }
        else if (pick < 69) {
          const fileKey = anyKey();
          stored.delete(fileKey);
          actions.push({ kind: 'remove', fileKey });
        } else if (pick < 73) actions.push({ kind: 'forgetOpen' });
        // the same file chosen within half a second, while the forget may still be on its way
        else if (pick < 77) actions.push({ kind: 'forgetThenSame', file: random(FILES.length), gap: random(slow ? 500 : 30) });
        else if (pick < 81) {
          stored.clear();
          actions.push({ kind: 'clear' });
        } else if (pick < 87) actions.push({ kind: 'memoryOffOn', between: ['import', 'turn', 'bookmark'][random(3)], file: random(FILES.length) });
        else if (pick < 92) actions.push({ kind: 'secondCopy' });
        else actions.push({ kind: 'wait', ms: 100 + random(400) });
        actions.at(-1).pause = random(4) * random(30);
      }
      const delays = Array.from({ length: 64 }, () => (slow ? 500 + random(1500) : random(40)));
      // the restore's answer may come after the first actions
      if (!slow) delays[0] = random(250);
      // a third of the sequences end with the reader closing the reader, a third with SIGTERM,
      // whatever is still on its way
      const end = random(3);
      if (end === 0) actions.push({ kind: 'quit', pause: 0 });
      else if (end === 1) actions.push({ kind: 'sigterm', pause: 0 });
      return { actions, delays };
    }

    // What the reader's last choice of the open book says must hold at the end, whatever came
    // back late: null when the sequence made none. `chosenFile` is the file an action chose
    // as it was played.
    function lastChoice(actions, openAtClick) {
      const seeded = new Set(SEEDED);
      let last = null;
      const imported = (action) => {
        const fileKey = keyOf(FILES[action.chosenFile ?? action.file]);
        seeded.add(fileKey);
        last = { open: fileKey };
      };
      actions.forEach((action, i) => {
        const open = openAtClick[i];
        if (action.kind === 'import' || action.kind === 'switchThenOpenFile') imported(action);
        else if (action.kind === 'forgetThenSame') {
          seeded.delete(action.forgot.open);
          imported(action);
          // the same file opens as a new book: none of the forgotten bookmarks comes back
          if (last.open === action.forgot.open && open === action.forgot.open) last.notMarked = action.forgottenMarks;
        } else if (action.kind === 'memoryOffOn' && action.between === 'import') imported(action);
        else if (action.kind === 'reloadOpen' && seeded.has(open)) last = { open };
        else if (action.kind === 'switch' && seeded.has(action.fileKey)) last = { open: action.fileKey };
        // a switch to a book of the page opens it only if its save reached the store by then
        else if (action.kind === 'switch') last = {};
        else if (action.kind === 'clear') {
          seeded.clear();
          last = { open: null, storeEmpty: true };
        } else if (action.kind === 'remove') {
          seeded.delete(action.fileKey);
          last = { gone: action.fileKey };
        } else if (action.kind === 'forgetOpen' && action.forgot.open) {
          seeded.delete(action.forgot.open);
          last = { gone: action.forgot.open };
        }
      });
      return last;
    }

    const leavesBookAlone = (action) => ['turn', 'bookmark', 'secondCopy', 'wait'].includes(action.kind);
    const readerPlace = (page) => act(page, async () => {
      const { state } = await import('/state.js');
      const { currentPageOffset } = await import('/book/text.js');
      return { fileKey: state.fileKey, pageOffset: currentPageOffset(), bookmarks: structuredClone(state.bookmarks) };
    });
    const fileOf = (fileKey) => FILES.findIndex((file) => keyOf(file) === fileKey);
    const pauseFor = (ms) => new Promise((go) => setTimeout(go, ms));

    async function play(page, action, open) {
      const kind = action.kind;
      if (kind === 'import') await startImport(page, FILES[action.file], action.readDelay);
      else if (kind === 'turn') await press(page, '#next-page');
      else if (kind === 'bookmark') await act(page, () => document.querySelector('#add-bookmark').click());
      else if (kind === 'switch') await memoryAction(page, 'openMemoryBook', action.fileKey);
      else if (kind === 'reloadOpen') await memoryAction(page, 'openMemoryBook', open ?? '');
      else if (kind === 'switchThenOpenFile') {
        await memoryAction(page, 'openMemoryBook', action.fileKey);
        await pauseFor(action.gap);
        action.chosenFile = fileOf(open) === -1 ? action.file : fileOf(open);
        await startImport(page, FILES[action.chosenFile], action.readDelay);
      } else if (kind === 'remove') await memoryAction(page, 'removeMemoryByKey', action.fileKey);
      else if (kind === 'forgetOpen') action.forgot = await memoryAction(page, 'clearCurrentMemory');
      else if (kind === 'forgetThenSame') {
        action.forgottenMarks = (await readerPlace(page)).bookmarks.map((mark) => mark.id);
        action.forgot = await memoryAction(page, 'clearCurrentMemory');
        await pauseFor(action.gap);
        action.chosenFile = fileOf(open) === -1 ? action.file : fileOf(open);
        await startImport(page, FILES[action.chosenFile]);
      } else if (kind === 'clear') await memoryAction(page, 'clearAllMemory');
      else if (kind === 'memoryOffOn') {
        await press(page, '#setting-memory-mode');
        await play(page, { kind: action.between, file: action.file, readDelay: 0 }, open);
        await pauseFor(100);
        await press(page, '#setting-memory-mode');
      } else if (kind === 'secondCopy') await host(page, 'secondCopy');
      else if (kind === 'quit') await press(page, '#close-window');
      else if (kind === 'sigterm') await host(page, 'terminate');
      else await pauseFor(action.ms);
      if (action.pause > 0) await pauseFor(action.pause);
    }

    // Once the worker has answered what was sent before the quit, the store holds the book open
    // then, unless a forget of it was still on its way, and every book where it was last seen.
    // Where SIGTERM's two seconds ran out before the page had closed, a save still to be sent
    // is lost; each book is still stored at a place the reader had it, never behind one.
    async function assertQuitKeepsPlaces(page, why) {
      await page.waitForFunction(() => window.memoryHost.pendingAtQuit !== null && window.memoryHost.idle());
      const { store, pendingAtQuit, open, places, seenEver, quitting } = await act(page, () => ({
        store: structuredClone(window.memoryHost.store),
        pendingAtQuit: window.memoryHost.pendingAtQuit,
        open: window.openAtQuit,
        places: window.seenPlaces,
        seenEver: window.seenEver,
        quitting: window.memoryHost.quitting,
      }));
      if (quitting === 'closed') {
        const forgetting = pendingAtQuit.some(([command, fileKey]) =>
          command === 'clear_reader_memories' || (command === 'remove_reader_memory' && fileKey === open));
        if (open && !forgetting) assert.ok(store.books.some((book) => book.fileKey === open),
          `${why}: ${open}, open at quitting, is stored; the store holds ${store.books.map((book) => book.fileKey)}`);
        assertPlacesKept(store, places, why);
      } else {
        for (const book of store.books) {
          if (!seenEver[book.fileKey]) continue;
          const place = JSON.stringify([book.pageIndex, book.pageOffset, book.bookmarks]);
          assert.ok(seenEver[book.fileKey].includes(place), `${why}: ${book.fileKey} is stored at ${place}, where the reader never had it`);
        }
      }
      assert.deepEqual(page.errors, [], why);
      await page.close();
    }

    // A remembered book opens where the reader had it last, or, never seen, where the store
    // had it at start; a book forgotten since, or one read while memory was off, may start anew.
    function assertOpenedWhereLeft(openings, forgets, memoryOffAt, why) {
      const seededFile = storedFile(0);
      for (const { fileKey, place, before, at } of openings) {
        if (at > memoryOffAt || forgets.some((forget) => forget.at < at && (forget.fileKey ?? fileKey) === fileKey)) continue;
        const opened = `${why}: ${fileKey} opened at ${JSON.stringify(place)}`;
        if (before) assert.deepEqual([place.pageOffset, place.bookmarks], [before.pageOffset, before.bookmarks], opened);
        else if (fileKey === seededFile.fileKey) {
          assert.deepEqual(place.bookmarks, seededFile.bookmarks, opened);
          assert.ok(place.pageIndex > 0 && place.pageOffset <= seededFile.pageOffset, opened);
        } else assert.deepEqual([place.pageOffset, place.bookmarks], [0, []], opened);
      }
    }

    async function runSequences(count, firstSeed, slow) {
      for (let run = 0; run < count; run++) {
        const seed = firstSeed + run;
        const { actions, delays } = sequence(seed, slow);
        const rerun = slow ? `GLIMMERLEAF_MEMORY_RACE_SLOW_RUNS=1 GLIMMERLEAF_MEMORY_RACE_RUNS=0` : 'GLIMMERLEAF_MEMORY_RACE_RUNS=1 GLIMMERLEAF_MEMORY_RACE_SLOW_RUNS=0';
        const why = `seed ${seed} (GLIMMERLEAF_MEMORY_RACE_SEED=${slow ? seed - SLOW_SEED_OFFSET : seed} ${rerun}): ${JSON.stringify(actions)}`;
        const page = await openPage({ books: seedBooks(), delays });
        await watchPlaces(page);
        const openAtClick = [];
        // the reader's last page turn or bookmark, and the open book's place right after it
        let lastMove = null;
        // when each forget was made, and memory first turned off, by the page's clock
        const forgets = [];
        let memoryOffAt = Infinity;
        for (const [index, action] of actions.entries()) {
          const { open, at } = await act(page, async () => {
            const { state, hasImportedBook } = await import('/state.js');
            return { open: hasImportedBook() ? state.fileKey : null, at: performance.now() };
          });
          openAtClick.push(open);
          if (action.kind === 'memoryOffOn') memoryOffAt = Math.min(memoryOffAt, at);
          await play(page, action, open);
          if (['turn', 'bookmark'].includes(action.kind)) lastMove = { index, place: await readerPlace(page) };
          // the book a forget of the open one covered is the one open as it was made
          if (action.forgot?.open) forgets.push({ fileKey: action.forgot.open, at: action.forgot.at });
          else if (action.kind === 'remove') forgets.push({ fileKey: action.fileKey, at });
          else if (action.kind === 'clear') forgets.push({ fileKey: null, at });
        }
        assertOpenedWhereLeft(await act(page, () => window.openings), forgets, memoryOffAt, why);
        if (['quit', 'sigterm'].includes(actions.at(-1).kind)) {
          await assertQuitKeepsPlaces(page, why);
          continue;
        }
        await waitForBoot(page);
        await settle(page);
        const seen = await observe(page);
                assertAgree(seen, why);
        assertPlacesKept(seen.store, await act(page, () => window.seenPlaces), why);
        // no late answer undoes it: with no book chosen or forgotten since, it is where the reader left it
        if (lastMove && seen.fileKey === lastMove.place.fileKey && actions.slice(lastMove.index + 1).every(leavesBookAlone)) {
          assert.deepEqual([seen.pageOffset, seen.bookmarks], [lastMove.place.pageOffset, lastMove.place.bookmarks],
            `${why}: the reader's last move on the open book stands`);
        }
        const last = lastChoice(actions, openAtClick) ?? { open: 'old-0' };
        if ('open' in last) assert.equal(seen.bookOpen ? seen.fileKey : null, last.open, `${why}: the last choice is open`);
        if (last.notMarked) {
          assert.deepEqual(seen.bookmarks.filter((mark) => last.notMarked.includes(mark.id)), [], `${why}: forgotten bookmarks came back`);
        }
        if (last.storeEmpty) assert.deepEqual(seen.store.books, [], `${why}: the clear holds`);
        if (last.gone) {
          assert.notEqual(seen.fileKey, last.gone, `${why}: the forgotten book is closed`);
          assert.ok(!seen.store.books.some((book) => book.fileKey === last.gone), `${why}: and not stored`);
        }
        assert.deepEqual(page.errors, [], why);
        await page.close();
      }
    }

    const SLOW_SEED_OFFSET = 1000;
    test(`${SEQUENCES} sequences from seed ${FIRST_SEED}`, () => runSequences(SEQUENCES, FIRST_SEED, false));
    test(`${SLOW_SEQUENCES} sequences on a slow store from seed ${FIRST_SEED + SLOW_SEED_OFFSET}`, () =>
      runSequences(SLOW_SEQUENCES, FIRST_SEED + SLOW_SEED_OFFSET, true));
  });
});

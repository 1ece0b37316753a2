import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser, openReader, importBook, text, hasClass, focusedId, waitForBoot } from './reader-harness.mjs';
import { defaultSettings, sampleText } from '../../src/state.js';
import { pageForOffset, paginate } from '../../src/book/text-pipeline.js';
import { utf8 } from '../book-fixtures.mjs';

const SENTENCE = '他推开院门，看见那棵老槐树还在，风从山口吹过来，叶子沙沙作响。';
const novel = (name, chapters = 4) => Array.from({ length: chapters }, (_, c) =>
  [`第${c + 1}章 ${name}${c + 1}`, ...Array.from({ length: 6 }, () => `　　${SENTENCE.repeat(10)}`)].join('\n\n')).join('\n\n');

// A host of the memory commands alone, keeping its books in the page; every call is logged,
// `hold` keeps the answers of the named command until `release()`, and `fail` refuses the
// named commands with their texts.
function fakeMemoryHost({ books: seed, hold = null, fail = {} }) {
  const books = structuredClone(seed);
  let clock = 1000;
  const calls = [];
  const held = [];
  const summaries = () => books.map(({ bookName, fileKey, pageIndex, updatedAt }) => ({ bookName, fileKey, pageIndex, updatedAt }));
  const newestFirst = () => books.sort((a, b) => b.updatedAt - a.updatedAt);
  const handlers = {
    save_reader_memory({ memory }) {
      const at = books.findIndex((book) => book.fileKey === memory.fileKey);
      if (at !== -1) books.splice(at, 1);
      books.push({ ...memory, updatedAt: clock++ });
      newestFirst().splice(20);
      return summaries();
    },
    update_reader_progress({ progress }) {
      const book = books.find((stored) => stored.fileKey === progress.fileKey);
      if (!book) throw '未找到这本书的记忆';
      Object.assign(book, progress, { updatedAt: clock++ });
      newestFirst();
      return summaries();
    },
    list_reader_memories: () => summaries(),
    load_reader_memory: () => books[0] ?? null,
    load_reader_memory_by_key: ({ fileKey }) => books.find((book) => book.fileKey === fileKey) ?? null,
    remove_reader_memory({ fileKey }) {
      books.splice(0, books.length, ...books.filter((book) => book.fileKey !== fileKey));
      return summaries();
    },
    clear_reader_memories() {
      books.length = 0;
      return null;
    },
  };
  window.fakeHost = {
    books,
    calls,
    hold,
    fail,
    release: () => held.splice(0).forEach((go) => go()),
  };
  window.hostBridge = {
    async invoke(command, args) {
      calls.push([command, structuredClone(args)]);
      if (window.fakeHost.hold === command) await new Promise((go) => held.push(go));
      await new Promise((go) => setTimeout(go, 5));
      if (window.fakeHost.fail[command]) throw window.fakeHost.fail[command];
      return structuredClone(handlers[command] ? handlers[command](args) : null);
    },
  };
}

const openWithHost = (browser, books, options = {}) =>
  openReader(browser, { initScript: fakeMemoryHost, initArg: { books, ...options } });
const storedBook = (i, extra = {}) => ({
  bookName: `书${i}`, fileKey: `book-${i}`, text: novel(`书${i}`, 2), pageIndex: 0, pageOffset: 0, bookmarks: [], updatedAt: 100 - i, ...extra,
});
const memoryCalls = (page) => page.evaluate(() => window.fakeHost.calls.map(([command, args]) =>
  [command, args.fileKey ?? args.progress?.fileKey ?? args.memory?.fileKey ?? null]));
const status = (page) => page.evaluate(() => [document.querySelector('#memory-status').textContent,
  document.querySelector('#memory-status').classList.contains('error')]);
const waitForStatus = (page, expected) =>
  page.waitForFunction((want) => document.querySelector('#memory-status').textContent === want, expected);
const openSettings = (page) => page.keyboard.press('Control+,');

describe('the reading memory and bookmarks in a browser', { timeout: 120_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test('without the host every memory operation takes its no-host path', async () => {
    const page = await openReader(browser);
    await openSettings(page);
    assert.deepEqual(await status(page), ['当前环境不能读取桌面记忆', true]);
    assert.equal(await text(page, '#memory-list'), '暂无最近阅读');
    assert.equal(await text(page, '#bookmark-list'), '导入 TXT 后可添加书签');
    assert.ok(await page.locator('#add-bookmark').isDisabled());
    await page.keyboard.press('Control+b');
    assert.deepEqual(await status(page), ['导入 TXT 后才能添加书签', true]);

    await importBook(page, '山门.txt', utf8(novel('山门')));
    await waitForStatus(page, '当前环境不能写入桌面记忆');
    await page.click('#clear-current-memory');
    assert.deepEqual(await status(page), ['当前环境不能写入桌面记忆', true], 'forgetting the open book does nothing');
    assert.equal(await text(page, '#book-title'), '山门');
    await page.click('#clear-all-memory');
    assert.deepEqual(await status(page), ['当前环境不能清空桌面记忆', true]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('bookmarks: added once per page and stored at once, followed by offset after a font change, deleted', async () => {
    const book = novel('山门', 5);
    const pages = paginate(book, defaultSettings);
    const page = await openWithHost(browser, []);
    await importBook(page, '山门.txt', utf8(book));
    await openSettings(page);
    assert.equal(await text(page, '#bookmark-list'), '当前书还没有书签');
    for (let i = 0; i < 4; i++) await page.click('#next-page');
    await page.evaluate(() => window.fakeHost.calls.splice(0));
    await page.keyboard.press('Control+b');
    // stored at once: the save that carries it leaves before a timer set after the keystroke,
    // where the page turns' debounced save would come long after
    assert.ok(await page.evaluate(() => new Promise((done) => setTimeout(() => done(window.fakeHost.calls.some(([, args]) =>
      (args.progress ?? args.memory)?.bookmarks?.length === 1)), 50))), 'the bookmark is saved without the debounce');
    const title = `${await text(page, '#chapter-title')} · 第 5 页`;
    const stored = await page.waitForFunction(() => window.fakeHost.books[0]?.bookmarks.length === 1 && window.fakeHost.books[0].bookmarks[0]);
    assert.deepEqual(await stored.jsonValue().then(({ title: t, pageIndex, pageOffset }) => ({ t, pageIndex, pageOffset })),
      { t: title, pageIndex: 4, pageOffset: pages.offsetAt(4) });
    await page.click('#add-bookmark');
    assert.deepEqual(await status(page), [`这页已有书签：${title}`, false]);
    assert.equal(await page.locator('.bookmark-item').count(), 1);
    assert.equal(await page.locator('.bookmark-open').getAttribute('title'), title);
    assert.equal(await text(page, '.bookmark-open'), `${title}第 5 页`);
    assert.ok(await hasClass(page, '.bookmark-item', 'active'));

    // with nothing saved from here on, every status below stays as it is
    await page.click('#setting-memory-mode');
    // a smaller font puts more on a page: the bookmark keeps its page number and opens the
    // page that now holds its offset
    const offset = pages.offsetAt(4);
    await page.locator('#setting-font').fill('12');
    const recut = paginate(book, { ...defaultSettings, fontSize: 12 });
    const holding = pageForOffset(recut, offset);
    assert.notEqual(holding, 4);
    await page.click('#prev-page');
    await page.click('.bookmark-open');
    assert.equal(await text(page, '#page-status'), `${holding + 1} / ${recut.length}`);
    assert.equal(await text(page, '.bookmark-open'), `${title}第 5 页`);
    assert.equal(await hasClass(page, '.bookmark-item', 'active'), recut.offsetAt(holding) === offset);
    assert.deepEqual(await status(page), [`已跳到书签：${title}`, false]);
    assert.equal(await focusedId(page), 'reader');

    await page.click('.bookmark-remove');
    assert.deepEqual(await status(page), ['已删除书签', false]);
    assert.equal(await text(page, '#bookmark-list'), '当前书还没有书签');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the recent list shows the first 8 and marks the open book; a switch stores the open book first', async () => {
    const seed = Array.from({ length: 20 }, (_, i) => storedBook(i));
    const page = await openWithHost(browser, seed);
    await waitForStatus(page, '已记住：第 1 页');
    await openSettings(page);
    assert.equal(await text(page, '#book-title'), '书0');
    assert.equal(await text(page, '#hint'), '已恢复上次阅读进度');
    const names = await page.locator('.memory-open').evaluateAll((buttons) => buttons.map((b) => b.title));
    assert.deepEqual(names, Array.from({ length: 8 }, (_, i) => `书${i}`));
    assert.ok(await hasClass(page, '.memory-item:nth-child(1)', 'active'));
    assert.ok(!(await hasClass(page, '.memory-item:nth-child(2)', 'active')));

    // a page turn queues a save; the switch sends it at once and asks for the other book only
    // once it is answered
    await page.evaluate(() => { window.fakeHost.calls.splice(0); window.fakeHost.hold = 'update_reader_progress'; });
    await page.click('#next-page');
    await page.click('.memory-item:nth-child(3) .memory-open');
    await page.waitForFunction(() => window.fakeHost.calls.some(([command, args]) =>
      command === 'update_reader_progress' && args.progress.pageIndex === 1));
    assert.ok((await memoryCalls(page)).every(([command]) => command === 'update_reader_progress'));
    // the switched-to book's first save is held too, or its answer could replace the switch's
    // status before the status is read
    await page.evaluate(() => window.fakeHost.release());
    await waitForStatus(page, '已切换：书2');
    assert.equal(await page.evaluate(() => window.fakeHost.books.find((b) => b.fileKey === 'book-0').pageIndex), 1);
    await page.waitForFunction(() => window.fakeHost.calls.at(-1)[1].progress?.fileKey === 'book-2');
    assert.deepEqual((await memoryCalls(page)).slice(-2), [['load_reader_memory_by_key', 'book-2'], ['update_reader_progress', 'book-2']]);
    await page.evaluate(() => { window.fakeHost.hold = null; window.fakeHost.release(); });
    await page.waitForFunction(() => window.fakeHost.books[0].fileKey === 'book-2');
    assert.equal(await text(page, '#book-title'), '书2');
    assert.equal(await focusedId(page), 'reader');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a save answered between the press and the release of a recent entry keeps the click', async () => {
    const page = await openWithHost(browser, [storedBook(0), storedBook(1), storedBook(2)]);
    await waitForStatus(page, '已记住：第 1 页');
    await openSettings(page);
    await page.evaluate(() => { window.fakeHost.hold = 'update_reader_progress'; });
    await page.click('#next-page');
    await page.waitForFunction(() => window.fakeHost.calls.some(([command, args]) =>
      command === 'update_reader_progress' && args.progress.pageIndex === 1));
    const entry = page.locator('.memory-item:nth-child(2) .memory-open');
    await entry.scrollIntoViewIfNeeded();
    const target = await entry.boundingBox();
    await page.mouse.move(target.x + target.width / 2, target.y + target.height / 2);
    await page.mouse.down();
    // the answer brings the list with the open book's new page, drawn while the button is down
    await page.evaluate(() => { window.fakeHost.hold = null; window.fakeHost.release(); });
    await page.waitForFunction(() => document.querySelector('.memory-item:nth-child(1) .memory-note').textContent === '第 2 页');
    await page.mouse.up();
    await page.waitForFunction(() => document.querySelector('#book-title').textContent === '书1');
    assert.equal(await page.locator('.memory-item.active .memory-open').getAttribute('title'), '书1');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('an import while a progress update is in flight ends with the new book stored whole', async () => {
    const page = await openWithHost(browser, [storedBook(0)]);
    await waitForStatus(page, '已记住：第 1 页');
    await page.evaluate(() => { window.fakeHost.calls.splice(0); window.fakeHost.hold = 'update_reader_progress'; });
    await page.click('#next-page');
    await page.waitForFunction(() => window.fakeHost.calls.length === 1);
    await importBook(page, '新书.txt', utf8(novel('新书')));
    await page.evaluate(() => { window.fakeHost.hold = null; window.fakeHost.release(); });
    await page.waitForFunction(() => window.fakeHost.books.some((book) => book.bookName === '新书'));
    await waitForStatus(page, '已记住：第 1 页');
    const key = await page.evaluate(() => JSON.parse(localStorage.getItem('glimmerleaf-state-v1')).fileKey);
    // the late answer for the book left does not pass for the new book's first save: that one
    // stores the whole book at once, with no refused progress update first (the store is asked
    // for the file's place before)
    assert.deepEqual(await memoryCalls(page),
      [['update_reader_progress', 'book-0'], ['load_reader_memory_by_key', key], ['save_reader_memory', key]]);
    assert.equal(await page.evaluate(() => window.fakeHost.books[0].text), novel('新书'));
    await page.close();
  });

  test('forgetting the open book drops the save its last page turn queued, and saves none while the host forgets', async () => {
    for (const [button, command, done] of [
      ['#clear-current-memory', 'remove_reader_memory', '已清除当前书籍记忆'],
      ['#clear-all-memory', 'clear_reader_memories', '已清空全部阅读记忆'],
    ]) {
      const page = await openWithHost(browser, [storedBook(0), storedBook(1)]);
      await waitForStatus(page, '已记住：第 1 页');
      await openSettings(page);
      await page.evaluate((held) => { window.fakeHost.hold = held; }, command);
      await page.click('#next-page');
      await page.click(button);
      await page.waitForFunction((held) => window.fakeHost.calls.at(-1)[0] === held, command);
      // a save firing while the host forgets would store the book again behind it, also one
      // queued by a page turned during a slow forget
      const saveTimer = () => page.evaluate(async () => (await import('/state.js')).pageVars.memorySaveTimer);
      assert.equal(await saveTimer(), null, button);
      await page.click('#next-page');
      assert.equal(await saveTimer(), null, `${button}, then a page turn`);
      await page.evaluate(() => { window.fakeHost.hold = null; window.fakeHost.release(); });
      await waitForStatus(page, done);
      const calls = (await memoryCalls(page)).map(([name]) => name);
      assert.deepEqual(calls.slice(calls.indexOf(command)), [command], button);
      assert.ok(!(await page.evaluate(() => window.fakeHost.books.some((book) => book.fileKey === 'book-0'))), button);
      await page.close();
    }
  });

  test('switching to a book without text, removing books, clearing all and the memory switch', async () => {
    const seed = [storedBook(0), storedBook(1), storedBook(2, { text: '' })];
    const page = await openWithHost(browser, seed);
    await waitForStatus(page, '已记住：第 1 页');
    await openSettings(page);

    await page.click('.memory-item:nth-child(3) .memory-open');
    await waitForStatus(page, '这本书的记忆不存在');
    assert.equal(await text(page, '#book-title'), '书0');
    assert.deepEqual((await memoryCalls(page)).at(-1), ['list_reader_memories', null]);

    await page.click('.memory-item:nth-child(2) .memory-remove');
    await waitForStatus(page, '已删除这本书的记忆');
    assert.equal(await text(page, '#book-title'), '书0');
    assert.equal(await page.locator('.memory-item').count(), 2);

    // memory off and on again with a book open: one save at once
    await page.click('#setting-memory-mode');
    assert.deepEqual(await status(page), ['记忆模式已关闭', false]);
    await page.evaluate(() => window.fakeHost.calls.splice(0));
    await page.click('#setting-memory-mode');
    await waitForStatus(page, '已记住：第 1 页');
    assert.deepEqual(await memoryCalls(page), [['update_reader_progress', 'book-0']]);

    await page.click('#clear-current-memory');
    await waitForStatus(page, '已清除当前书籍记忆');
    assert.equal(await text(page, '#reader'), sampleText);
    assert.equal(await text(page, '#book-title'), '未导入 TXT');
    assert.equal(await page.locator('.memory-item').count(), 1);
    assert.ok(await page.locator('#clear-current-memory').isDisabled());

    await page.click('#clear-all-memory');
    await waitForStatus(page, '已清空全部阅读记忆');
    assert.equal(await text(page, '#memory-list'), '暂无最近阅读');
    assert.ok(await page.locator('#clear-all-memory').isDisabled());
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // The hint line is the one status the reader sees with the settings panel closed.
  test('the hint line tells what Ctrl+B did with the panel closed, and no longer speaks of a book forgotten', async () => {
    for (const [button, done] of [['#clear-all-memory', '已清空全部阅读记忆'], ['#clear-current-memory', '已清除当前书籍记忆']]) {
      const page = await openWithHost(browser, [storedBook(0), storedBook(1)]);
      await waitForStatus(page, '已记住：第 1 页');
      assert.equal(await text(page, '#hint'), '已恢复上次阅读进度');
      await page.keyboard.press('Control+b');
      assert.equal(await text(page, '#hint'), '已添加书签：第 1 页');
      await page.keyboard.press('Control+b');
      assert.equal(await text(page, '#hint'), '这页已有书签：第1章 书01 · 第 1 页');
      await openSettings(page);
      await page.click(button);
      await waitForStatus(page, done);
      assert.equal(await text(page, '#hint'), done, button);
      await page.keyboard.press('Escape');
      await page.keyboard.press('Control+b');
      assert.equal(await text(page, '#hint'), '导入 TXT 后才能添加书签', button);
      await page.close();
    }
  });

  test('a memory the host cannot read can be cleared at once, with no book imported', async () => {
    const page = await openWithHost(browser, [], { fail: { load_reader_memory: '坏了', list_reader_memories: '坏了' } });
    await openSettings(page);
    assert.deepEqual(await status(page), ['记忆读取失败：坏了', true]);
    const buttons = () => page.evaluate(() => ['#clear-current-memory', '#clear-all-memory']
      .map((css) => document.querySelector(css).disabled));
    assert.deepEqual(await buttons(), [true, false]);
    await page.click('#clear-all-memory');
    await waitForStatus(page, '已清空全部阅读记忆');
    assert.deepEqual(await buttons(), [true, true], 'a cleared memory is known to be empty');

    // with memory mode off nothing is restored, and the list that cannot be read says as much
    await page.click('#setting-memory-mode');
    await page.reload();
    await waitForBoot(page);
    await openSettings(page);
    assert.deepEqual(await status(page), ['记忆模式已关闭', false]);
    assert.deepEqual((await memoryCalls(page)).filter(([command]) => command.includes('reader_memor')),
      [['list_reader_memories', null]]);
    assert.deepEqual(await buttons(), [true, false]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the texts of an empty memory and of a restore, and commands the host refuses', async () => {
    const empty = await openWithHost(browser, []);
    await waitForStatus(empty, '导入 TXT 后会自动记住');
    await openSettings(empty);
    await empty.click('#setting-memory-mode');
    await importBook(empty, '山门.txt', utf8(novel('山门')));
    await empty.evaluate(() => { window.fakeHost.hold = 'save_reader_memory'; });
    await empty.click('#setting-memory-mode');
    assert.deepEqual(await status(empty), ['已开启，正在记住进度', false]);
    await empty.evaluate(() => { window.fakeHost.hold = null; window.fakeHost.release(); });
    await waitForStatus(empty, '已记住：第 1 页');
    await empty.close();

    const seed = [storedBook(0), storedBook(1), storedBook(2, { bookName: '' })];
    const page = await openWithHost(browser, seed, { hold: 'update_reader_progress' });
    assert.deepEqual(await status(page), ['已恢复：书0', false]);
    await openSettings(page);
    assert.equal(await text(page, '.memory-item:nth-child(3) .memory-name'), '未命名 TXT');
    await page.evaluate(() => { window.fakeHost.hold = null; window.fakeHost.release(); });
    await waitForStatus(page, '已记住：第 1 页');

    await page.evaluate(() => { window.fakeHost.hold = 'update_reader_progress'; });
    await page.keyboard.press('Control+b');
    assert.deepEqual(await status(page), ['已添加书签：第 1 页', false]);
    await page.evaluate(() => { window.fakeHost.hold = null; window.fakeHost.release(); });
    await waitForStatus(page, '已记住：第 1 页');

    await page.evaluate(() => Object.assign(window.fakeHost.fail, {
      load_reader_memory_by_key: '读取失败了', remove_reader_memory: '删除不了', clear_reader_memories: '清空不了',
    }));
    for (const [click, shown] of [
      ['.memory-item:nth-child(2) .memory-open', '切换失败：读取失败了'],
      ['.memory-item:nth-child(2) .memory-remove', '删除失败：删除不了'],
      ['#clear-current-memory', '删除失败：删除不了'],
      ['#clear-all-memory', '清空失败：清空不了'],
    ]) {
      await page.click(click);
      await waitForStatus(page, shown);
      assert.equal(await hasClass(page, '#memory-status', 'error'), true, click);
      assert.equal(await text(page, '#book-title'), '书0', click);
      assert.equal(await page.locator('.memory-item').count(), 3, click);
    }
    // a refused forget leaves the open book remembered, bookmark and all
    assert.equal(await page.evaluate(() => window.fakeHost.books.find((b) => b.fileKey === 'book-0').bookmarks.length), 1);
    await page.click('.bookmark-remove');
    await page.waitForFunction(() => window.fakeHost.books.find((b) => b.fileKey === 'book-0').bookmarks.length === 0);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

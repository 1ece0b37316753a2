// The reading memory of a reader with a full library, in the real program: twenty remembered
// books of several MB, so that every save rewrites a large file and takes a second or more.
// What the reader does while a save, a load or the start-up is on its way is kept.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startDesktop, waitUntil } from './harness.mjs';
import { makeFullLibrary, writeFullLibraryBookFile, MEMORY_FILE_NAME } from './full-library.mjs';

const LIMIT = { timeout: 240_000 };
const SUITE_LIMIT = { timeout: 600_000 };
const BOOK_BYTES = 4 * 1024 * 1024;
const RESTORED = '已恢复上次阅读进度';

describe('the reading memory of a full library', SUITE_LIMIT, () => {
  let desktop;
  let libraries = 0;
  before(async () => { desktop = await startDesktop(); }, LIMIT);
  afterEach(() => desktop?.stopPrograms(), LIMIT);
  after(() => desktop?.stop(), LIMIT);

  // Book `index` is left at its sixth chapter with one bookmark per given chapter.
  const leftAt = (index, markedChapters) => (i, book) => {
    if (i !== index) return {};
    const pageOffset = book.chapters[5];
    return {
      pageIndex: 40, pageOffset,
      bookmarks: markedChapters.map((chapter) => ({
        id: `mark-${chapter}`, title: `第${chapter + 1}章 · 第 ${chapter + 1} 页`, pageIndex: chapter, pageOffset: book.chapters[chapter], createdAt: 7,
      })),
    };
  };
  const library = (options) => makeFullLibrary(path.join(desktop.root, `library-${++libraries}`), { bookBytes: BOOK_BYTES, ...options });
  const stored = async (app) => JSON.parse(await app.readDataFile(MEMORY_FILE_NAME));
  const waitForStored = (app, what, probe) => waitUntil(async () => {
    const file = await stored(app);
    return probe(file) && file;
  }, { timeout: 60_000, interval: 500, what });
  const shown = (app) => app.execute(`return {
    title: document.querySelector('#book-title').textContent,
    page: Number(document.querySelector('#page-status').textContent.split(' / ')[0]),
    hint: document.querySelector('#hint').textContent,
    status: document.querySelector('#memory-status').textContent,
    bookmarks: [...document.querySelectorAll('#bookmark-list .bookmark-open')].map((b) => b.title),
  };`);

  it("keeps the pages turned and the bookmark added while the open book's own entry reloads it", LIMIT, async () => {
    const { dataHome, books: [book] } = library({ place: leftAt(0, [2, 4]) });
    const app = await desktop.launch({ dataHome });
    await app.waitForPage("document.querySelector('#memory-status').textContent.startsWith('已记住')", { timeout: 60_000 });
    const before = await shown(app);
    assert.deepEqual([before.title, before.bookmarks.length], [book.bookName, 2]);
    await app.click('#toggle-settings');
    await app.click('.memory-item.active .memory-open');
    for (let i = 0; i < 5; i++) await app.click('#next-page');
    // the panel scrolls; the driver does not bring a control at its lower edge into view
    await app.execute("document.querySelector('#add-bookmark').scrollIntoView({ block: 'center' });");
    await app.click('#add-bookmark');
    const read = await shown(app);
    assert.deepEqual([read.page, read.bookmarks.length], [before.page + 5, 3]);
    // the reload was still on its way while the reader read on
    assert.notEqual(read.status.startsWith('已切换'), true, read.status);
    await app.waitForPage(`document.querySelector('#memory-status').textContent === '已切换：${book.bookName}'`, { timeout: 60_000 });
    const memory = await waitForStored(app, 'the reading done during the reload stored', (file) =>
      file.books[0].fileKey === book.fileKey && file.books[0].pageIndex === read.page - 1 && file.books[0].bookmarks.length === 3);
    assert.equal(memory.books.length, 20);
    const after = await shown(app);
    assert.deepEqual([after.page, after.bookmarks], [read.page, read.bookmarks]);
  });

  it('opens a remembered file chosen before the recent list has come at its place, with its bookmarks', LIMIT, async () => {
    const { dataHome, books } = library({ place: leftAt(3, [1, 3]) });
    const book = books[3];
    const file = writeFullLibraryBookFile(book, desktop.root);
    const app = await desktop.launch({ dataHome, waitForBoot: false });
    // the page's handlers are bound once its module has run: readyState is "interactive"
    // before that, and a file sent to the input then goes to no handler
    await app.waitForPage("document.readyState === 'complete'", { timeout: 30_000 });
    await app.sendKeys('#file-input', file);
    assert.equal(await app.execute("return document.querySelectorAll('#memory-list .memory-item').length;"), 0,
      'the recent list had come before the file was chosen');
    await app.waitForPage(`document.querySelector('#book-title').textContent === ${JSON.stringify(book.bookName)}
      && document.querySelector('#hint').textContent === ${JSON.stringify(RESTORED)}`, { timeout: 60_000 });
    const seen = await shown(app);
    assert.ok(seen.page > 1, `opened at page ${seen.page}`);
    assert.deepEqual(seen.bookmarks, book.bookmarks.map((mark) => mark.title));
    const memory = await waitForStored(app, 'the book stored again with its place', (file) => file.books[0].fileKey === book.fileKey);
    assert.deepEqual([memory.books[0].pageIndex, memory.books[0].bookmarks], [seen.page - 1, book.bookmarks]);
    assert.equal(memory.books.length, 20);
  });
});

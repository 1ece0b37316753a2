// The reading memory through the real program: a book read, bookmarked and quit comes back
// at its page; the recent list switches books; the store keeps the newest 20; a broken
// reader-memory.json is reported and left alone until the reader clears it, which needs no
// book imported first; the same file opens again after its memory was cleared; memory mode
// off writes nothing.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import iconv from 'iconv-lite';
import { startDesktop, waitUntil, APP_IDENTIFIER } from './harness.mjs';

const LIMIT = { timeout: 180_000 };
// each test keeps its own limit; on a loaded machine their sum passes any one of them
const SUITE_LIMIT = { timeout: 900_000 };
const MEMORY_FILE = 'reader-memory.json';
const IMPORTED = '已导入，方向键可直接阅读';

function novel(title, chapters = 4) {
  const sentence = `${title}的雨一直没有停，窗外传来远处火车的汽笛声。`;
  return Array.from({ length: chapters }, (_, c) => [
    `第${c + 1}章 ${title}之${c + 1}`,
    ...Array.from({ length: 12 }, () => `　　${sentence.repeat(8)}`),
  ].join('\n\n')).join('\n\n');
}

describe('the reading memory in the real program', SUITE_LIMIT, () => {
  let desktop;
  before(async () => { desktop = await startDesktop(); }, LIMIT);
  afterEach(() => desktop?.stopPrograms(), LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const writeBook = (name, text) => {
    const file = path.join(desktop.root, `${name}.txt`);
    fs.writeFileSync(file, text);
    return file;
  };
  const importBook = async (app, file) => {
    await app.execute("document.querySelector('#hint').textContent = '';");
    await app.sendKeys('#file-input', file);
    await app.waitForPage(`document.querySelector('#hint').textContent === ${JSON.stringify(IMPORTED)}`);
  };
  const storedLibrary = async (app) => {
    const text = await app.readDataFile(MEMORY_FILE);
    return text === null ? null : JSON.parse(text);
  };
  const waitForStored = (app, what, probe) =>
    waitUntil(async () => {
      const library = await storedLibrary(app);
      return library && probe(library) && library;
    }, { timeout: 20_000, what });
  const shown = (app) => app.execute(`return {
    title: document.querySelector('#book-title').textContent,
    page: document.querySelector('#page-status').textContent,
    hint: document.querySelector('#hint').textContent,
    status: document.querySelector('#memory-status').textContent,
    statusError: document.querySelector('#memory-status').classList.contains('error'),
    bookmarks: [...document.querySelectorAll('#bookmark-list .bookmark-open')].map((b) => b.title),
    recent: [...document.querySelectorAll('#memory-list .memory-item')].map((item) =>
      [item.querySelector('.memory-open').title, item.classList.contains('active')]),
  };`);
  // The panel scrolls; the driver does not bring a control at its lower edge into view.
  const clickInPanel = async (app, css) => {
    await app.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", css);
    await app.click(css);
  };
  const openSettings = async (app) => {
    if (!(await app.execute("return document.querySelector('#settings-panel').classList.contains('open');"))) {
      await app.click('#toggle-settings');
    }
  };

  it('reopens the last book after a restart at its page, with its bookmarks', LIMIT, async () => {
    const first = await desktop.launch();
    await importBook(first, writeBook('雨夜', novel('雨夜')));
    const stored = await waitForStored(first, 'the whole book stored', (library) => library.books.length === 1);
    assert.equal(stored.books[0].text, novel('雨夜'));
    await first.click('#next-page');
    await first.click('#next-page');
    await openSettings(first);
    await clickInPanel(first, '#add-bookmark');
    const pages = (await shown(first)).page;
    assert.match(pages, /^3 \/ \d+$/);
    const library = await waitForStored(first, 'the bookmark stored with the book',
      (file) => file.books[0].bookmarks.length === 1 && file.books[0].pageIndex === 2);
    const [mark] = library.books[0].bookmarks;
    assert.equal(mark.pageOffset, library.books[0].pageOffset);
    assert.match(mark.title, /^第1章 雨夜之1 · 第 3 页$/);

    const second = await desktop.restart(first);
    // the end of boot stores the restored book at once, which makes it the newest
    await second.waitForPage("document.querySelector('#memory-status').textContent === '已记住：第 3 页'");
    const again = await shown(second);
    assert.deepEqual(again, {
      title: '雨夜', page: pages, hint: '已恢复上次阅读进度', status: '已记住：第 3 页', statusError: false,
      bookmarks: [mark.title], recent: [['雨夜', true]],
    });
    assert.equal(await second.execute('return document.activeElement.id;'), 'reader');
  });

  it('opens a remembered file chosen again at its page, with its bookmark, and keeps them stored', LIMIT, async () => {
    const app = await desktop.launch();
    const text = novel('旧梦');
    const file = path.join(desktop.root, '旧梦.txt');
    fs.writeFileSync(file, iconv.encode(text, 'gbk'));
    await importBook(app, file);
    await app.click('#next-page');
    await app.click('#next-page');
    await openSettings(app);
    await clickInPanel(app, '#add-bookmark');
    const left = await shown(app);
    await waitForStored(app, 'the bookmark stored on the third page',
      (library) => library.books[0]?.bookmarks.length === 1 && library.books[0].pageIndex === 2);
    await importBook(app, writeBook('新梦', novel('新梦')));
    await waitForStored(app, 'the other book stored', (library) => library.books[0]?.bookName === '新梦');

    await app.execute("document.querySelector('#hint').textContent = '';");
    await app.sendKeys('#file-input', file);
    await app.waitForPage(`document.querySelector('#hint').textContent === '已恢复上次阅读进度'`);
    const again = await shown(app);
    assert.deepEqual([again.title, again.page, again.bookmarks], ['旧梦', left.page, left.bookmarks]);
    const library = await waitForStored(app, 'the book stored again, newest',
      (stored) => stored.books[0]?.bookName === '旧梦' && stored.books.length === 2);
    assert.deepEqual([library.books[0].pageIndex, library.books[0].bookmarks.map((mark) => mark.title), library.books[0].text],
      [2, left.bookmarks, text]);
  });

  // The engine's own streams: the book is decoded as it arrives, and its text as decoded made
  // again from the normalised text for the store.
  it('stores a GB18030 book with CR LF line ends as its file has them', LIMIT, async () => {
    const app = await desktop.launch();
    const text = novel('雨夜', 40).replaceAll('\n', '\r\n');
    const file = path.join(desktop.root, '雨夜.txt');
    fs.writeFileSync(file, iconv.encode(text, 'gb18030'));
    await importBook(app, file);
    const stored = await waitForStored(app, 'the whole book stored', (library) => library.books.length === 1);
    assert.equal(stored.books[0].text, text);
  });

  it('switches back to an earlier book from the recent list, at its page', LIMIT, async () => {
    const app = await desktop.launch();
    await importBook(app, writeBook('甲', novel('甲')));
    await app.click('#next-page');
    await waitForStored(app, 'the first book on its second page', (file) => file.books[0]?.pageIndex === 1);
    await importBook(app, writeBook('乙', novel('乙')));
    await waitForStored(app, 'the second book stored', (file) => file.books.length === 2 && file.books[0].bookName === '乙');
    await app.click('#next-page');
    await app.click('#next-page');
    await openSettings(app);
    await app.waitForPage("document.querySelectorAll('#memory-list .memory-item').length === 2");
    assert.deepEqual((await shown(app)).recent, [['乙', true], ['甲', false]]);

    // the switched-to book's first save follows within half a second and replaces the
    // switch's status, sooner than a poll may come round: the page keeps every status shown
    await app.execute(`
      const line = document.querySelector('#memory-status');
      window.shownStatuses = [];
      new MutationObserver(() => window.shownStatuses.push(line.textContent))
        .observe(line, { childList: true, characterData: true, subtree: true });`);
    await clickInPanel(app, '#memory-list .memory-item:nth-child(2) .memory-open');
    await app.waitForPage("window.shownStatuses.includes('已切换：甲')");
    const switched = await shown(app);
    assert.equal(switched.title, '甲');
    assert.match(switched.page, /^2 \/ \d+$/);
    // the book left behind was stored at its page before the switch
    const library = await waitForStored(app, 'the switched-to book stamped newest', (file) => file.books[0].bookName === '甲');
    assert.deepEqual(library.books.map((book) => [book.bookName, book.pageIndex]), [['甲', 1], ['乙', 2]]);
    assert.equal(library.activeFileKey, library.books[0].fileKey);
    await app.waitForPage("document.querySelector('#memory-list .memory-item.active .memory-open').title === '甲'");
  });

  // The file chooser hands WebKit the very file the input would still hold, which is no change.
  it('opens the same file again after its memory was cleared', LIMIT, async () => {
    const app = await desktop.launch();
    const file = writeBook('重来', novel('重来', 2));
    await importBook(app, file);
    await waitForStored(app, 'the book stored', (library) => library.books.length === 1);
    await openSettings(app);
    await clickInPanel(app, '#clear-current-memory');
    await app.waitForPage("document.querySelector('#memory-status').textContent === '已清除当前书籍记忆'");
    assert.equal((await shown(app)).title, '未导入 TXT');

    await importBook(app, file);
    assert.equal((await shown(app)).title, '重来');
    const library = await waitForStored(app, 'the book stored again', (stored) => stored.books.length === 1);
    assert.equal(library.books[0].text, novel('重来', 2));
  });

  it('keeps the newest 20 of 21 imported books and lists the first 8', LIMIT, async () => {
    const app = await desktop.launch();
    for (let i = 1; i <= 21; i++) {
      await importBook(app, writeBook(`第${i}本`, `第${i}本书的正文。`));
      await waitForStored(app, `book ${i} stored`, (file) => file.books[0]?.bookName === `第${i}本`);
    }
    const library = await storedLibrary(app);
    assert.deepEqual(library.books.map((book) => book.bookName), Array.from({ length: 20 }, (_, i) => `第${21 - i}本`));
    await openSettings(app);
    await app.waitForPage("document.querySelector('#memory-list .memory-open')?.title === '第21本'");
    const { recent } = await shown(app);
    assert.deepEqual(recent.map(([name]) => name), Array.from({ length: 8 }, (_, i) => `第${21 - i}本`));
  });

  it('reports a broken reader-memory.json and leaves it alone until everything is cleared', LIMIT, async () => {
    const dataHome = path.join(desktop.root, 'broken-memory');
    const folder = path.join(dataHome, APP_IDENTIFIER);
    fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
    const broken = '{"activeFileKey":"k","books":[{"bookName":"残';
    fs.writeFileSync(path.join(folder, MEMORY_FILE), broken);
    const app = await desktop.launch({ dataHome });
    const atStart = await shown(app);
    assert.match(atStart.status, /^记忆读取失败：.+/);
    assert.equal(atStart.statusError, true);
    assert.equal(atStart.title, '未导入 TXT');

    await importBook(app, writeBook('新书', novel('新书', 1)));
    await app.waitForPage("document.querySelector('#memory-status').textContent.startsWith('记忆保存失败：')");
    await app.click('#next-page');
    await app.waitForPage("document.querySelector('#memory-status').textContent.startsWith('记忆保存失败：')");
    assert.equal(await app.readDataFile(MEMORY_FILE), broken);

    await openSettings(app);
    await clickInPanel(app, '#clear-all-memory');
    await app.waitForPage("document.querySelector('#memory-status').textContent === '已清空全部阅读记忆'");
    assert.equal(await app.readDataFile(MEMORY_FILE), null);
    assert.equal((await shown(app)).title, '未导入 TXT');
    await importBook(app, writeBook('又一本', novel('又一本', 1)));
    await waitForStored(app, 'the book stored in a fresh file', (file) => file.books[0]?.bookName === '又一本');
  });

  it('clears a broken reader-memory.json at once, before any book is imported', LIMIT, async () => {
    const dataHome = path.join(desktop.root, 'broken-memory-cleared-at-once');
    const folder = path.join(dataHome, APP_IDENTIFIER);
    fs.mkdirSync(folder, { recursive: true, mode: 0o700 });
    fs.writeFileSync(path.join(folder, MEMORY_FILE), '{"activeFileKey":null,"books":[');
    const app = await desktop.launch({ dataHome });
    await openSettings(app);
    assert.match((await shown(app)).status, /^记忆读取失败：.+/);

    await clickInPanel(app, '#clear-all-memory');
    await app.waitForPage("document.querySelector('#memory-status').textContent === '已清空全部阅读记忆'");
    const cleared = await shown(app);
    assert.deepEqual([cleared.title, cleared.statusError, cleared.recent], ['未导入 TXT', false, []]);
    // no file is the empty memory, which every command reads again
    assert.equal(await app.readDataFile(MEMORY_FILE), null);
    assert.deepEqual(await app.invoke('list_reader_memories'), { ok: true, value: [] });
    assert.deepEqual(await app.invoke('load_reader_memory'), { ok: true, value: null });
  });

  it('with memory mode off restores nothing and leaves the file untouched', LIMIT, async () => {
    const first = await desktop.launch();
    // opening the settings redraws and so queues a save: opened before the book comes in,
    // no save is still on its way when memory is turned off and the file is taken as it is
    await openSettings(first);
    await importBook(first, writeBook('旧书', novel('旧书', 2)));
    await waitForStored(first, 'the book stored', (file) => file.books.length === 1);
    await clickInPanel(first, '#setting-memory-mode');
    await first.waitForPage("document.querySelector('#memory-status').textContent === '记忆模式已关闭'");
    const file = first.dataFile(MEMORY_FILE);
    const before = { text: fs.readFileSync(file, 'utf8'), modified: fs.statSync(file).mtimeMs };

    const second = await desktop.restart(first);
    const atStart = await shown(second);
    assert.equal(atStart.status, '记忆模式已关闭');
    assert.equal(atStart.title, '未导入 TXT');
    // the list is still fetched; the key in the page's record marks the last book
    assert.deepEqual(atStart.recent, [['旧书', true]]);
    assert.equal(await second.execute("return document.querySelector('#chapter-title').textContent;"), '上次：旧书，需重新导入');
    // the bridge is frozen: its message channel is where the page's calls can be seen
    await second.execute(`
      window.memoryCalls = [];
      const channel = window.webkit.messageHandlers.glimmerleaf;
      const send = channel.postMessage.bind(channel);
      channel.postMessage = (message) => {
        if (message.command.includes('reader_memor')) window.memoryCalls.push(message.command);
        return send(message);
      };`);
    await importBook(second, writeBook('另一本', novel('另一本', 2)));
    await second.click('#next-page');
    await openSettings(second);
    await clickInPanel(second, '#add-bookmark');
    await second.waitForPage("document.querySelectorAll('#bookmark-list .bookmark-item').length === 1");
    // with memory off no save is ever scheduled, so nothing can still be on its way
    const { pending, calls } = await second.executeAsyncFunction(`
      const { pageVars } = await import('/state.js');
      return { pending: pageVars.memorySaveTimer, calls: window.memoryCalls };`);
    assert.deepEqual({ pending, calls }, { pending: null, calls: [] });
    assert.deepEqual({ text: fs.readFileSync(file, 'utf8'), modified: fs.statSync(file).mtimeMs }, before);
  });
});

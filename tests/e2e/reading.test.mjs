// Reading in the real program as a new reader does: every chapter's button opens the page that
// begins with its heading, UTF-16 books open and are stored as their text, and at the default
// and the smallest window Ctrl+F shows the search field with its match count, and the chapter
// list shows the current chapter.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, waitUntil } from './harness.mjs';
import { utf16 } from '../book-fixtures.mjs';

const LIMIT = { timeout: 120_000 };
const SUITE_LIMIT = { timeout: 600_000 };
const IMPORTED = '已导入，方向键可直接阅读';
const SENTENCE = '他推开院门，看见那棵老槐树还在，风从山口吹过来，叶子沙沙作响。';
const LONG_BODY = Array.from({ length: 8 }, () => `　　${SENTENCE.repeat(10)}`).join('\n');

// Headings after one blank line, after several, after blank lines holding spaces, and after
// a page filled so that its blank line closes a page of its own; at the default budget of
// 1050 code units every heading opens a page.
const CHAPTER_LAYOUTS_BOOK = [
  `第1章 起\n${LONG_BODY}`,
  `\n\n第2章 承\n${LONG_BODY}`,
  `\n\n\n\n\n第3章 转\n${LONG_BODY}\n\n${'甲'.repeat(1049)}`,
  `\n\n第4章 合\n${LONG_BODY}`,
  `\n　\n\n　　第5章 归\n${LONG_BODY}`,
].join('');
// Chapters of one page each, so that every page turn changes the chapter.
const MANY_CHAPTERS_BOOK = Array.from({ length: 80 }, (_, c) => `第${c + 1}章 山门${c + 1}\n　　${SENTENCE.repeat(22)}`).join('\n\n');
const SIZES = [
  { w: 820, h: 520, name: 'the default window' },
  { w: 360, h: 170, name: 'the smallest window' },
];

describe('reading a book in the desktop window', SUITE_LIMIT, () => {
  let desktop;
  let app;
  let windowId;
  before(async () => {
    desktop = await startDesktop();
    app = await desktop.launch();
    windowId = await waitUntil(() => app.viewableWindow(), { what: 'the main window' });
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const importBook = async (name, content) => {
    const file = path.join(desktop.root, name);
    fs.writeFileSync(file, content);
    await app.execute("document.querySelector('#hint').textContent = '';");
    await app.sendKeys('#file-input', file);
    await app.waitForPage(`document.querySelector('#hint').textContent === ${JSON.stringify(IMPORTED)}`);
  };
  const chapterLine = () => app.execute("return document.querySelector('#chapter-title').textContent;");
  const readerText = () => app.execute("return document.querySelector('#reader').textContent;");
  const panelOpen = () => app.execute("return document.querySelector('#settings-panel').classList.contains('open');");
  const setPanel = async (open) => {
    if ((await panelOpen()) !== open) await desktop.pressKeys('ctrl+comma');
    await app.waitForPage(`document.querySelector('#settings-panel').classList.contains('open') === ${open}`);
  };
  const resize = async ({ w, h }) => {
    await desktop.xdotool('windowsize', '--sync', windowId, String(w), String(h));
    await app.waitForPage(`innerWidth === ${w} && innerHeight === ${h}`);
  };
  const search = (query) => app.execute(`const field = document.querySelector('#search-input');
    field.value = arguments[0];
    field.dispatchEvent(new Event('input'));`, query);
  // Whether `item` lies inside what the scrolling `box` shows, the box inside the window and
  // sliding no more.
  const shownIn = (box, item) => app.execute(`
    const [box, item] = [document.querySelector(arguments[0]), document.querySelector(arguments[1])];
    const frame = box.getBoundingClientRect();
    const top = frame.top + box.clientTop;
    const r = item.getBoundingClientRect();
    return box.closest('.settings-panel').getAnimations().length === 0 && frame.right <= innerWidth && r.height > 0
      && r.top >= top && r.bottom <= top + box.clientHeight && r.left >= frame.left && r.right <= frame.right;`, box, item);
  // the reader's own book is remembered after its first save, which grows the memory list
  // in the panel above the search field
  const waitForRemembered = (name) =>
    app.waitForPage(`[...document.querySelectorAll('#memory-list .memory-open')].some((b) => b.title.startsWith(${JSON.stringify(name)}))`,
      { timeout: 20_000 });

  it('every chapter button opens the page that begins with its heading', LIMIT, async () => {
    await importBook('章节.txt', CHAPTER_LAYOUTS_BOOK);
    await setPanel(true);
    const titles = await app.execute("return [...document.querySelectorAll('#chapter-list .chapter-item')].map((item) => item.title);");
    assert.deepEqual(titles, ['第1章 起', '第2章 承', '第3章 转', '第4章 合', '第5章 归']);
    for (const [index, title] of [...titles.entries()].reverse()) {
      // the panel scrolls; the driver does not bring an item below its edge into view
      const item = `#chapter-list .chapter-item:nth-child(${index + 1})`;
      await app.execute("document.querySelector(arguments[0]).scrollIntoView({ block: 'center' });", item);
      await app.click(item);
      await waitUntil(async () => (await readerText()).startsWith(title), { what: `the page of ${title}` });
      assert.equal(await chapterLine(), title);
    }
    await setPanel(false);
  });

  it('UTF-16 books with a byte-order mark open as their text and are stored as it', LIMIT, async () => {
    const books = [
      ['记事本.txt', 'le', `第1章 归来\r\n\r\n　　${SENTENCE.repeat(3)}\r\n`, '第1章 归来'],
      ['big-endian.txt', 'be', 'Chapter 1 Home\r\n\r\nThe rain had not stopped all night.\r\n', 'Chapter 1 Home'],
    ];
    for (const [name, order, text, chapter] of books) {
      await importBook(name, utf16(text, order));
      assert.equal(await readerText(), text.replaceAll('\r\n', '\n').trim(), name);
      assert.equal(await chapterLine(), chapter, name);
      await waitUntil(async () => {
        const library = JSON.parse((await app.readDataFile('reader-memory.json')) ?? '{"books":[]}');
        return library.books.find((book) => book.bookName === path.basename(name, '.txt'))?.text === text;
      }, { timeout: 20_000, what: `${name} stored as its text` });
    }
  });

  for (const size of SIZES) {
    it(`at ${size.name} Ctrl+F shows the search field and its match count`, LIMIT, async () => {
      const name = `搜索${size.w}`;
      await importBook(`${name}.txt`, MANY_CHAPTERS_BOOK);
      await waitForRemembered(name);
      await resize(size);
      await setPanel(true);
      await search('山门7');
      await app.waitForPage("document.querySelector('#search-status').textContent === '1 / 11'");
      await app.execute("document.querySelector('#settings-panel').scrollTop = 0; document.querySelector('#reader').focus();");
      await setPanel(false);
      await desktop.pressKeys('ctrl+f');
      const shown = async () => await shownIn('#settings-panel', '#search-input') && await shownIn('#settings-panel', '#search-status')
        && await app.execute("return document.activeElement.id === 'search-input' && document.querySelector('#search-status').textContent;");
      assert.equal(await waitUntil(shown, { what: 'the search field and its count in view' }), '1 / 11');
      await search('');
      await app.execute("document.querySelector('#reader').focus();");
      await setPanel(false);
      await resize(SIZES[0]);
    });

    it(`at ${size.name} the chapter list shows the current chapter when shown and when it changes`, LIMIT, async () => {
      const name = `章节${size.w}`;
      await importBook(`${name}.txt`, MANY_CHAPTERS_BOOK);
      await resize(size);
      const activeInList = async (title) =>
        await app.execute("return document.querySelector('#chapter-list .chapter-item.active').title;") === title && shownIn('#chapter-list', '#chapter-list .chapter-item.active');
      const turnPages = async (count) => {
        const from = Number(/第(\d+)章/.exec(await chapterLine())[1]);
        await app.execute("document.querySelector('#reader').focus();");
        await desktop.pressKeys(...Array(count).fill('Right'));
        await app.waitForPage(`document.querySelector('#chapter-title').textContent === '第${from + count}章 山门${from + count}'`);
      };

      await setPanel(true);
      await waitUntil(() => activeInList('第1章 山门1'), { what: 'chapter 1 in view' });
      await setPanel(false);
      await turnPages(30);
      await setPanel(true);
      await waitUntil(() => activeInList('第31章 山门31'), { what: 'chapter 31 in view once the list is shown' });
      await turnPages(10);
      await waitUntil(() => activeInList('第41章 山门41'), { what: 'chapter 41 in view after the chapter changed' });
      await setPanel(false);
      await resize(SIZES[0]);
    });
  }
});

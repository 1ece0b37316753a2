// Where the reader stands: the chapter a page belongs to, and the reading anchor that the
// layout sliders re-cut the pages under.

import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { state, initialState } from '../../src/state.js';
import { goToChapter, goToOffset, rebuildPages, turnPage } from '../../src/book/book.js';
import { currentChapter, currentPage, currentPageOffset } from '../../src/book/text.js';
import { rebuildSearchMatches, selectSearchMatch } from '../../src/book/search-matches.js';
import { pageForOffset, paginate, parseChapters } from '../../src/book/text-pipeline.js';
import { defaultSettings } from '../../src/state.js';
import { novel, SENTENCE } from '../book-fixtures.mjs';

function openBook(text) {
  Object.assign(state, initialState());
  state.text = text;
  rebuildPages(0);
}

function setFontSize(fontSize) {
  state.settings.fontSize = fontSize;
  rebuildPages();
}

const pagesAt = (text, fontSize) => paginate(text, { ...defaultSettings, fontSize });

// A last paragraph above the budget fills a page alone, so the next page starts on the blank
// line before the following heading, one code unit before that chapter's offset.
const HEADING_AFTER_FULL_PAGE = [
  `第1章 起\n\n${'甲'.repeat(300)}\n\n${'乙'.repeat(1100)}`,
  `第2章 承\n\n${'丙'.repeat(400)}\n\n${'丁'.repeat(1100)}`,
  `　　第3章 转\n\n${'戊'.repeat(400)}`,
].join('\n\n');

describe('the chapter of a page', () => {
  beforeEach(() => openBook(HEADING_AFTER_FULL_PAGE));

  test('a page that starts on the blank line before a heading belongs to that heading', () => {
    const chapters = parseChapters(HEADING_AFTER_FULL_PAGE);
    for (const chapter of chapters.slice(1)) {
      goToOffset(chapter.offset);
      assert.equal(currentPageOffset(), chapter.offset - 1, 'the page must start just before the chapter');
      assert.equal(currentChapter().title, chapter.title);
    }
  });

  test('every page reports the last heading at or before its first visible character', () => {
    const headings = ['第1章 起', '第2章 承', '第3章 转'].map((title) => [title, HEADING_AFTER_FULL_PAGE.indexOf(title)]);
    for (let index = 0; index < state.pages.length; index++) {
      state.pageIndex = index;
      const page = state.pages.at(index);
      const firstVisible = HEADING_AFTER_FULL_PAGE.indexOf(page.text, page.offset);
      const expected = headings.filter(([, at]) => at <= firstVisible).at(-1)[0];
      assert.equal(currentChapter().title, expected, `page ${index}`);
    }
  });

  test('the stored page offsets stay the starts of the pages', () => {
    assert.deepEqual(
      [...state.pages].map((page) => page.offset),
      [...paginate(HEADING_AFTER_FULL_PAGE, defaultSettings)].map((page) => page.offset),
    );
  });
});

// Chapters in the layouts books come in. At the default budget of 1050 code units each
// heading opens a page; the chapter's offset lies before the heading wherever blank lines
// precede it.
const BUDGET = 1050;
const LONG_BODY = Array.from({ length: 8 }, () => `　　${SENTENCE.repeat(10)}`).join('\n');
const chaptered = (separator, count = 4) =>
  Array.from({ length: count }, (_, c) => `第${c + 1}章 山门${c + 1}\n${LONG_BODY}`).join(separator);
// without blank lines the book is one block, cut every budget's length: chapters of exactly
// that length put every heading at a cut
const exactChapter = (c) => {
  const heading = `第${c + 1}章 无空行${c + 1}\n`;
  return heading + '雨'.repeat(BUDGET - heading.length - 1) + '\n';
};
// blocks of 1049 code units fill a page so that the blank line after them closes it and
// makes a page of its own, dropped as empty, before the long heading block
const fullPageThenHeading = (count = 3) =>
  Array.from({ length: count }, (_, c) => `第${c + 1}章 满页${c + 1}\n${LONG_BODY}\n\n${'甲'.repeat(BUDGET - 1)}`).join('\n\n');
const CHAPTER_LAYOUTS = [
  ['one blank line before each heading', chaptered('\n\n')],
  ['no blank line before the headings', Array.from({ length: 4 }, (_, c) => exactChapter(c)).join('')],
  ['several blank lines before each heading', chaptered('\n\n\n\n\n')],
  ['blank lines with spaces and an indented heading', chaptered('\n　\n\n　　')],
  ['blank lines that close a page of their own', fullPageThenHeading()],
  ['a short page ending on the blank line before a heading', HEADING_AFTER_FULL_PAGE],
];

describe('a jump to a chapter', () => {
  for (const [name, book] of CHAPTER_LAYOUTS) {
    test(`opens the page that begins with its heading: ${name}`, () => {
      openBook(book);
      const chapters = parseChapters(book);
      assert.ok(chapters.length >= 3, 'the fixture must have chapters');
      for (const chapter of [...chapters].reverse()) {
        goToChapter(chapter);
        assert.ok(currentPage().text.startsWith(chapter.title), `${chapter.title} opens on «${currentPage().text.slice(0, 12)}»`);
        assert.equal(currentChapter().title, chapter.title);
      }
    });
  }
});

describe('the reading anchor', () => {
  const book = novel(8);
  const up = Array.from({ length: 12 }, (_, i) => 17 + i);
  const down = Array.from({ length: 12 }, (_, i) => 27 - i);

  test('the font size stepped 16 to 28 and back returns to the page navigated to', () => {
    const start = 9;
    // re-anchoring on the start of each intermediate page, as every slider event used to, drifts back
    let offset = pagesAt(book, 16).offsetAt(start);
    for (const size of [...up, ...down]) {
      const pages = pagesAt(book, size);
      offset = pages.offsetAt(pageForOffset(pages, offset));
    }
    assert.notEqual(pageForOffset(pagesAt(book, 16), offset), start, 'the fixture must drift');

    openBook(book);
    for (let i = 0; i < start; i++) turnPage(1);
    for (const size of [...up, ...down]) setFontSize(size);
    assert.equal(state.pageIndex, start);
  });

  const navigations = [
    ['a page turn', () => [1, 2, 3, 4, 5].forEach(() => turnPage(1))],
    ['a chapter', () => goToOffset(parseChapters(book)[3].offset)],
    ['a search match', () => {
      state.searchQuery = '暗号';
      rebuildSearchMatches();
      selectSearchMatch(1);
    }],
    ['an import at offset 0', () => rebuildPages(0)],
  ];
  for (const [name, navigate] of navigations) {
    test(`after ${name}, one slider move shows the page holding the page's start`, () => {
      openBook(book);
      navigate();
      const before = currentPageOffset();
      setFontSize(22);
      assert.equal(state.pageIndex, pageForOffset(pagesAt(book, 22), before));
      if (state.searchQuery) assert.equal(state.searchMatches[state.searchIndex].offset, book.lastIndexOf('暗号'));
    });
  }

  test('the next navigation replaces the anchor', () => {
    openBook(book);
    for (let i = 0; i < 9; i++) turnPage(1);
    for (const size of up) setFontSize(size);
    turnPage(1);
    const turnedTo = currentPageOffset();
    for (const size of down) setFontSize(size);
    assert.equal(state.pageIndex, pageForOffset(pagesAt(book, 16), turnedTo));
  });

  test('a page moved without a navigation anchors at its own start', () => {
    openBook(book);
    for (let i = 0; i < 9; i++) turnPage(1);
    setFontSize(20);
    state.pageIndex = 2;
    const start = currentPageOffset();
    setFontSize(16);
    assert.equal(state.pageIndex, pageForOffset(pagesAt(book, 16), start));
  });
});

// Auto-scroll's status line speaks of the open book: its end is forgotten when another opens.

import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { state, initialState } from '../../src/state.js';
import { openBook, readChosenBook, rebuildPages } from '../../src/book/book.js';
import { adoptMemoryRecord, resetCurrentBook } from '../../src/memory/book.js';
import { END_OF_BOOK_STATUS } from '../../src/reading/auto-scroll-speed.js';
import { novel, utf8 } from '../book-fixtures.mjs';

function bookFile(name, text) {
  const bytes = utf8(text);
  return { name, size: bytes.length, lastModified: 1000, arrayBuffer: async () => bytes.buffer };
}

async function importBook(name, text) {
  const file = bookFile(name, text);
  openBook(file, await readChosenBook(file));
}

beforeEach(async () => {
  Object.assign(state, initialState());
  await importBook('first.txt', novel(3));
});

const ways = [
  ['another book imported', () => importBook('second.txt', novel(4))],
  ['the same file imported again', () => importBook('first.txt', novel(3))],
  ['a remembered book switched to', () => rebuildPages(adoptMemoryRecord({ bookName: 'second', fileKey: 'second.txt:1:1', text: novel(4), pageOffset: 0 }))],
  ['the open book forgotten', () => {
    resetCurrentBook();
    rebuildPages(0);
  }],
];
for (const [name, open] of ways) {
  test(`the end of the book is no longer reported after ${name}`, async () => {
    state.autoScrollStatus = END_OF_BOOK_STATUS;
    await open();
    assert.equal(state.autoScrollStatus, '');
  });
}

test('the pages of the same book cut again keep its end, and another status outlives a new book', async () => {
  state.autoScrollStatus = END_OF_BOOK_STATUS;
  state.settings.fontSize = 22;
  rebuildPages();
  assert.equal(state.autoScrollStatus, END_OF_BOOK_STATUS);
  state.autoScrollStatus = '已停止';
  await importBook('second.txt', novel(4));
  assert.equal(state.autoScrollStatus, '已停止');
});

// The reading memory's commands run off the window's main thread: while a progress save
// rewrites a large library, a window command sent after it is answered first.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, APP_IDENTIFIER } from './harness.mjs';

const LIMIT = { timeout: 120_000 };
const BOOKS = 20;
const BOOK_CHARACTERS = 700_000;  // about 2 MB of UTF-8 each, some 40 MB in all

function largeLibrary() {
  const line = '春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。\n';
  const text = line.repeat(Math.ceil(BOOK_CHARACTERS / line.length));
  const books = Array.from({ length: BOOKS }, (_, i) => ({
    bookName: `书 ${i}`, fileKey: `book-${i}`, text, pageIndex: 0, pageOffset: 0, bookmarks: [],
    updatedAt: 1_700_000_000_000 - i,
  }));
  return JSON.stringify({ activeFileKey: 'book-0', books });
}

describe('memory commands beside the window', LIMIT, () => {
  let desktop;
  let app;
  before(async () => {
    desktop = await startDesktop();
    const dataHome = path.join(desktop.root, 'large-library');
    fs.mkdirSync(path.join(dataHome, APP_IDENTIFIER), { recursive: true, mode: 0o700 });
    fs.writeFileSync(path.join(dataHome, APP_IDENTIFIER, 'reader-memory.json'), largeLibrary());
    app = await desktop.launch({ dataHome });
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  it('answers a show_reader sent while an update rewrites a large library before that update', LIMIT, async () => {
    const order = await app.executeAsyncFunction(`
      const order = [];
      const progress = { bookName: '书 3', fileKey: 'book-3', pageIndex: 7, pageOffset: 4242 };
      const update = hostBridge.invoke('update_reader_progress', { progress })
        .then(() => order.push('update_reader_progress'), (error) => order.push('update failed: ' + error));
      const show = hostBridge.invoke('show_reader').then(() => order.push('show_reader'));
      await Promise.all([update, show]);
      return order;`);
    assert.deepEqual(order, ['show_reader', 'update_reader_progress']);
    const file = await app.readDataFile('reader-memory.json');
    assert.ok(file.startsWith('{"activeFileKey":"book-3","books":[{"bookName":"书 3","fileKey":"book-3","text":"'),
      file.slice(0, 120));
    assert.ok(file.includes('"pageIndex":7,"pageOffset":4242,"bookmarks":[],"updatedAt":'));
  });
});

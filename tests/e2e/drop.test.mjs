// A text file dragged from another program and dropped onto the window has no effect on the
// page: no navigation, no book opened, and no drag or drop event in the document. Books come
// in through the file chooser only.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { REPO_ROOT, run, startDesktop, waitUntil } from './harness.mjs';

const LIMIT = { timeout: 60_000 };
const DRAG_SOURCE = path.join(REPO_ROOT, 'build', 'tests', 'e2e', 'tools', 'drag_file_source');
const MARKER = 'drop-marker-7f3a9c';
const BOOK_TEXT = `第一章 拖进窗口的书\n这一行只在被拖放的文件里：${MARKER}。\n`;

describe('a file dropped onto the window', LIMIT, () => {
  let desktop;
  let app;
  let windowId;
  before(async () => {
    assert.ok(fs.existsSync(DRAG_SOURCE), `${DRAG_SOURCE} is missing: build the project first`);
    desktop = await startDesktop();
    app = await desktop.launch();
    windowId = await waitUntil(() => app.viewableWindow(), { what: 'the main window' });
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  // What a drop could change; `dropProbe` lives only as long as the document it was set in.
  const pageState = () => app.execute(`return {
    href: location.href,
    sameDocument: window.dropProbe !== undefined,
    hostBridge: typeof window.hostBridge?.invoke,
    bookTitle: document.querySelector('#book-title')?.textContent ?? null,
    hint: document.querySelector('#hint')?.textContent ?? null,
    pageStatus: document.querySelector('#page-status')?.textContent ?? null,
    reader: document.querySelector('#reader')?.textContent ?? null,
  };`);

  it('leaves the page as it was and shows the document no drag events', LIMIT, async () => {
    const book = path.join(desktop.root, 'dropped-book.txt');
    fs.writeFileSync(book, BOOK_TEXT);
    const inPage = await app.execute(`
      const events = [];
      for (const type of ['dragenter', 'dragover', 'dragleave', 'drop']) {
        window.addEventListener(type, () => events.push(type), true);
      }
      window.dropProbe = events;
      const reader = document.querySelector('#reader').getBoundingClientRect();
      return { x: Math.round(reader.left + reader.width / 2), y: Math.round(reader.top + reader.height / 2),
               w: reader.width, h: reader.height };`);
    assert.ok(inPage.w > 0 && inPage.h > 0, 'the reading area has a size to drop onto');
    const before = await pageState();
    const frame = await desktop.geometry(windowId);
    const target = { x: frame.x + inPage.x, y: frame.y + inPage.y };

    const drag = JSON.parse(await run(DRAG_SOURCE, [book, String(target.x), String(target.y)],
      { env: desktop.env, timeout: 30_000 }));
    assert.deepEqual(drag.released_at, target, 'the file was let go over the reading area');

    const outcome = `(the drag source reports ${JSON.stringify(drag)})`;
    assert.deepEqual(await pageState(), before, `the page changed ${outcome}`);
    assert.equal(await app.url(), before.href);
    assert.deepEqual(await app.execute('return window.dropProbe;'), [], `the page saw drag events ${outcome}`);
    const shown = await app.execute('return document.body.innerText;');
    assert.ok(!shown.includes(MARKER), 'the dropped file\'s text is not shown');
  });
});

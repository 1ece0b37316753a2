// The page just turned survives every way out of the real program: the close button, the
// window manager's close request and the tray's "退出" each store it before the program ends
// with status 0, and the next start opens there; a page that never answers keeps the tray's
// quit waiting only for a moment; hiding by the tray or the boss key stores the page at once,
// since a hidden reader is often ended by a logout.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, waitUntil } from './harness.mjs';

const LIMIT = { timeout: 120_000 };
const IMPORTED = '已导入，方向键可直接阅读';
const HIDE = 1;
const QUIT = 2;
const SAVE_DELAY_MS = 450;

const BOOK = Array.from({ length: 3 }, (_, c) => [
  `第${c + 1}章 雨夜之${c + 1}`,
  ...Array.from({ length: 12 }, () => `　　${'雨一直没有停，窗外传来远处火车的汽笛声。'.repeat(8)}`),
].join('\n\n')).join('\n\n');

describe('leaving right after a page turn', LIMIT, () => {
  let desktop;
  before(async () => { desktop = await startDesktop({ tray: true }); }, LIMIT);
  afterEach(() => desktop?.stopPrograms(), LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const storedBook = async (app) => {
    const text = await app.readDataFile('reader-memory.json');
    return text === null ? null : JSON.parse(text).books[0] ?? null;
  };
  const pageStatus = (app) => app.text('#page-status');

  // A book stored whole, then two pages turned with the keyboard. The page's delayed save
  // never comes due afterwards, so only the way out can store the turned pages.
  async function readTwoPages() {
    const app = await desktop.launch();
    const file = path.join(desktop.root, '雨夜.txt');
    fs.writeFileSync(file, BOOK);
    await app.sendKeys('#file-input', file);
    await app.waitForPage(`document.querySelector('#hint').textContent === ${JSON.stringify(IMPORTED)}`);
    await waitUntil(async () => (await storedBook(app))?.pageIndex === 0, { timeout: 20_000, what: 'the book stored' });
    await app.execute(`const later = window.setTimeout;
      window.heldSaves = 0;
      window.setTimeout = (handler, delay, ...rest) => {
        if (delay !== ${SAVE_DELAY_MS}) return later(handler, delay, ...rest);
        window.heldSaves += 1;
        return -1;
      };
      document.querySelector('#reader').focus();`);
    await desktop.xdotool('windowactivate', '--sync', await app.viewableWindow());
    await desktop.pressKeys('Right', 'Right');
    await app.waitForPage("/^3 \\/ \\d+$/.test(document.querySelector('#page-status').textContent)",
      { what: 'the third page shown' });
    assert.ok(await app.execute('return window.heldSaves;') > 0, 'the page turns queued their delayed save');
    assert.equal((await storedBook(app)).pageIndex, 0, 'nothing stored the turned pages before the way out');
    return { app, shown: await pageStatus(app) };
  }

  // Clicked with the pointer: the program ends while the click is still going on, which a
  // driver's click would report as a lost session.
  async function clickCloseButton(app) {
    await app.movePointerTo('#close-window');
    await desktop.xdotool('click', '1');
  }

  const waysOut = [
    ['the close button', clickCloseButton],
    // openbox answers Alt+F4 with WM_DELETE_WINDOW, the window manager's close request
    ['the close request', () => desktop.pressKeys('alt+F4')],
    ['the tray\'s "退出"', () => desktop.chooseTrayItem(QUIT)],
  ];
  for (const [way, leave] of waysOut) {
    it(`${way} stores the page first, exits 0, and the next start opens there`, LIMIT, async () => {
      const { app, shown } = await readTwoPages();
      await leave(app);
      assert.equal(await app.waitForExit(), 0);
      assert.equal((await storedBook(app)).pageIndex, 2);
      const again = await desktop.restart(app);
      await again.waitForPage("document.querySelector('#hint').textContent === '已恢复上次阅读进度'");
      assert.equal(await pageStatus(again), shown);
    });
  }

  it('the tray\'s "退出" still ends the program, with status 0, when the page never answers', LIMIT, async () => {
    const app = await desktop.launch();
    // Every later call of the page waits for ever, the close request's own saves included.
    await app.execute(`const channel = window.webkit.messageHandlers.glimmerleaf;
      channel.postMessage = () => new Promise(() => {});`);
    await desktop.chooseTrayItem(QUIT);
    assert.equal(await app.waitForExit(), 0);
  });

  const hides = [
    ['the tray\'s "隐藏到后台"', () => desktop.chooseTrayItem(HIDE)],
    ['the boss key', () => desktop.pressKeys('ctrl+alt+r')],
  ];
  for (const [way, hide] of hides) {
    it(`hiding by ${way} stores the page at once; "退出" while hidden still exits 0`, LIMIT, async () => {
      const { app } = await readTwoPages();
      await app.waitForPage("document.querySelector('#shortcut-status').textContent === '已启用：Ctrl+Alt+R'");
      await hide();
      await app.waitForMapped(false);
      await waitUntil(async () => (await storedBook(app)).pageIndex === 2, { what: 'the turned pages stored on hiding' });
      await desktop.chooseTrayItem(QUIT);
      assert.equal(await app.waitForExit(), 0);
    });
  }
});

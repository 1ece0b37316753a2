// The keyboard and the pointer in the real web view: a closed panel takes neither, and the
// top bar's buttons stay inside the window down to its smallest size.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, waitUntil } from './harness.mjs';

const LIMIT = { timeout: 120_000 };
const SENTENCE = '他推开院门，看见那棵老槐树还在，风从山口吹过来，叶子沙沙作响。';
const BOOK = Array.from({ length: 3 }, (_, c) => [`第${c + 1}章 山门`, `　　${SENTENCE.repeat(40)}`].join('\n\n')).join('\n\n');

describe('reaching the controls in the desktop window', LIMIT, () => {
  let desktop;
  let app;
  let windowId;
  before(async () => {
    desktop = await startDesktop();
    app = await desktop.launch();
    windowId = await waitUntil(() => app.viewableWindow(), { what: 'the main window' });
    const book = path.join(desktop.root, '一部书名很长很长的长篇小说.txt');
    fs.writeFileSync(book, BOOK);
    await app.sendKeys('#file-input', book);
    await app.waitForPage("document.querySelector('#hint').textContent === '已导入，方向键可直接阅读'");
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const focusInPanel = () =>
    app.execute("return ['#settings-panel', '#ai-panel'].some((id) => document.querySelector(id).contains(document.activeElement));");
  const pageNumber = async () => Number((await app.text('#page-status')).split(' / ')[0]);

  it('Tab from the reading area does not enter a closed panel, and → turns the page', LIMIT, async () => {
    await app.execute("document.querySelector('#reader').focus();");
    await desktop.pressKeys('Tab');
    assert.equal(await focusInPanel(), false);
    const shown = await pageNumber();
    await desktop.pressKeys('Right');
    await app.waitForPage(`document.querySelector('#page-status').textContent.startsWith('${shown + 1} /')`);
  });

  it('Escape from a slider closes the panel and gives the focus to the reading area', LIMIT, async () => {
    await app.click('#toggle-settings');
    await app.execute("document.querySelector('#setting-font').focus();");
    await desktop.pressKeys('Escape');
    await app.waitForPage("document.activeElement.id === 'reader'");
    await app.waitForPage("getComputedStyle(document.querySelector('#settings-panel')).visibility === 'hidden'");
    assert.equal(await app.execute("return document.querySelector('#settings-panel').inert;"), true);
  });

  it('at the smallest window every top-bar button lies inside it and takes the click', LIMIT, async () => {
    await desktop.xdotool('windowsize', '--sync', windowId, '360', '170');
    await app.waitForPage('window.innerWidth === 360');
    for (const assistantOpen of [false, true]) {
      if (assistantOpen) await app.click('#toggle-ai');
      const misplaced = await app.execute(`
        return [...document.querySelectorAll('.topbar .tool-button, .topbar .icon-button')].flatMap((button) => {
          const r = button.getBoundingClientRect();
          const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
          const inside = r.left >= 0 && r.right <= innerWidth && r.width >= 24 && button.contains(hit);
          return inside ? [] : [(button.id || button.className) + ' ' + r.left + '..' + r.right];
        });`);
      assert.deepEqual(misplaced, [], `assistant ${assistantOpen ? 'open' : 'closed'}`);
    }
  });
});

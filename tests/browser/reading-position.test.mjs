import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser, openReader, importBook, frameDrawn, text } from './reader-harness.mjs';
import { defaultSettings } from '../../src/state.js';
import { pageForOffset, paginate } from '../../src/book/text-pipeline.js';
import { novel, utf8 } from '../book-fixtures.mjs';
import { BURST_STORED, SLIDER_BURST } from '../slider-burst.mjs';

const pagesAt = (book, fontSize) => paginate(book, { ...defaultSettings, fontSize });

describe('where the reader stands, in a browser', { timeout: 120_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test('the font slider moved 16 to 28 and back one step at a time ends on the same page', async () => {
    const book = novel(8);
    const start = 9;
    let drifted = pagesAt(book, 16).offsetAt(start);
    for (let size = 17; size <= 28; size++) drifted = pagesAt(book, size).offsetAt(pageForOffset(pagesAt(book, size), drifted));
    for (let size = 27; size >= 16; size--) drifted = pagesAt(book, size).offsetAt(pageForOffset(pagesAt(book, size), drifted));
    assert.notEqual(pageForOffset(pagesAt(book, 16), drifted), start, 'anchoring on each page start must drift here');

    const page = await openReader(browser);
    await importBook(page, 'drift.txt', utf8(book));
    for (let i = 0; i < start; i++) await page.keyboard.press('ArrowRight');
    const pageCount = pagesAt(book, 16).length;
    assert.equal(await text(page, '#page-status'), `${start + 1} / ${pageCount}`);
    const shown = await text(page, '#reader');

    await page.click('#toggle-settings');
    await page.locator('#setting-font').focus();
    const seen = new Set();
    for (let i = 0; i < 12; i++) {
      await page.keyboard.press('ArrowRight');
      await frameDrawn(page);
      seen.add(await text(page, '#page-status'));
    }
    assert.equal(await page.inputValue('#setting-font'), '28');
    assert.ok(seen.size > 1, 'the pages must have been re-cut on the way');
    for (let i = 0; i < 12; i++) await page.keyboard.press('ArrowLeft');
    await frameDrawn(page);
    assert.equal(await page.inputValue('#setting-font'), '16');
    assert.equal(await text(page, '#page-status'), `${start + 1} / ${pageCount}`);
    assert.equal(await text(page, '#reader'), shown);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // A drag sends inputs faster than frames come: the first input of a frame re-cuts the pages
  // at once, the others only set their values, and the next frame re-cuts once, for the newest.
  test('slider inputs within one frame re-cut the pages once more, for the newest value', async () => {
    const book = novel(8);
    const page = await openReader(browser);
    await importBook(page, 'burst.txt', utf8(book));
    const stored = await page.evaluate(`(async () => { ${SLIDER_BURST} })()`);
    assert.deepEqual(stored, BURST_STORED);
    const pages = pagesAt(book, 27);
    assert.equal(await text(page, '#page-status'), `1 / ${pages.length}`);
    assert.equal(await text(page, '#reader'), pages.at(0).text);
    assert.equal(await page.inputValue('#setting-font'), '27');
    await page.close();
  });

  test('a page that starts on the blank line before a heading is labelled with that heading', async () => {
    // the long last paragraph of chapter 1 fills a page alone; the next page starts on the
    // blank line before 第2章, one code unit before the chapter's offset
    const book = `第1章 起\n\n${'甲'.repeat(300)}\n\n${'乙'.repeat(1100)}\n\n第2章 承\n\n${'丙'.repeat(400)}`;
    const pages = pagesAt(book, 16);
    const headingPage = [...pages].findIndex((p) => p.text.startsWith('第2章'));
    assert.equal(pages.offsetAt(headingPage), book.indexOf('第2章') - 2);

    const page = await openReader(browser);
    await importBook(page, 'heading.txt', utf8(book));
    await page.click('#toggle-settings');
    await page.locator('#chapter-list .chapter-item').nth(1).click();
    assert.equal(await text(page, '#page-status'), `${headingPage + 1} / ${pages.length}`);
    assert.equal(await text(page, '#chapter-title'), '第2章 承');
    assert.equal(await text(page, '#chapter-list .chapter-item.active'), '第2章 承');

    await page.locator('#reader').focus();
    await page.keyboard.press('ArrowLeft');
    assert.equal(await text(page, '#chapter-title'), '第1章 起');
    assert.equal(await text(page, '#chapter-list .chapter-item.active'), '第1章 起');
    await page.close();
  });
});

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser, waitForBoot, importBook, text, focusedId } from './reader-harness.mjs';
import { SETTINGS_NOT_SAVED_HINT, STORAGE_KEY } from '../../src/state.js';
import { utf8 } from '../book-fixtures.mjs';

const SENTENCE = '风从山口吹过来，叶子沙沙作响，他把灯拨亮了一些，又低头去看那本旧书。';
const BOOK = ['第1章 灯下', ...Array.from({ length: 12 }, () => `　　${SENTENCE.repeat(8)}`)].join('\n\n');

// Every text the hint line is given, in order, from the first script on; the parser's
// insertion of the markup text replaces nothing and is left out.
function recordHints() {
  window.hintTexts = [];
  new MutationObserver((records) => {
    for (const record of records) {
      if (record.target.id === 'hint' && record.removedNodes.length) window.hintTexts.push([...record.addedNodes].map((node) => node.textContent).join(''));
    }
  }).observe(document, { childList: true, subtree: true, characterData: true });
}

const blocked = {
  'the storage refuses every call': () => {
    for (const method of ['getItem', 'setItem', 'removeItem']) {
      Storage.prototype[method] = () => {
        throw new DOMException('The operation is insecure.', 'SecurityError');
      };
    }
  },
  'the page may not even look at its storage': () => {
    Object.defineProperty(window, 'localStorage', {
      configurable: true,
      get() {
        throw new DOMException('Access is denied for this document.', 'SecurityError');
      },
    });
  },
};

function fullStorage() {
  Storage.prototype.setItem = () => {
    throw new DOMException('Setting the value exceeded the quota.', 'QuotaExceededError');
  };
}

async function openWith(browser, scripts) {
  const page = await browser.context.newPage();
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(error));
  for (const script of scripts) await page.addInitScript(script);
  await page.goto(browser.url);
  await waitForBoot(page);
  return page;
}

const hints = (page) => page.evaluate(() => window.hintTexts);
const fontSize = (page) => page.evaluate(() => getComputedStyle(document.querySelector('#reader')).fontSize);

// The page does what a reader needs on any storage: a book opens, pages turn, a slider works.
async function assertStillReads(page) {
  await importBook(page, '灯下.txt', utf8(BOOK));
  assert.equal(await text(page, '#chapter-title'), '第1章 灯下');
  const total = (await text(page, '#page-status')).split(' / ')[1];
  await page.keyboard.press('ArrowRight');
  assert.equal(await text(page, '#page-status'), `2 / ${total}`);
  await page.keyboard.press('Control+,');
  await page.locator('#setting-font').fill('20');
  assert.equal(await fontSize(page), '20px');
  await page.keyboard.press('Escape');
  assert.equal(await focusedId(page), 'reader');
}

describe('blocked or full local storage', { timeout: 120_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  for (const [name, block] of Object.entries(blocked)) {
    test(`when ${name}, the page boots on the defaults and keeps working`, async () => {
      const page = await openWith(browser, [recordHints, block]);
      assert.equal(await text(page, '#page-status'), '1 / 1');
      assert.equal(await text(page, '#chapter-title'), '正文');
      assert.equal(await fontSize(page), '16px');
      assert.equal(await focusedId(page), 'reader');
      assert.deepEqual(await hints(page), [SETTINGS_NOT_SAVED_HINT]);
      await assertStillReads(page);
      assert.equal((await hints(page)).filter((hint) => hint === SETTINGS_NOT_SAVED_HINT).length, 1);
      assert.deepEqual(page.errors, []);
      await page.close();
    });
  }

  test('when the storage is full, the stored settings still load and the hint says once that they are not saved', async () => {
    const setup = await browser.context.newPage();
    await setup.goto(browser.url);
    await setup.evaluate(([key, record]) => localStorage.setItem(key, record), [STORAGE_KEY, JSON.stringify({ settings: { fontSize: 22 } })]);
    await setup.close();

    const page = await openWith(browser, [recordHints, fullStorage]);
    assert.equal(await fontSize(page), '22px');
    assert.equal(await text(page, '#hint'), SETTINGS_NOT_SAVED_HINT);
    await assertStillReads(page);
    assert.deepEqual(await hints(page), [SETTINGS_NOT_SAVED_HINT, '正在读取 TXT...', '已导入，方向键可直接阅读']);
    assert.deepEqual(page.errors, []);
    const stored = await page.evaluate((key) => JSON.parse(localStorage.getItem(key)), STORAGE_KEY);
    assert.deepEqual(stored, { settings: { fontSize: 22 } });
    await page.close();
  });
});

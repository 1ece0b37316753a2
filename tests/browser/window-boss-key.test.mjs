// The boss key's settings and button and the window's frame duties in a browser: without the
// host (the ghost look, the no-host texts, the close button closing the browser window), and
// with a stand-in bridge that records what the page asks of the host and when.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser, openReader, importBook, storedRecord, text, hasClass, focusedId, waitForBoot } from './reader-harness.mjs';
import { utf8 } from '../book-fixtures.mjs';

const NO_HOST_STATUS = '当前环境没有后端老板键能力，暂不能后台恢复';

const shortcutStatus = async (page) => [await text(page, '#shortcut-status'), await hasClass(page, '#shortcut-status', 'error')];
const field = (page) => page.inputValue('#setting-boss-shortcut');

async function openSettings(page) {
  await page.keyboard.press('Control+,');
  await page.waitForFunction(() => document.querySelector('#settings-panel').classList.contains('open'));
}

// Stands in for the shell's bridge: every command and window request is logged with its time;
// set_boss_shortcut refuses the texts in `refuse` with the facility's text.
function fakeHostBridge() {
  const log = [];
  const refuse = new Map([['CommandOrControl+Alt+H', '快捷键已被其他程序占用']]);
  const closeHandlers = [];
  const record = (name) => log.push({ name, at: performance.now() });
  const current = {
    startDragging: async () => record('startDragging'),
    toggleMaximize: async () => record('toggleMaximize'),
    close: async () => {
      record('close');
      for (const handler of [...closeHandlers]) {
        let prevented = false;
        await handler({ preventDefault: () => { prevented = true; } });
        if (!prevented) record('destroyed');
      }
    },
    destroy: async () => record('destroy'),
    onCloseRequested: async (handler) => {
      closeHandlers.push(handler);
      return () => {};
    },
  };
  window.hostLog = log;
  window.requestClose = () => current.close();
  window.hostBridge = {
    invoke: async (command, args = {}) => {
      record(command === 'set_boss_shortcut' ? `${command} ${args.shortcut}` : command);
      if (command === 'set_boss_shortcut') {
        if (refuse.has(args.shortcut)) throw refuse.get(args.shortcut);
        return args.shortcut;
      }
      return null;
    },
    event: { listen: async () => () => {} },
    window: { getCurrent: () => current },
  };
}

const hostLog = (page) => page.evaluate(() => window.hostLog.map((entry) => entry.name));
const clearHostLog = (page) => page.evaluate(() => { window.hostLog.length = 0; });

describe('the boss key and the window frame without the host', { timeout: 120_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test('boot says the boss key needs the desktop window, and the redraw shows the setting', async () => {
    const page = await openReader(browser);
    assert.deepEqual(await shortcutStatus(page), [NO_HOST_STATUS, true]);
    assert.equal(await field(page), 'Ctrl+Alt+R');
    assert.equal(await page.getAttribute('#boss-key', 'title'), '老板键：隐藏到后台 (Ctrl+Alt+R)');
    assert.equal(await text(page, '#record-boss-shortcut'), '录制');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('the boss button switches the ghost look, closing the panels and pausing auto-scroll', async () => {
    const page = await openReader(browser);
    await importBook(page, '长夜.txt', utf8('　　风从山口吹过来，叶子沙沙作响。\n'.repeat(400)));
    await openSettings(page);
    await page.check('#setting-auto-scroll');
    await page.click('#boss-key');
    assert.equal(await hasClass(page, '#app', 'ghost'), true);
    assert.equal(await hasClass(page, '#settings-panel', 'open'), false);
    const [hidingText, isError] = await shortcutStatus(page);
    assert.match(hidingText, /近透明/);
    assert.equal(isError, true);
    assert.equal(await text(page, '#auto-scroll-status'), '已暂停');
    assert.equal((await storedRecord(page)).settings.autoScroll, false);

    await page.click('#boss-key');
    assert.equal(await hasClass(page, '#app', 'ghost'), false);
    assert.equal(await focusedId(page), 'reader');
    assert.equal((await storedRecord(page)).settings.autoScroll, false, 'auto-scroll stays off');
    await page.close();
  });

  test('saving the field normalises the text, or refuses it and shows the previous shortcut again', async () => {
    const page = await openReader(browser);
    await openSettings(page);
    await page.fill('#setting-boss-shortcut', ' ctrl + shift + h ');
    await page.click('#save-boss-shortcut');
    assert.deepEqual(await shortcutStatus(page), [NO_HOST_STATUS, true]);
    assert.equal(await page.getAttribute('#boss-key', 'title'), '老板键：隐藏到后台 (Ctrl+Shift+H)');
    await page.keyboard.press('Control+m');
    assert.equal((await storedRecord(page)).settings.bossShortcut, 'CommandOrControl+Shift+H', 'stored with the next save');
    await page.keyboard.press('Control+m');
    await openSettings(page);

    const refusals = [
      ['', '快捷键不能为空'],
      ['+++', '快捷键缺少按键'],
      ['R', '至少加一个 Ctrl / Alt / Shift'],
      ['Win+R', '不认识的组合键：Win'],
    ];
    for (const [typed, message] of refusals) {
      await page.fill('#setting-boss-shortcut', typed);
      await page.press('#setting-boss-shortcut', 'Enter');
      await page.waitForFunction((wanted) => document.querySelector('#shortcut-status').textContent === wanted, message);
      assert.deepEqual(await shortcutStatus(page), [message, true]);
      assert.equal(await field(page), 'Ctrl+Shift+H', `after ${JSON.stringify(typed)}`);
      assert.equal((await storedRecord(page)).settings.bossShortcut, 'CommandOrControl+Shift+H');
    }
    await page.click('.preset-button[data-shortcut="CommandOrControl+Alt+H"]');
    assert.equal(await field(page), 'Ctrl+Alt+H');
    assert.equal(await page.getAttribute('#boss-key', 'title'), '老板键：隐藏到后台 (Ctrl+Alt+H)');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('recording takes every key until Escape or a key with a modifier', async () => {
    const page = await openReader(browser);
    await openSettings(page);
    await page.click('#record-boss-shortcut');
    assert.equal(await text(page, '#record-boss-shortcut'), '按键');
    assert.equal(await focusedId(page), 'setting-boss-shortcut');
    assert.equal(await field(page), '');
    assert.deepEqual(await shortcutStatus(page), ['按下新的组合键', false]);

    await page.keyboard.down('Control');
    assert.deepEqual(await shortcutStatus(page), ['继续按一个字母、数字或功能键', false]);
    await page.keyboard.up('Control');
    await page.keyboard.press('r');
    assert.deepEqual(await shortcutStatus(page), ['请同时按 Ctrl / Alt / Shift 中至少一个', true]);
    assert.equal(await field(page), '', 'a key is taken, not typed');
    await page.keyboard.press('Escape');
    assert.deepEqual(await shortcutStatus(page), ['已保留：Ctrl+Alt+R', false]);
    assert.equal(await field(page), 'Ctrl+Alt+R');
    assert.equal(await text(page, '#record-boss-shortcut'), '录制');
    assert.equal(await hasClass(page, '#settings-panel', 'open'), true, 'Escape did not reach the key map');

    await page.click('#record-boss-shortcut');
    await page.keyboard.press('Control+Shift+F9');
    assert.equal(await field(page), 'Ctrl+Shift+F9');
    assert.deepEqual(await shortcutStatus(page), [NO_HOST_STATUS, true]);
    assert.equal(await text(page, '#record-boss-shortcut'), '录制');

    // Ctrl with the keypad's plus records Ctrl++, which normalising refuses.
    await page.click('#record-boss-shortcut');
    await page.keyboard.press('Control+NumpadAdd');
    await page.waitForFunction(() => document.querySelector('#shortcut-status').textContent === '至少加一个 Ctrl / Alt / Shift');
    assert.equal(await field(page), 'Ctrl+Shift+F9');
    await page.close();
  });

  test('the close button closes the browser window', async () => {
    const opener = await openReader(browser);
    // A browser lets a page close only a window that a script opened.
    const [page] = await Promise.all([opener.waitForEvent('popup'), opener.evaluate((url) => window.open(url), browser.url)]);
    await waitForBoot(page);
    const closed = page.waitForEvent('close');
    // the page may go while the click is still being reported, which is the click's purpose
    await page.click('#close-window').catch((error) => {
      if (!page.isClosed()) throw error;
    });
    await closed;
    await opener.close();
  });
});

describe('the window frame and the boss button with a stand-in host', { timeout: 120_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test('boot restores the geometry and registers the stored shortcut', async () => {
    const page = await openReader(browser, { initScript: fakeHostBridge });
    await page.waitForFunction(() => document.querySelector('#shortcut-status').textContent !== '');
    assert.deepEqual(await shortcutStatus(page), ['已启用：Ctrl+Alt+R', false]);
    const windowAndBossKey = (await hostLog(page)).filter((name) => !name.includes('reader_memor'));
    assert.deepEqual(windowAndBossKey, ['restore_window_state', 'set_boss_shortcut CommandOrControl+Alt+R']);
    await page.close();
  });

  test('a refused shortcut shows the host\'s text and puts the previous one back', async () => {
    const page = await openReader(browser, { initScript: fakeHostBridge });
    await openSettings(page);
    await page.click('.preset-button[data-shortcut="CommandOrControl+Shift+H"]');
    await page.waitForFunction(() => document.querySelector('#shortcut-status').textContent === '已启用：Ctrl+Shift+H');
    assert.equal((await storedRecord(page)).settings.bossShortcut, 'CommandOrControl+Shift+H');
    await page.fill('#setting-boss-shortcut', 'ctrl+alt+h');
    await page.click('#save-boss-shortcut');
    await page.waitForFunction(() => document.querySelector('#shortcut-status').textContent.startsWith('注册失败'));
    assert.deepEqual(await shortcutStatus(page), ['注册失败，可能被占用：快捷键已被其他程序占用', true]);
    assert.equal(await field(page), 'Ctrl+Shift+H');
    assert.equal((await storedRecord(page)).settings.bossShortcut, 'CommandOrControl+Shift+H');
    await page.close();
  });

  test('a press on the bare top bar or the title drags, and a save follows 120 ms later', async () => {
    const page = await openReader(browser, { initScript: fakeHostBridge });
    await clearHostLog(page);
    for (const selector of ['.file-button', '#prev-page', '#boss-key', '#close-window']) {
      await page.dispatchEvent(selector, 'mousedown', { detail: 1 });
    }
    await page.dispatchEvent('#file-input', 'mousedown', { detail: 1 });
    assert.deepEqual(await hostLog(page), [], 'controls of the bar never drag');

    for (const selector of ['#drag-region', '#book-title']) {
      await clearHostLog(page);
      await page.dispatchEvent(selector, 'mousedown', { detail: 1 });
      await page.waitForFunction(() => window.hostLog.some((entry) => entry.name === 'save_window_state'));
      const [drag, save] = await page.evaluate(() => window.hostLog);
      assert.deepEqual([drag.name, save.name], ['startDragging', 'save_window_state'], selector);
      assert.ok(save.at - drag.at >= 115, `saved ${save.at - drag.at} ms after the drag`);
    }

    await clearHostLog(page);
    await page.dispatchEvent('#drag-region', 'mousedown', { detail: 2 });
    await page.dispatchEvent('#drag-region', 'mousedown', { detail: 3 });
    await page.waitForTimeout(300);
    assert.deepEqual(await hostLog(page), [], 'the later presses of a double click do not drag');
    await page.close();
  });

  test('a burst of resizes saves once, 600 ms after the last', async () => {
    const page = await openReader(browser, { initScript: fakeHostBridge });
    await clearHostLog(page);
    // 100 ms apart, held in one task: on a busy machine a timer between the resizes could
    // come back after the 600 ms and end the burst early
    const last = await page.evaluate(() => {
      for (let i = 0; i < 5; i++) {
        window.dispatchEvent(new Event('resize'));
        for (const until = performance.now() + 100; performance.now() < until;);
      }
      window.dispatchEvent(new Event('resize'));
      return performance.now();
    });
    await page.waitForFunction(() => window.hostLog.length > 0);
    await page.waitForTimeout(700);
    const log = await page.evaluate(() => window.hostLog);
    assert.deepEqual(log.map((entry) => entry.name), ['save_window_state']);
    assert.ok(log[0].at - last >= 595, `saved ${log[0].at - last} ms after the last resize`);
    await page.close();
  });

  test('hiding saves the geometry first; the close button saves, then quits', async () => {
    const page = await openReader(browser, { initScript: fakeHostBridge });
    await page.evaluate(() => window.dispatchEvent(new Event('resize')));
    await clearHostLog(page);
    await page.click('#boss-key');
    await page.waitForFunction(() => window.hostLog.length >= 2);
    assert.deepEqual(await hostLog(page), ['save_window_state', 'hide_to_background']);
    assert.equal(await page.getAttribute('#boss-key', 'aria-pressed'), 'true');
    assert.equal(await hasClass(page, '#app', 'ghost'), false);

    await page.evaluate(() => document.querySelector('#close-window').click());
    await page.waitForFunction(() => window.hostLog.length >= 4);
    await page.waitForTimeout(700);
    assert.deepEqual((await hostLog(page)).slice(2), ['save_window_state', 'quit_app'], 'the pending resize save was dropped');
    await page.close();
  });

  test('a close request is held once for the save, then the window closes', async () => {
    const page = await openReader(browser, { initScript: fakeHostBridge });
    await clearHostLog(page);
    await page.evaluate(() => window.requestClose());
    await page.waitForFunction(() => window.hostLog.some((entry) => entry.name === 'destroyed'));
    assert.deepEqual(await hostLog(page), ['close', 'save_window_state', 'close', 'destroyed']);
    await page.close();
  });
});

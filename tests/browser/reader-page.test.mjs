import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import iconv from 'iconv-lite';
import { startBrowser, openReader, importBook, moveSlider, storedRecord, text, waitForBoot, hasClass, focusedId } from './reader-harness.mjs';
import { defaultSettings, sampleText } from '../../src/state.js';
import { chapterForOffset, pageForOffset, paginate, parseChapters } from '../../src/book/text-pipeline.js';
import { novel, SENTENCE, TRADITIONAL_PROSE, utf8 } from '../book-fixtures.mjs';

const rootProperty = (page, name) => page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);

describe('the reader page in a browser, without the host', { timeout: 120_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test('a first start shows the sample text as one page and stores a fresh record', async () => {
    const page = await openReader(browser);
    assert.equal(await text(page, '#page-status'), '1 / 1');
    assert.equal(await text(page, '#book-title'), '未导入 TXT');
    assert.equal(await text(page, '#chapter-title'), '正文');
    assert.equal(await text(page, '#reader'), sampleText);
    assert.ok(await page.locator('#prev-page').isDisabled());
    assert.ok(await page.locator('#next-page').isDisabled());
    assert.deepEqual(await storedRecord(page), { bookName: '', fileKey: '', pageIndex: 0, settings: defaultSettings });
    assert.equal(await focusedId(page), 'reader');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('an imported novel opens at its first page, with chapters, counter and page turning', async () => {
    const book = novel();
    const pages = paginate(book, defaultSettings);
    assert.ok(pages.length > 4);
    const page = await openReader(browser);
    await importBook(page, '山门记.txt', utf8(book));
    assert.equal(await text(page, '#book-title'), '山门记');
    assert.equal(await text(page, '#chapter-title'), '第1章 山门1');
    assert.equal(await text(page, '#page-status'), `1 / ${pages.length}`);
    assert.equal(await text(page, '#reader'), pages.at(0).text);
    assert.equal(await page.locator('#chapter-list .chapter-item').count(), 5);
    assert.equal((await storedRecord(page)).fileKey.split(':').slice(0, 2).join(':'), `山门记.txt:${utf8(book).length}`);

    await page.keyboard.press('ArrowLeft');
    assert.equal(await text(page, '#page-status'), `1 / ${pages.length}`);
    await page.keyboard.press('ArrowRight');
    assert.equal(await text(page, '#page-status'), `2 / ${pages.length}`);
    assert.equal(await text(page, '#reader'), pages.at(1).text);
    await page.click('#next-page');
    await page.click('#prev-page');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await text(page, '#page-status'), `1 / ${pages.length}`);

    await page.locator('#reader').focus();
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => document.querySelector('#reader').scrollTop > 40);
    assert.equal(await text(page, '#page-status'), `1 / ${pages.length}`);

    await page.click('#toggle-settings');
    await page.locator('#chapter-list .chapter-item').nth(4).click();
    const lastChapterPage = pageForOffset(pages, book.indexOf('第5章'));
    assert.equal(await text(page, '#page-status'), `${lastChapterPage + 1} / ${pages.length}`);
    // the chapter line names the chapter in which the shown page starts
    const shownChapter = chapterForOffset(parseChapters(book), pages.offsetAt(lastChapterPage)).title;
    assert.equal(await text(page, '#chapter-title'), shownChapter);
    assert.equal(await text(page, '#chapter-list .chapter-item.active'), shownChapter);
    for (let i = lastChapterPage; i < pages.length - 1; i++) await page.click('#next-page');
    assert.ok(await page.locator('#next-page').isDisabled());
    await page.locator('#reader').focus();
    await page.keyboard.press('ArrowRight');
    assert.equal(await text(page, '#page-status'), `${pages.length} / ${pages.length}`);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // The list is built once per book and only its mark moves after that: it must always read
  // as if it had been built again for the page shown.
  test('the chapter list shows the open book and marks the chapter of each page shown', async () => {
    const page = await openReader(browser);
    const listed = () => page.evaluate(() => [...document.querySelectorAll('#chapter-list .chapter-item')].map((item) => [item.textContent, item.title, item.classList.contains('active')]));
    // the marked chapter is the one the chapter line names
    const expected = async (book) => {
      const current = await text(page, '#chapter-title');
      return parseChapters(book).map(({ title }) => [title, title, title === current]);
    };
    const first = novel(5, 6);
    const firstPages = paginate(first, defaultSettings);
    await importBook(page, 'first.txt', utf8(first));
    for (let index = 0; index < firstPages.length; index++) {
      const shown = await listed();
      assert.deepEqual(shown, await expected(first), `page ${index + 1}`);
      assert.equal(shown.filter(([, , active]) => active).length, 1);
      if (index < firstPages.length - 1) await page.click('#next-page');
    }
    // same number of chapters, other titles
    const second = novel(5, 2).replaceAll('山门', '江湖');
    await importBook(page, 'second.txt', utf8(second));
    assert.deepEqual(await listed(), await expected(second));
    assert.equal(await text(page, '#chapter-list .chapter-item.active'), '第1章 江湖1');
    await page.close();
  });

  test('books in GBK, GB18030, Big5, UTF-8 with a byte-order mark and cut-off UTF-8 open as their text', async () => {
    const simplified = `第一章 归来\n\n${SENTENCE.repeat(5)}`;
    const traditional = `第一章 歸來\n\n${TRADITIONAL_PROSE}`;
    const cases = [
      ['gbk.txt', iconv.encode(simplified, 'gbk'), simplified, '第一章 归来'],
      ['gb18030.txt', iconv.encode(`${simplified}𠀀`, 'gb18030'), `${simplified}𠀀`, '第一章 归来'],
      ['big5.txt', iconv.encode(traditional, 'big5'), traditional, '第一章 歸來'],
      ['bom.txt', new Uint8Array([0xef, 0xbb, 0xbf, ...utf8(simplified)]), simplified, '第一章 归来'],
      // a download that stopped in mid-character; read as GB18030 it would score higher
      ['cut.txt', new Uint8Array([...utf8(simplified), 0xe5, 0xad]), `${simplified}\uFFFD`, '第一章 归来'],
    ];
    const page = await openReader(browser);
    for (const [name, bytes, expected, chapter] of cases) {
      await page.evaluate(() => { document.querySelector('#hint').textContent = ''; });
      await importBook(page, name, bytes);
      assert.equal(await text(page, '#reader'), expected, name);
      assert.equal(await text(page, '#chapter-title'), chapter, name);
    }
    await page.close();
  });

  test('Ctrl+O and Ctrl+Shift+O open the file chooser', async () => {
    const page = await openReader(browser);
    for (const keys of ['Control+o', 'Control+Shift+O']) {
      const chooser = page.waitForEvent('filechooser', { timeout: 5000 });
      await page.keyboard.press(keys);
      assert.ok(await chooser, keys);
    }
    await page.close();
  });

  test('search finds every match in the book, jumps, wraps and clears', async () => {
    const book = novel();
    const pages = paginate(book, defaultSettings);
    const matchPages = [book.indexOf('暗号'), book.lastIndexOf('暗号')].map((o) => pageForOffset(pages, o) + 1);
    const page = await openReader(browser);
    await importBook(page, 'search.txt', utf8(book));

    await page.keyboard.press('Control+f');
    assert.equal(await focusedId(page), 'search-input');
    assert.ok(await hasClass(page, '#settings-panel', 'open'));
    await page.keyboard.type('暗号');
    assert.equal(await text(page, '#search-status'), '1 / 2');
    assert.equal(await text(page, '#page-status'), `${matchPages[0]} / ${pages.length}`);
    assert.equal(await page.locator('#reader mark.search-hit.active').count(), 1);
    assert.equal(await text(page, '#reader mark.search-hit.active'), '暗号');

    await page.keyboard.press('Enter');
    assert.equal(await text(page, '#search-status'), '2 / 2');
    assert.equal(await text(page, '#page-status'), `${matchPages[1]} / ${pages.length}`);
    await page.keyboard.press('Enter');
    assert.equal(await text(page, '#search-status'), '1 / 2');
    await page.keyboard.press('Shift+Enter');
    assert.equal(await text(page, '#search-status'), '2 / 2');

    // Enter and Escape that an input method composes with leave the search and the panel
    for (const key of ['Enter', 'Escape']) {
      await page.locator('#search-input').dispatchEvent('keydown', { key, isComposing: true, bubbles: true });
    }
    assert.equal(await text(page, '#search-status'), '2 / 2');
    assert.equal(await page.inputValue('#search-input'), '暗号');
    assert.ok(await hasClass(page, '#settings-panel', 'open'));

    const retypeAfterNextPage = async () => {
      await page.fill('#search-input', '');
      await page.locator('#reader').focus();
      await page.keyboard.press('ArrowRight');
      await page.locator('#search-input').focus();
      await page.keyboard.type('暗号');
      return text(page, '#search-status');
    };
    assert.equal(await retypeAfterNextPage(), '1 / 2', 'past the last match, typing picks the first of the book');
    assert.equal(await retypeAfterNextPage(), '2 / 2', 'typing picks the first match after the page being read');

    await page.keyboard.press('Escape');
    assert.equal(await text(page, '#search-status'), '');
    assert.equal(await page.inputValue('#search-input'), '');
    assert.equal(await page.locator('#reader mark').count(), 0);
    assert.ok(await hasClass(page, '#settings-panel', 'open'));

    await page.keyboard.type('   ');
    assert.equal(await text(page, '#search-status'), '');
    for (const id of ['#search-prev', '#search-next', '#clear-search']) assert.ok(await page.locator(id).isDisabled(), id);
    await page.fill('#search-input', '没有的词');
    assert.equal(await text(page, '#search-status'), '没有命中');

    await page.locator('#setting-alpha').focus();
    await page.keyboard.press('Escape');
    assert.ok(!(await hasClass(page, '#settings-panel', 'open')));
    // the focus leaves the closed panel, so the arrow keys turn the pages, not the slider
    assert.equal(await focusedId(page), 'reader');
    const shown = Number((await text(page, '#page-status')).split(' / ')[0]);
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.inputValue('#setting-alpha'), '0.18');
    assert.equal(await text(page, '#page-status'), `${shown + 1} / ${pages.length}`);
    await page.close();
  });

  // The tables come from the browser's own decoder, so the table reading must match it there.
  test('GB18030 read through tables equals the browser decoder on well-formed and damaged bytes, line ends too', async () => {
    const page = await openReader(browser);
    const result = await page.evaluate(async () => {
      const { decodeGb18030Plain } = await import('/book/text-decoding.js');
      let seed = 99;
      const random = (n) => {
        seed = (seed * 1103515245 + 12345) & 0x7fffffff;
        return seed % n;
      };
      const native = new TextDecoder('gb18030');
      let read = 0;
      const wrong = [];
      for (let round = 0; round < 4000; round++) {
        const bytes = [];
        while (bytes.length < 60) {
          const kind = random(round % 2 ? 10 : 5);
          // a third of the inputs end their lines in CR LF alone, the others mix CR LF, CR and LF
          if (kind === 0 && random(3)) bytes.push(random(0x80));
          else if (kind === 0) bytes.push(...(round % 3 ? [[0x0d], [0x0a], [0x0d, 0x0a]][random(3)] : [0x0d, 0x0a]));
          else if (kind < 3) bytes.push(0x81 + random(126), 0x40 + random(191));
          else if (kind === 3) bytes.push(0x81 + random(4), 0x30 + random(10), 0x81 + random(126), 0x30 + random(10));
          else if (kind === 4) bytes.push(0x80);
          else bytes.push(random(256));
        }
        // some end on a line end, where CR LF must still become one LF
        if (round % 7 === 0) bytes.push(0x0d, 0x0a);
        const array = Uint8Array.from(bytes);
        const plain = decodeGb18030Plain(array);
        if (plain === null) continue;
        read++;
        const text = native.decode(array);
        // the normalised text is made from the same code units, line ends turned into LF
        if (plain.text !== text || plain.normalized !== text.replace(/\r\n?/g, '\n')) wrong.push(round);
      }
      return { read, wrong };
    });
    assert.deepEqual(result.wrong, []);
    assert.ok(result.read > 1000, `only ${result.read} inputs were read through the tables`);
    await page.close();
  });

  // A book too long to lower-case in one slice: the search goes on in later tasks, says so,
  // and ends with the matches of a single pass; a newer keystroke replaces a running search.
  test('a long first search runs in slices, says so, and ends as one pass would', async () => {
    const page = await openReader(browser);
    await page.evaluate(async () => {
      const [{ state }, { rebuildPages }, { render }] = await Promise.all([import('/state.js'), import('/book/book.js'), import('/render.js')]);
      state.text = '第1章 Alpha\n\n'.concat('Abc 字字字 ΟΔΟΣ cab\r\n'.repeat(1_200_000));
      state.fileKey = 'long.txt:1:1';
      rebuildPages(0);
      render();
    });
    const typeQueries = (queries) =>
      page.evaluate((list) => {
        const field = document.querySelector('#search-input');
        const seen = [];
        for (const query of list) {
          field.value = query;
          field.dispatchEvent(new Event('input', { bubbles: true }));
          seen.push(document.querySelector('#search-status').textContent);
        }
        return seen;
      }, queries);
    const onePass = (query) =>
      page.evaluate(async (q) => {
        const [{ state }, search, { normalizedReaderText }] = await Promise.all([import('/state.js'), import('/book/text-search.js'), import('/book/text-pipeline.js')]);
        const expected = search.findMatches(search.lowerPreservingLength(normalizedReaderText(state.text)), search.lowerPreservingLength(q));
        const same = expected.length === state.searchMatches.length && expected.every((m, i) => m.offset === state.searchMatches[i].offset);
        return { same, count: expected.length, query: state.searchQuery };
      }, query);
    const settled = () => page.waitForFunction(() => /^\d+ \/ \d+$|^没有命中$/.test(document.querySelector('#search-status').textContent));

    // both need the book lower-cased, which takes longer than a slice: the second replaces the first
    assert.deepEqual(await typeQueries(['B', 'xyz']), ['正在搜索…', '正在搜索…']);
    assert.ok(await page.locator('#search-next').isDisabled());
    assert.ok(!(await page.locator('#clear-search').isDisabled()));
    await settled();
    assert.deepEqual(await onePass('xyz'), { same: true, count: 0, query: 'xyz' });
    await page.evaluate(() => new Promise((resolve) => setTimeout(resolve, 300)));
    assert.equal(await text(page, '#search-status'), '没有命中', 'the replaced search never finishes');
    assert.deepEqual(await onePass('xyz'), { same: true, count: 0, query: 'xyz' });

    for (const [query, count] of [['B', 2_400_000], ['ς', 1_200_000]]) {
      await typeQueries([query]);
      await settled();
      assert.deepEqual(await onePass(query), { same: true, count, query });
      assert.equal(await text(page, '#search-status'), `1 / ${count}`);
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // What the reader does while a search runs in slices comes after the keystroke: a layout
  // slider still ends on the first match, as if the search had ended with the keystroke; a
  // page turn stands.
  test('a sliced search jumps to its match through a slider move, but not over a page turn', async () => {
    const page = await openReader(browser);
    for (const [control, expectJump] of [['#setting-font', true], ['#next-page', false]]) {
      const result = await page.evaluate(async ([selector, fontSize]) => {
        const [{ state }, { rebuildPages }, { render }] = await Promise.all([import('/state.js'), import('/book/book.js'), import('/render.js')]);
        // a new text each round, so the search has to lower-case it again
        const filler = `Abc 字字字 cab ${selector}\r\n`.repeat(400_000);
        state.text = `第1章 Alpha\n\n${filler}Needle\n${filler}`;
        state.fileKey = `long-${selector}.txt:1:1`;
        rebuildPages(0);
        render();
        const before = state.pageIndex;
        const field = document.querySelector('#search-input');
        field.value = 'needle';
        field.dispatchEvent(new Event('input', { bubbles: true }));
        const sliced = document.querySelector('#search-status').textContent === '正在搜索…';
        const target = document.querySelector(selector);
        if (target.type === 'range') {
          target.value = String(fontSize);
          target.dispatchEvent(new Event('input', { bubbles: true }));
        } else {
          target.click();
        }
        const pageAfterControl = state.pageIndex;
        await new Promise(function wait(resolve) {
          if (document.querySelector('#search-status').textContent === '1 / 1') resolve();
          else setTimeout(() => wait(resolve), 10);
        });
        const { pageForOffset } = await import('/book/text-pipeline.js');
        return { sliced, before, pageAfterControl, shown: state.pageIndex, matchPage: pageForOffset(state.pages, state.searchMatches[0].offset) };
      }, [control, 26]);
      assert.ok(result.sliced, `${control}: the search ran in slices`);
      assert.notEqual(result.matchPage, result.before, control);
      if (expectJump) assert.equal(result.shown, result.matchPage, control);
      else assert.deepEqual([result.pageAfterControl, result.shown], [result.before + 1, result.before + 1], control);
      await page.evaluate(() => {
        const field = document.querySelector('#search-input');
        field.value = '';
        field.dispatchEvent(new Event('input', { bubbles: true }));
      });
    }
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('layout sliders re-cut the pages at the position being read; every setting reaches the root', async () => {
    const book = novel(8);
    const before = paginate(book, defaultSettings);
    const page = await openReader(browser);
    await importBook(page, 'slider.txt', utf8(book));
    for (let i = 0; i < 9; i++) await page.keyboard.press('ArrowRight');
    await page.click('#toggle-settings');

    await moveSlider(page, '#setting-font', '24');
    const after = paginate(book, { ...defaultSettings, fontSize: 24 });
    const expected = pageForOffset(after, before.offsetAt(9));
    assert.equal(await text(page, '#page-status'), `${expected + 1} / ${after.length}`);
    assert.equal(await text(page, '#reader'), after.at(expected).text);
    assert.equal(await rootProperty(page, '--font-size'), '24px');

    await moveSlider(page, '#setting-alpha', '0.4');
    assert.equal(await text(page, '#page-status'), `${expected + 1} / ${after.length}`);
    assert.equal(await page.locator('#reader').evaluate((el) => el.scrollTop), 0);
    const settings = [
      ['#setting-text-alpha', '0.5', '--text-alpha', '0.5'],
      ['#setting-text-brightness', '0.5', '--ink-rgb', '107, 128, 120'],
      ['#setting-line', '2', '--line-height', '2'],
      ['#setting-width', '50', '--reader-width', '50ch'],
    ];
    for (const [slider, value, property, written] of settings) {
      await moveSlider(page, slider, value);
      assert.equal(await rootProperty(page, property), written, slider);
    }
    assert.equal(await rootProperty(page, '--panel-alpha'), '0.4');
    assert.equal(await rootProperty(page, '--muted-alpha'), '0.34');
    const stored = (await storedRecord(page)).settings;
    assert.deepEqual(
      [stored.fontSize, stored.alpha, stored.textAlpha, stored.textBrightness, stored.lineHeight, stored.width],
      [24, 0.4, 0.5, 0.5, 2, 50],
    );
    await page.close();
  });

  test('a slider step that keeps the page leaves the reading area as it is, the selection in it too', async () => {
    const page = await openReader(browser);
    await importBook(page, 'selection.txt', utf8(novel(2)));
    await page.click('#toggle-settings');
    const selection = () => page.evaluate(() => getSelection().toString());
    await page.evaluate(() => getSelection().selectAllChildren(document.querySelector('#reader')));
    const selected = await selection();
    assert.ok(selected.length > 100);
    for (const [slider, value] of [['#setting-text-alpha', '0.5'], ['#setting-text-brightness', '1.4'], ['#setting-alpha', '0.4']]) {
      await moveSlider(page, slider, value);
      assert.equal(await selection(), selected, slider);
    }
    await moveSlider(page, '#setting-font', '24');
    assert.equal(await text(page, '#reader'), paginate(novel(2), { ...defaultSettings, fontSize: 24 }).at(0).text);
    await page.close();
  });

  test('settings and the last book survive a reload; a broken record is replaced', async () => {
    const page = await openReader(browser);
    await importBook(page, '围城.txt', utf8(novel(2)));
    await page.click('#toggle-settings');
    await moveSlider(page, '#setting-font', '20');
    await page.click('[data-color="#ffe8b5"]');
    assert.equal(await rootProperty(page, '--ink-rgb'), '255, 232, 181');

    await page.reload();
    await waitForBoot(page);
    assert.equal(await page.inputValue('#setting-font'), '20');
    assert.equal(await rootProperty(page, '--font-size'), '20px');
    assert.equal(await page.inputValue('#setting-text-color'), '#ffe8b5');
    assert.ok(await hasClass(page, '[data-color="#ffe8b5"]', 'active'));
    assert.equal(await page.locator('.color-preset.active').count(), 1);
    assert.equal(await text(page, '#book-title'), '未导入 TXT');
    assert.equal(await text(page, '#chapter-title'), '上次：围城，需重新导入');
    assert.equal(await text(page, '#reader'), sampleText);

    await page.evaluate(() => localStorage.setItem('glimmerleaf-state-v1', '{"settings": {'));
    await page.reload();
    await waitForBoot(page);
    assert.deepEqual(await storedRecord(page), { bookName: '', fileKey: '', pageIndex: 0, settings: defaultSettings });
    assert.equal(await text(page, '#chapter-title'), '正文');
    await page.close();
  });

  test('the settings switch closes the assistant panel; Ctrl+F opens settings beneath it', async () => {
    const page = await openReader(browser);
    const openPanels = () =>
      page.evaluate(() => ['#settings-panel', '#ai-panel'].filter((id) => document.querySelector(id).classList.contains('open')));
    const openAssistant = () =>
      page.evaluate(async () => {
        const { state } = await import('/state.js');
        const { render } = await import('/render.js');
        state.aiPanelOpen = true;
        render();
      });

    await openAssistant();
    assert.deepEqual([await text(page, '#toggle-ai'), await page.getAttribute('#toggle-ai', 'aria-pressed')], ['关闭AI', 'true']);
    await page.click('#toggle-settings');
    assert.deepEqual(await openPanels(), ['#settings-panel']);
    assert.deepEqual([await text(page, '#toggle-ai'), await page.getAttribute('#toggle-ai', 'aria-pressed')], ['AI', 'false']);
    await page.click('#toggle-settings');
    assert.deepEqual(await openPanels(), []);

    await openAssistant();
    await page.locator('#reader').focus();
    await page.keyboard.press('Control+f');
    assert.deepEqual(await openPanels(), ['#settings-panel', '#ai-panel']);
    assert.equal(await focusedId(page), 'search-input');
    await page.close();
  });

  test('a disabled button keeps its look under the pointer; an enabled one takes the hover look', async () => {
    const page = await openReader(browser);
    await page.click('#toggle-settings');
    const look = (selector) =>
      page.locator(selector).evaluate((el) => {
        const style = getComputedStyle(el);
        return [style.color, style.borderColor, style.backgroundColor, style.opacity];
      });
    const pointedAt = async (selector) => {
      await page.locator(selector).scrollIntoViewIfNeeded();
      const box = await page.locator(selector).boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.waitForFunction((css) => document.querySelector(css).matches(':hover'), selector);
      return look(selector);
    };
    // no book: no earlier page, no search to step through, nothing to forget
    for (const selector of ['#prev-page', '#search-next', '#clear-current-memory', '#add-bookmark']) {
      assert.ok(await page.locator(selector).isDisabled(), selector);
      await page.mouse.move(0, 0);
      const resting = await look(selector);
      assert.deepEqual(await pointedAt(selector), resting, selector);
    }
    await page.mouse.move(0, 0);
    const resting = await look('#toggle-mini');
    assert.notDeepEqual(await pointedAt('#toggle-mini'), resting);
    await page.close();
  });

  test('mini mode shows the text alone and leaves with both panels closed', async () => {
    const page = await openReader(browser);
    await page.click('#toggle-settings');
    await page.keyboard.press('Control+m');
    assert.ok(await hasClass(page, '#app', 'mini'));
    assert.ok(!(await page.locator('#drag-region').isVisible()));
    assert.ok(!(await page.locator('.statusbar').isVisible()));
    assert.ok(await page.locator('#mini-restore').isVisible());
    assert.equal(await page.getAttribute('#mini-restore', 'aria-hidden'), 'false');
    assert.equal(await focusedId(page), 'reader');

    await page.keyboard.press('Control+f');
    assert.equal(await focusedId(page), 'reader');
    await page.click('#mini-restore');
    assert.ok(!(await hasClass(page, '#app', 'mini')));
    assert.ok(await page.locator('#drag-region').isVisible());
    assert.ok(!(await hasClass(page, '#settings-panel', 'open')));
    assert.equal(await text(page, '#toggle-mini'), '迷你');
    await page.close();
  });

  test('auto-scroll reads to the end of the last page and stops there', async () => {
    // every page is read for its text's height over the speed: a few pages that just
    // overflow the view keep the read short
    const paragraph = `　　${SENTENCE.repeat(19)}`;
    const book = Array.from({ length: 3 }, () => paragraph).join('\n\n');
    const pages = paginate(book, defaultSettings);
    const page = await openReader(browser);
    await importBook(page, 'auto.txt', utf8(book));
    await page.click('#toggle-settings');
    await page.locator('#setting-auto-scroll-speed').fill('140');
    assert.equal(await text(page, '#auto-scroll-status'), '未开启');
    await page.check('#setting-auto-scroll');
    assert.equal(await text(page, '#auto-scroll-status'), '滚动中：140px/s');
    assert.equal((await storedRecord(page)).settings.autoScroll, true);
    await page.waitForFunction(() => document.querySelector('#auto-scroll-status').textContent === '已到末页', null, { timeout: 30_000 });
    assert.equal(await text(page, '#page-status'), `${pages.length} / ${pages.length}`);
    assert.ok(!(await page.isChecked('#setting-auto-scroll')));
    const reader = await page.locator('#reader').evaluate((el) => [el.scrollTop + el.clientHeight, el.scrollHeight]);
    assert.ok(reader[0] >= reader[1] - 2, `reader at ${reader}`);
    const stored = (await storedRecord(page)).settings;
    assert.deepEqual([stored.autoScroll, stored.autoScrollSpeed], [false, 140]);
    await page.close();
  });

  // Frames come only when the test runs them, at the times it gives: a clock of its own. Put
  // in after the page has booted, since the waits for the page poll on frames.
  const FAKE_FRAMES = () => {
    const pending = new Map();
    let nextId = 1;
    window.requestAnimationFrame = (callback) => {
      pending.set(nextId, callback);
      return nextId++;
    };
    window.cancelAnimationFrame = (id) => pending.delete(id);
    // Runs frames `every` ms apart until auto-scroll stops; answers when each page was first
    // shown, with its text's height and whether it fits the reading area.
    window.runAutoScrollFrames = (every) => {
      const reader = document.querySelector('#reader');
      const shown = () => {
        const range = document.createRange();
        range.selectNodeContents(reader);
        return { page: document.querySelector('#page-status').textContent, height: range.getBoundingClientRect().height,
          fits: reader.scrollHeight <= reader.clientHeight };
      };
      const pages = [];
      let time = 1000;
      for (let frame = 0; frame < 20_000 && pending.size; frame++) {
        time += every;
        const due = [...pending.values()];
        pending.clear();
        if (frame === 0) pages.push({ ...shown(), from: time });
        for (const callback of due) callback(time);
        if (shown().page !== pages.at(-1).page) pages.push({ ...shown(), from: time });
      }
      return { pages, end: time, status: document.querySelector('#auto-scroll-status').textContent };
    };
  };

  test('auto-scroll shows each page for its text height over the speed, whether it fits or not', async () => {
    // a short paragraph makes a page that fits, a long one a page that overflows
    const short = `　　${SENTENCE.repeat(5)}`;
    const long = `　　${SENTENCE.repeat(30)}`;
    const book = [short, long, short].join('\n\n');
    assert.equal(paginate(book, defaultSettings).length, 3);
    const page = await openReader(browser);
    await importBook(page, 'pace.txt', utf8(book));
    await page.evaluate(FAKE_FRAMES);
    await page.click('#toggle-settings');
    await page.locator('#setting-auto-scroll-speed').fill('140');
    await page.check('#setting-auto-scroll');
    const { pages, end, status } = await page.evaluate(() => window.runAutoScrollFrames(16));
    assert.equal(status, '已到末页');
    assert.deepEqual(pages.map((shown) => [shown.page, shown.fits]), [['1 / 3', true], ['2 / 3', false], ['3 / 3', true]]);
    pages.forEach((shown, index) => {
      const spent = (pages[index + 1]?.from ?? end) - shown.from;
      const expected = (shown.height / 140) * 1000;
      assert.ok(Math.abs(spent - expected) <= 32, `page ${shown.page}: ${spent} ms, not ${expected.toFixed(0)} ms`);
    });
    await page.close();
  });

  test('auto-scroll stored as running starts again at boot, at a speed limited to 140; its end is forgotten with the book', async () => {
    const page = await openReader(browser);
    await page.evaluate(() =>
      localStorage.setItem('glimmerleaf-state-v1', JSON.stringify({ settings: { autoScroll: true, autoScrollSpeed: 200 } })),
    );
    await page.reload();
    // the sample text fits the view and is the last page, so the loop ends once it has been read
    await page.waitForFunction(() => document.querySelector('#auto-scroll-status').textContent === '已到末页');
    const stored = (await storedRecord(page)).settings;
    assert.deepEqual([stored.autoScroll, stored.autoScrollSpeed], [false, 140]);
    assert.equal(await page.inputValue('#setting-auto-scroll-speed'), '140');
    await importBook(page, 'next.txt', utf8(novel(2)));
    assert.equal(await text(page, '#auto-scroll-status'), '未开启');
    await page.close();
  });

  test('book text that looks like markup is shown literally, marks included', async () => {
    const book = '第1章 <b>标签</b>\n\n<b>粗体</b> &amp; <img src=x onerror="window.hacked=1"><script>window.hacked=2</script>';
    const page = await openReader(browser);
    await importBook(page, 'markup.txt', utf8(book));
    const shown = book.slice(book.indexOf('\n\n') + 2);
    assert.equal(await text(page, '#reader'), book);
    assert.equal(await page.locator('#reader *').count(), 0);
    assert.equal(await text(page, '#chapter-title'), '第1章 <b>标签</b>');
    await page.click('#toggle-settings');
    await page.fill('#search-input', '<b>');
    assert.equal(await page.locator('#reader mark').count(), 2);
    assert.equal(await page.locator('#reader :not(mark)').count(), 0);
    assert.ok((await text(page, '#reader')).endsWith(shown));
    assert.equal(await page.evaluate(() => window.hacked), undefined);
    await page.close();
  });
});

describe('the reader page\'s scroll bars in Chromium', { timeout: 60_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser({ scrollBars: true });
  });
  after(async () => {
    await browser?.close();
  });

  // An engine with scroll-bar pseudo-elements draws them everywhere: 6 px wide, where the thin
  // scroll bar declared for the others would take 10.
  test('the reading area and the settings panel have the page\'s own 6 px scroll bar', async () => {
    const page = await openReader(browser);
    await importBook(page, '山门记.txt', utf8(novel(4, 12)));
    await page.click('#toggle-settings');
    const widths = await page.evaluate(() => ['#reader', '#settings-panel'].map((css) => {
      const box = document.querySelector(css);
      return [css, box.scrollHeight > box.clientHeight, box.offsetWidth - box.clientWidth - box.clientLeft * 2];
    }));
    assert.deepEqual(widths, [['#reader', true, 6], ['#settings-panel', true, 6]]);
    await page.close();
  });
});

describe('the reader page with a host bridge', { timeout: 60_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  // A stand-in for the desktop shell's page interface: it records command calls and lets the
  // test send the visibility event.
  const fakeBridge = () => {
    const listeners = new Map();
    window.hostCalls = [];
    window.hostBridge = {
      invoke: (command, args) => {
        window.hostCalls.push([command, args]);
        return Promise.resolve(null);
      },
      event: {
        listen: (name, handler) => {
          listeners.set(name, handler);
          return Promise.resolve(() => listeners.delete(name));
        },
      },
    };
    window.emitHostEvent = (name, payload) => listeners.get(name)?.(payload);
  };

  test('boot asks the host to restore the window and follows the visibility event', async () => {
    const page = await openReader(browser, { initScript: fakeBridge });
    assert.deepEqual(await page.evaluate(() => window.hostCalls[0]), ['restore_window_state', {}]);
    await page.waitForFunction(() => typeof window.emitHostEvent === 'function');

    await page.evaluate(() => window.emitHostEvent('reader-window-visibility', false));
    assert.equal(await page.getAttribute('#boss-key', 'aria-pressed'), 'true');

    await page.click('#toggle-settings');
    await page.locator('#search-input').focus();
    await page.evaluate(() => window.emitHostEvent('reader-window-visibility', true));
    assert.equal(await page.getAttribute('#boss-key', 'aria-pressed'), 'false');
    assert.ok(!(await hasClass(page, '#settings-panel', 'open')));
    assert.equal(await focusedId(page), 'reader');
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

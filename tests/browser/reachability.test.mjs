import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser, openReader, importBook, text, focusedId } from './reader-harness.mjs';
import { utf8 } from '../book-fixtures.mjs';

const SENTENCE = '他推开院门，看见那棵老槐树还在，风从山口吹过来，叶子沙沙作响。';
const NOVEL = Array.from({ length: 3 }, (_, c) =>
  [`第${c + 1}章 山门`, ...Array.from({ length: 8 }, () => `　　${SENTENCE.repeat(8)}`)].join('\n\n'),
).join('\n\n');

const PANELS = ['#settings-panel', '#ai-panel'];

const focusInPanel = (page) =>
  page.evaluate((panels) => panels.some((id) => document.querySelector(id).contains(document.activeElement)), PANELS);

const pageNumber = async (page) => Number((await text(page, '#page-status')).split(' / ')[0]);

// Both panels have slid out and are no longer drawn.
const panelsGone = (page) =>
  page.waitForFunction((panels) => panels.every((id) => getComputedStyle(document.querySelector(id)).visibility === 'hidden'), PANELS);

// The alpha of pixels of a screenshot taken over a transparent page, read back through a canvas.
async function alphaAt(browser, page, points) {
  const shot = await page.screenshot({ omitBackground: true });
  const probe = await browser.context.newPage();
  try {
    return await probe.evaluate(
      async ({ png, points }) => {
        const image = new Image();
        image.src = `data:image/png;base64,${png}`;
        await image.decode();
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        return points.map(([x, y]) => context.getImageData(x, y, 1, 1).data[3]);
      },
      { png: shot.toString('base64'), points },
    );
  } finally {
    await probe.close();
  }
}

describe('closed panels are out of reach', { timeout: 120_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  test('with a book open, Tab does not enter a closed panel and → still turns the page', async () => {
    const page = await openReader(browser);
    await importBook(page, '山门记.txt', utf8(NOVEL));
    const alpha = await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--panel-alpha'));
    await page.keyboard.press('Tab');
    assert.ok(!(await focusInPanel(page)), `focus went to #${await focusedId(page)}`);
    await page.keyboard.press('ArrowRight');
    assert.equal(await pageNumber(page), 2);
    assert.equal(await page.evaluate(() => getComputedStyle(document.documentElement).getPropertyValue('--panel-alpha')), alpha);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  // Each way a panel closes while one of its controls has the focus.
  const closings = [
    ['Escape from the font slider', '#setting-font', (page) => page.click('#toggle-settings'), (page) => page.keyboard.press('Escape')],
    ['Escape from the assistant source', '#ai-mode', (page) => page.keyboard.press('Control+i'), (page) => page.keyboard.press('Escape')],
    [
      'the settings switch, called while the alpha slider has the focus',
      '#setting-alpha',
      (page) => page.click('#toggle-settings'),
      (page) => page.evaluate(async () => (await import('/reading/panels.js')).toggleSettings()),
    ],
    [
      'mini mode from the search field',
      '#search-input',
      (page) => page.keyboard.press('Control+f'),
      (page) => page.evaluate(async () => (await import('/reading/appearance.js')).toggleMini()),
    ],
  ];
  for (const [name, control, open, close] of closings) {
    test(`${name}: the focus returns to the reading area and stays out of the panel`, async () => {
      const page = await openReader(browser);
      await importBook(page, '山门记.txt', utf8(NOVEL));
      await open(page);
      await page.locator(control).focus();
      assert.equal(await focusedId(page), control.slice(1));
      await close(page);
      assert.equal(await focusedId(page), 'reader');
      if (await page.evaluate(() => document.querySelector('#app').classList.contains('mini'))) {
        await page.keyboard.press('Control+m');
      }
      await panelsGone(page);
      await page.keyboard.press('ArrowRight');
      assert.equal(await pageNumber(page), 2);
      await page.keyboard.press('Tab');
      assert.ok(!(await focusInPanel(page)), `focus went to #${await focusedId(page)}`);
      await page.close();
    });
  }

  test('an open panel takes the focus and the pointer; a click on the switch leaves the focus there', async () => {
    const page = await openReader(browser);
    await page.click('#toggle-settings');
    await page.click('#setting-font');
    assert.equal(await focusedId(page), 'setting-font');
    await page.click('#toggle-settings');
    assert.equal(await focusedId(page), 'toggle-settings');
    await page.close();
  });

  // A closed panel's contents are left out of style and layout, so a slider move that rewrites
  // the theme does not restyle them; the slide out must still show them until it ends.
  test('a panel draws its contents at once when opened and while it slides out, and not once gone', async () => {
    const page = await openReader(browser);
    const drawn = (control) => page.evaluate((id) => document.querySelector(id).checkVisibility(), control);
    // the click and the look in one task, before any frame of the slide
    const clickAndLook = (switchId, control) =>
      page.evaluate(([id, inside]) => {
        document.querySelector(id).click();
        return document.querySelector(inside).checkVisibility();
      }, [switchId, control]);
    for (const [switchId, control] of [['#toggle-settings', '#setting-font'], ['#toggle-ai', '#ai-mode']]) {
      assert.equal(await drawn(control), false, `${control} in the closed panel`);
      assert.equal(await clickAndLook(switchId, control), true, `${control} as its panel opens`);
      assert.equal(await clickAndLook(switchId, control), true, `${control} as its panel slides out`);
      await page.waitForFunction((id) => !document.querySelector(id).checkVisibility(), control);
    }
    await panelsGone(page);
    await page.close();
  });

  // The right edge must look like the left one: no shadow of a panel waiting outside the window.
  test('closed panels leave no dark strip along the right edge, before and after a slide', async () => {
    const page = await openReader(browser);
    const { width } = page.viewportSize();
    const rows = [60, 150, 300, 450];
    const edges = rows.flatMap((y) => [[1, y], [width - 2, y], [4, y], [width - 5, y]]);
    const compare = async (when) => {
      const alpha = await alphaAt(browser, page, edges);
      for (let i = 0; i < alpha.length; i += 2) {
        assert.ok(Math.abs(alpha[i] - alpha[i + 1]) <= 2, `${when}: left ${alpha[i]}, right ${alpha[i + 1]} at y ${edges[i][1]}`);
      }
    };
    await compare('at start');
    await page.keyboard.press('Control+i');
    await page.click('#toggle-settings');
    await page.keyboard.press('Escape');
    await panelsGone(page);
    await compare('after both panels slid out');
    await page.close();
  });
});

describe('the top bar at every window width', { timeout: 120_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser();
  });
  after(async () => {
    await browser?.close();
  });

  // Every button of the top bar, the file button's label included, with its rectangle and
  // whether a click at its centre lands on it.
  const topBarButtons = (page) =>
    page.evaluate(() =>
      [...document.querySelectorAll('.topbar .tool-button, .topbar .icon-button')].map((button) => {
        const { left, right, top, bottom, width } = button.getBoundingClientRect();
        const hit = document.elementFromPoint((left + right) / 2, (top + bottom) / 2);
        return { name: button.id || button.className, left, right, top, bottom, width, hit: button.contains(hit) };
      }),
    );
  const titleWidth = (page) => page.locator('#book-title').evaluate((title) => title.getBoundingClientRect().width);

  // The window cannot be made narrower than 360; the assistant's open label "关闭AI" is the widest state.
  for (const width of [360, 400, 420, 560, 561, 1000]) {
    test(`at ${width} px every top-bar button lies inside the window and takes the click`, async () => {
      const page = await openReader(browser);
      await importBook(page, '一部书名很长很长的长篇小说第一卷.txt', utf8(NOVEL));
      await page.setViewportSize({ width, height: 170 });
      for (const assistantOpen of [false, true]) {
        if (assistantOpen) await page.keyboard.press('Control+i');
        const buttons = await topBarButtons(page);
        assert.equal(buttons.length, 8);
        for (const button of buttons) {
          const where = `${button.name} at ${width} px, assistant ${assistantOpen ? 'open' : 'closed'}`;
          assert.ok(button.left >= 0 && button.right <= width && button.top >= 0 && button.bottom <= 170, `${where}: ${button.left}..${button.right}`);
          assert.ok(button.width >= 24, `${where}: ${button.width} wide`);
          assert.ok(button.hit, `${where} is covered`);
        }
        // the title column gives way first, but never to nothing
        const title = await titleWidth(page);
        assert.ok(title >= (width >= 420 ? 40 : 12), `the title keeps ${title} px at ${width}`);
      }
      await page.close();
    });
  }
});

// The layout sliders in the real web view, whose frames and input events are WebKit's: inputs
// that come within one frame re-cut the pages once more, for the newest value.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop } from './harness.mjs';
import { novel } from '../book-fixtures.mjs';
import { BURST_STORED, SLIDER_BURST } from '../slider-burst.mjs';
import { paginate } from '../../src/book/text-pipeline.js';
import { defaultSettings } from '../../src/state.js';

const LIMIT = { timeout: 120_000 };

describe('the layout sliders in the desktop window', LIMIT, () => {
  let desktop;
  before(async () => {
    desktop = await startDesktop();
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  it('inputs within one frame re-cut the pages at the first and, at the next frame, for the newest', LIMIT, async () => {
    const app = await desktop.launch();
    const book = novel(8);
    const file = path.join(desktop.root, '山门.txt');
    fs.writeFileSync(file, book);
    await app.sendKeys('#file-input', file);
    await app.waitForPage("document.querySelector('#hint').textContent === '已导入，方向键可直接阅读'");
    assert.deepEqual(await app.executeAsyncFunction(SLIDER_BURST), BURST_STORED);
    const pages = paginate(book, { ...defaultSettings, fontSize: 27 });
    assert.equal(await app.text('#page-status'), `1 / ${pages.length}`);
    assert.equal(await app.execute("return document.querySelector('#setting-font').value;"), '27');
  });
});

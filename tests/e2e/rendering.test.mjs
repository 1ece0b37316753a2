// How the web view draws where the GL draws on the CPU, as under Xvfb, whose EGL is Mesa's
// llvmpipe: the web process paints nothing through the GL unless the user asks WebKit for
// it, llvmpipe composites on one thread, no frame is spent on a backdrop filter or a fading
// overlay scroll bar, and the window stays see-through, read from its own pixels.
import { describe, it, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop, waitUntil, dataHomeRemembering, TEST_TOOLS } from './harness.mjs';
import { novel } from '../book-fixtures.mjs';

const LIMIT = { timeout: 120_000 };

const threadNames = (pid) => fs.readdirSync(`/proc/${pid}/task`)
  .map((task) => { try { return fs.readFileSync(`/proc/${pid}/task/${task}/comm`, 'utf8').trim(); } catch { return ''; } });

// Skia's workers that paint the layers through the GL; those that paint on the CPU are
// "SkiaCPUWorker", and a view without layers has neither.
const GL_PAINTER = /^SkiaGPUWorker/;

describe('drawing where the GL is software', LIMIT, () => {
  let desktop;
  before(async () => { desktop = await startDesktop(); }, LIMIT);
  afterEach(() => desktop?.stopPrograms(), LIMIT);
  after(() => desktop?.stop(), LIMIT);

  // A page with layers of its own: the settings panel slides in with a transition.
  const openSettings = async (app) => {
    await app.click('#toggle-settings');
    await app.waitForPage("document.querySelector('#settings-panel').classList.contains('open')");
    await app.waitForPage("!document.getAnimations().some((a) => a.playState === 'running')");
  };

  const windowAlpha = async (window, r) => {
    const line = await desktop.x(path.join(TEST_TOOLS, 'window_alpha'), window, String(r.x), String(r.y), String(r.w), String(r.h));
    const [, min, max, solid, pixels, digest, ...mean] =
      /min (\d+) max (\d+) solid (\d+) pixels (\d+) digest (\w+) mean ([\d.]+) ([\d.]+) ([\d.]+)/.exec(line);
    const [red, green, blue] = mean.map(Number);
    return { min: Number(min), max: Number(max), solid: Number(solid), pixels: Number(pixels), digest, red, green, blue };
  };

  const backdropFilter = (app) => app.execute("return getComputedStyle(document.querySelector('#app')).backdropFilter;");

  for (const { env, throughGl, what } of [
    { env: {}, throughGl: false, what: 'by default' },
    { env: { WEBKIT_DISABLE_COMPOSITING_MODE: '0' }, throughGl: false, what: 'with WebKit\'s switch at 0, which is unset' },
    { env: { WEBKIT_FORCE_COMPOSITING_MODE: '1' }, throughGl: true, what: 'when the user forces WebKit\'s compositing' },
  ]) {
    const how = throughGl ? 'paints through the GL, with the page\'s backdrop blur,' : 'paints nothing through the GL and leaves the backdrop blur out';
    it(`${how} ${what}`, LIMIT, async () => {
      const app = await desktop.launch({ env });
      const web = await waitUntil(() => app.webProcess(), { what: 'the web process' });
      await openSettings(app);
      if (throughGl) {
        await waitUntil(() => threadNames(web).some((name) => GL_PAINTER.test(name)), { what: 'a worker painting through the GL' });
        assert.equal(await backdropFilter(app), 'blur(1.5px)');
      } else {
        assert.deepEqual(threadNames(web).filter((name) => GL_PAINTER.test(name)), []);
        assert.equal(await backdropFilter(app), 'none');
      }
    });
  }

  // Behind the page lies only its own clear background, so the blur has nothing to blur: the
  // program's picture without it is the picture with it, drawn the same way otherwise.
  it('draws the same window without the backdrop blur as with it', LIMIT, async () => {
    const picture = async (env) => {
      const app = await desktop.launch({ env });
      const window = await waitUntil(() => app.viewableWindow(), { what: 'the main window' });
      const [w, h] = await app.execute('return [innerWidth, innerHeight];');
      const region = { x: 0, y: 0, w, h };
      // Layers are painted after the page's frame: the picture is done once it stays the same.
      let last = null;
      const digest = await waitUntil(async () => {
        const { digest: now, max } = await windowAlpha(window, region);
        const steady = now === last;
        last = now;
        return steady && max > 0 && now;
      }, { what: 'a steady picture, drawn', interval: 300 });
      const blur = await backdropFilter(app);
      await app.stop();
      return { blur, digest };
    };
    const without = await picture({});
    const drawnAlike = { WEBKIT_SKIA_ENABLE_CPU_RENDERING: '1', LP_NUM_THREADS: '1' };
    const withBlur = await picture({ WEBKIT_FORCE_COMPOSITING_MODE: '1', ...drawnAlike });
    assert.deepEqual([without.blur, withBlur.blur], ['none', 'blur(1.5px)']);
    assert.equal(without.digest, withBlur.digest);
  });

  // Its box has no layer of its own then, which the page scrolls as before. Its scroll bar is
  // the page's own, which stays: WebKit's overlay one takes no room and fades frame by frame.
  it('gives the open settings panel the page\'s own scroll bar, and scrolls it with the wheel', LIMIT, async () => {
    const app = await desktop.launch();
    await openSettings(app);
    const scrollBarWidth = await app.execute(`const panel = document.querySelector('#settings-panel');
      return panel.offsetWidth - panel.clientWidth - 2;`);
    assert.equal(scrollBarWidth, 6);
    await app.movePointerTo('#settings-panel');
    await desktop.xdotool('click', '--repeat', '3', '--delay', '50', '5');
    await app.waitForPage("document.querySelector('#settings-panel').scrollTop > 0", { what: 'the panel scrolled down' });
  });

  // The reading area's scroll bar is the page's own as well, there from the start: WebKit's
  // overlay one is grey, lies over the text and shows only for a while after the pointer moves
  // or the text scrolls.
  it('draws the reading area\'s own scroll bar: a green thumb with rounded ends beside the text', LIMIT, async () => {
    const dataHome = dataHomeRemembering(desktop.root, { bookName: '山门', text: novel(4, 12) });
    const app = await desktop.launch({ dataHome });
    // A thumb of at most two thirds of the track, so that the track shows below it.
    await app.waitForPage("document.querySelector('#reader').scrollHeight > 1.5 * document.querySelector('#reader').clientHeight",
      { what: 'a page half as long again as the reading area' });
    const window = await waitUntil(() => app.viewableWindow(), { what: 'the main window' });
    const bar = await app.execute(`const reader = document.querySelector('#reader');
      const box = reader.getBoundingClientRect();
      return { x: Math.round(box.right) - 6, y: Math.round(box.top), text: reader.clientWidth, box: box.width,
               thumb: Math.floor(box.height * reader.clientHeight / reader.scrollHeight) };`);
    const strip = (y, h) => ({ x: bar.x, y, w: 6, h });
    const drawn = await waitUntil(async () => {
      const thumb = await windowAlpha(window, strip(bar.y + 4, bar.thumb - 8));
      const track = await windowAlpha(window, strip(bar.y + bar.thumb + 4, 16));
      const added = { red: thumb.red - track.red, green: thumb.green - track.green, blue: thumb.blue - track.blue };
      return added.green > 10 && added.green > 1.5 * added.red && added.green > added.blue && { thumb, track, added };
    }, { what: 'a green thumb over the track' });
    assert.ok(drawn.thumb.min > drawn.track.max, `the thumb covers its strip: alpha ${drawn.thumb.min} against ${drawn.track.max}`);
    const corner = await windowAlpha(window, strip(bar.y, 1));
    const middle = await windowAlpha(window, { x: bar.x + 2, y: bar.y, w: 2, h: 1 });
    assert.ok(middle.min > corner.min, `a rounded end: alpha ${corner.min} at its corners, ${middle.min} in its middle`);
    assert.equal(Math.round(bar.box - bar.text), 6, 'the scroll bar takes its width from the text');
  });

  // Mesa names its rasteriser threads "llvmpipe-0" and on; it starts one per core unless told.
  for (const { env, threads, what } of [
    { env: {}, threads: 1, what: 'on one thread by default' },
    { env: { LP_NUM_THREADS: '2' }, threads: 2, what: 'on as many threads as the user gives Mesa\'s switch' },
  ]) {
    it(`rasterises the composited frames ${what}`, LIMIT, async () => {
      const app = await desktop.launch({ env });
      const web = await waitUntil(() => app.webProcess(), { what: 'the web process' });
      await openSettings(app);
      const rasterisers = () => threadNames(web).filter((name) => /^llvmpipe-\d+$/.test(name));
      await waitUntil(() => rasterisers().length > 0, { what: 'the GL\'s rasteriser started' });
      assert.equal(rasterisers().length, threads, rasterisers().join(', '));
    });
  }

  it('keeps the window see-through under its tint and its text opaque', LIMIT, async () => {
    const app = await desktop.launch();
    // Full text opacity, so that the glyphs' inner pixels are opaque.
    await app.execute(`const slider = document.querySelector('#setting-text-alpha');
      slider.value = '1';
      slider.dispatchEvent(new Event('input', { bubbles: true }));`);
    await app.waitForPage("getComputedStyle(document.documentElement).getPropertyValue('--text-alpha').trim() === '1'");
    // Into mini mode and out again: two repaints of the whole window over its first picture.
    const mini = "document.querySelector('#app').classList.contains('mini')";
    await desktop.pressKeys('ctrl+m');
    await app.waitForPage(mini);
    await desktop.pressKeys('ctrl+m');
    await app.waitForPage(`!${mini}`);
    const window = await waitUntil(() => app.viewableWindow(), { what: 'the main window' });
    const { glass, text } = await app.execute(`
      const reader = document.querySelector('#reader').getBoundingClientRect();
      const range = document.createRange();
      const first = document.querySelector('#reader').firstChild;
      range.setStart(first, 0);
      range.setEnd(first, 12);
      const line = range.getClientRects()[0];
      const box = (r) => ({ x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height) });
      return {
        glass: box({ left: 4, top: reader.top + 40, width: Math.max(8, reader.left - 8), height: 60 }),
        text: box(line),
      };`);
    const alpha = (r) => windowAlpha(window, r);
    // Layers are painted on workers after the page's frame: wait, bounded, for both regions.
    const under = await waitUntil(async () => { const a = await alpha(glass); return a.min > 0 && a; }, { what: 'the tint drawn' });
    const glyphs = await waitUntil(async () => { const a = await alpha(text); return a.solid >= a.pixels / 50 && a; },
      { what: 'opaque text: a fiftieth of its line\'s pixels at alpha 250 or more' });
    // One coat of the default tint is about a third of opaque (at most 84); each repaint
    // blended over the last one would add another coat.
    assert.ok(under.max < 100, `the tint lets the desktop through: alpha up to ${under.max}`);
  });

  // Where the panel lay, its slide out must leave the glass: neither the panel's last picture
  // nor a hole, as WebKit's compositing of changed regions only leaves on this GL.
  it('leaves only the glass where a closed panel was', LIMIT, async () => {
    const app = await desktop.launch();
    const window = await waitUntil(() => app.viewableWindow(), { what: 'the main window' });
    // The strip of the panel above the reading text, below the top bar.
    const strip = await app.execute(`
      const panel = document.querySelector('#settings-panel').getBoundingClientRect();
      const reader = document.querySelector('#reader').getBoundingClientRect();
      const right = innerWidth - 10;
      return { x: right - Math.round(panel.width) + 8, y: 46, w: Math.round(panel.width) - 16, h: Math.max(4, Math.floor(reader.top) - 48) };`);
    await openSettings(app);
    const open = await waitUntil(async () => { const a = await windowAlpha(window, strip); return a.min > 150 && a; },
      { what: 'the open panel drawn' });
    await app.click('#toggle-settings');
    await app.waitForPage("!document.querySelector('#settings-panel').classList.contains('open')");
    await app.waitForPage("!document.getAnimations().some((a) => a.playState === 'running')");
    const closed = await waitUntil(async () => { const a = await windowAlpha(window, strip); return a.max < 100 && a; },
      { what: `the glass back where the panel was (open: alpha ${open.min} and more)` });
    assert.ok(closed.min > 0, `the tint stays: alpha down to ${closed.min}`);
  });
});

// The main window as the window manager sees it, moving it by its drag region, and the web
// view staying on the program's own origin.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startDesktop, sleep, waitUntil } from './harness.mjs';

const LIMIT = { timeout: 60_000 };
const SCREEN = { w: 1280, h: 800 };

describe('the main window', LIMIT, () => {
  let desktop;
  let app;
  let windowId;
  before(async () => {
    desktop = await startDesktop({ screen: `${SCREEN.w}x${SCREEN.h}` });
    app = await desktop.launch();
    windowId = await waitUntil(() => app.viewableWindow(), { what: 'the main window' });
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const xprop = (...names) => desktop.x('xprop', '-id', windowId, ...names);
  const isMaximized = async () => /_NET_WM_STATE_MAXIMIZED_HORZ/.test(await xprop('_NET_WM_STATE'));

  it('opens centred at 820 x 520, focused, frameless, above other windows, with its 32 x 32 icon', LIMIT, async () => {
    const frame = await desktop.geometry(windowId);
    const active = /0x[0-9a-f]+/.exec(await desktop.x('xprop', '-root', '_NET_ACTIVE_WINDOW'))?.[0];
    assert.equal(Number(active), Number(windowId), 'the window has the keyboard focus');
    assert.deepEqual(frame, { x: (SCREEN.w - 820) / 2, y: (SCREEN.h - 520) / 2, w: 820, h: 520 });
    assert.match(await xprop('_NET_WM_STATE'), /_NET_WM_STATE_ABOVE/);
    assert.doesNotMatch(await xprop('_NET_WM_STATE'), /_NET_WM_STATE_SKIP_TASKBAR/, 'it keeps a taskbar entry');
    assert.match(await xprop('WM_NAME'), /"Glimmerleaf"/);
    // Motif hints: flags bit 2 (decorations given) with decorations 0.
    assert.match(await xprop('_MOTIF_WM_HINTS'), /= 0x2, 0x0, 0x0/);
    assert.match(await xprop('WM_NORMAL_HINTS'), /minimum size: 360 by 170/);
    // A see-through window needs a visual with an alpha channel.
    assert.match(await desktop.x('xwininfo', '-id', windowId), /Depth: 32/);
    // Width, height, then ARGB pixels by rows: (9, 6) is the frame's corner, mint green at alpha 230.
    assert.match(await xprop('-f', '_NET_WM_ICON', '32x', ' = $0 x $1, $203', '_NET_WM_ICON'), / = 0x20 x 0x20, 0xe67ceeb0$/);
  });

  async function dragFrom(start, dx, dy) {
    const before = await desktop.geometry(windowId);
    const after = await desktop.dragWindow(windowId, start, { dx, dy });
    return { dx: after.x - before.x, dy: after.y - before.y };
  }

  it('moves with a press and drag on the drag region', LIMIT, async () => {
    assert.deepEqual(await dragFrom(await app.dragRegionPoint(), -100, 60), { dx: -100, dy: 60 });
  });

  it('toggles maximised with each double click on the drag region, however soon after another', LIMIT, async () => {
    const doubleClick = async () => {
      const point = await app.dragRegionPoint();
      await desktop.xdotool('mousemove', String(point.x), String(point.y));
      await desktop.xdotool('click', '--repeat', '2', '--delay', '80', '1');
    };
    assert.equal(await isMaximized(), false);
    const normalWidth = (await desktop.geometry(windowId)).w;
    // Straight after a double click the view counts on: the next one comes as clicks 3 and 4.
    for (const pause of [0, 600]) {
      await sleep(pause);
      await doubleClick();
      await waitUntil(isMaximized, { what: 'the window to maximise' });
      await doubleClick();
      await waitUntil(async () => !(await isMaximized()), { what: 'the window to leave maximised' });
    }
    // The page follows the window manager's state with its own resize.
    await waitUntil(async () => (await app.execute('return innerWidth;')) === normalWidth, { what: 'the page to leave maximised' });
  });

  it('moves by the book title through the page, where a double click does not maximise', LIMIT, async () => {
    // The title carries no drag marker of its own: only the page's handler moves the window.
    const titlePoint = async () => {
      const inPage = await app.execute(`const title = document.querySelector('#book-title').getBoundingClientRect();
        const point = { x: Math.round(title.left + title.width / 2), y: Math.round(title.top + title.height / 2) };
        return document.elementFromPoint(point.x, point.y)?.id === 'book-title' ? point : null;`);
      assert.ok(inPage, 'the title is uncovered');
      const frame = await desktop.geometry(windowId);
      return { x: frame.x + inPage.x, y: frame.y + inPage.y };
    };
    assert.deepEqual(await dragFrom(await titlePoint(), 40, 30), { dx: 40, dy: 30 });
    const frame = await desktop.geometry(windowId);
    const point = await titlePoint();
    await desktop.xdotool('mousemove', String(point.x), String(point.y));
    await desktop.xdotool('click', '--repeat', '2', '--delay', '80', '1');
    await sleep(800);
    assert.equal(await isMaximized(), false);
    assert.deepEqual(await desktop.geometry(windowId), frame);
  });

  it('keeps the page at its size under Ctrl with plus, minus or the wheel', LIMIT, async () => {
    const scale = () => app.execute('return { width: innerWidth, ratio: devicePixelRatio };');
    const before = await scale();
    const centre = await desktop.geometry(windowId);
    await desktop.xdotool('mousemove', String(centre.x + centre.w / 2), String(centre.y + centre.h / 2));
    await desktop.xdotool('key', 'ctrl+plus', 'ctrl+equal', 'ctrl+plus');
    await desktop.xdotool('keydown', 'ctrl', 'click', '--repeat', '3', '4', 'keyup', 'ctrl');
    await sleep(300);
    assert.deepEqual(await scale(), before, 'zoomed in');
    await desktop.xdotool('key', 'ctrl+minus', 'ctrl+minus');
    await desktop.xdotool('keydown', 'ctrl', 'click', '--repeat', '3', '5', 'keyup', 'ctrl');
    await sleep(300);
    assert.deepEqual(await scale(), before, 'zoomed out');
  });

  it('opens no menu on a right click, and Ctrl+C still copies the selection', LIMIT, async () => {
    const selected = await app.execute(`const reader = document.querySelector('#reader');
      getSelection().selectAllChildren(reader);
      return getSelection().toString();`);
    assert.ok(selected.length > 10, 'the reading area holds text to select');
    const before = new Set(await desktop.viewableTopLevels());
    await app.movePointerTo('#reader');
    await desktop.xdotool('click', '3');
    // An open menu would hold the keyboard, and the copy would not happen.
    await desktop.pressKeys('ctrl+c');
    await app.execute(`const box = document.createElement('textarea');
      box.id = 'paste-target';
      document.body.append(box);
      box.focus();`);
    await desktop.pressKeys('ctrl+v');
    try {
      const pasted = await app.waitForPage("document.querySelector('#paste-target').value", { what: 'the paste to arrive' });
      assert.equal(pasted.replace(/\s+/g, ''), selected.replace(/\s+/g, ''));
      assert.deepEqual((await desktop.viewableTopLevels()).filter((id) => !before.has(id)), [], 'no menu is on screen');
    } finally {
      await app.execute("document.querySelector('#paste-target').remove();");
    }
  });

  it('refuses to navigate away from the program\'s own origin', LIMIT, async () => {
    let requests = 0;
    const server = http.createServer((request, response) => { requests++; response.end('<p>elsewhere</p>'); });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    try {
      const ownUrl = await app.url();
      await app.execute('location.href = arguments[0];', `http://127.0.0.1:${server.address().port}/`);
      await sleep(1500);
      assert.equal(await app.url(), ownUrl);
      assert.equal(requests, 0);
      assert.equal(await app.execute('return typeof hostBridge.invoke;'), 'function');
    } finally {
      server.close();
    }
  });
});

// The main window's geometry through the real program: save_window_state writes the outer
// frame X reports, restore_window_state reads it back, a stored frame off the screen opens
// fitted into the work area at the next start, hiding and showing by every way in leaves
// the window where it was, the page saves after a drag and a resize and on a close request
// of the window manager, and the next start opens where the last one stood.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startDesktop, sleep, waitUntil } from './harness.mjs';

const LIMIT = { timeout: 90_000 };
const SCREEN = { w: 1280, h: 800 };
const PANEL_HEIGHT = 32;  // trayer's panel along the top edge
const HIDE = 1;
const SHOW = 0;

describe('the window geometry', LIMIT, () => {
  let desktop;
  let app;
  before(async () => {
    desktop = await startDesktop({ tray: true, trayReservesSpace: true, screen: `${SCREEN.w}x${SCREEN.h}` });
    app = await desktop.launch();
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  async function placeWindow({ x, y, w, h }) {
    const id = await waitUntil(() => app.viewableWindow(), { what: 'the main window' });
    await desktop.xdotool('windowsize', '--sync', id, String(w), String(h));
    await desktop.xdotool('windowmove', '--sync', id, String(x), String(y));
    return waitUntil(async () => {
      const frame = await app.windowFrame();
      return JSON.stringify(frame) === JSON.stringify({ x, y, w, h }) && frame;
    }, { what: `the window to stand at ${JSON.stringify({ x, y, w, h })}` });
  }

  it('saves the outer frame compactly and restores the record as read', LIMIT, async () => {
    const frame = await placeWindow({ x: 60, y: 90, w: 600, h: 300 });
    const before = Date.now();
    const saved = await app.invoke('save_window_state');
    assert.equal(saved.ok, true, saved.error);
    const { updatedAt, ...place } = saved.value;
    assert.deepEqual(place, { x: frame.x, y: frame.y, width: frame.w, height: frame.h });
    assert.ok(updatedAt >= before - 1000 && updatedAt <= Date.now() + 1000, `updatedAt ${updatedAt}`);
    assert.equal(await app.readDataFile('window-state.json'),
      `{"x":60,"y":90,"width":600,"height":300,"updatedAt":${updatedAt}}`);
    assert.deepEqual(await app.invoke('restore_window_state'), saved);
    assert.deepEqual(await app.windowFrame(), frame);
  });

  it('stays where it was through hiding and showing by the tray, the commands and the boss key', LIMIT, async () => {
    const place = { x: 20, y: 500, w: 500, h: 250 };
    await placeWindow(place);
    assert.deepEqual(await app.invoke('set_boss_shortcut', { shortcut: 'CommandOrControl+Alt+R' }),
      { ok: true, value: 'CommandOrControl+Alt+R' });
    const ways = {
      tray: [() => desktop.chooseTrayItem(HIDE), () => desktop.chooseTrayItem(SHOW)],
      commands: [() => app.invoke('hide_to_background'), () => app.invoke('show_reader')],
      toggle: [() => app.invoke('toggle_boss_mode'), () => app.invoke('toggle_boss_mode')],
      'boss key': [() => desktop.pressKeys('ctrl+alt+r'), () => desktop.pressKeys('ctrl+alt+r')],
    };
    for (const [way, [hide, show]] of Object.entries(ways)) {
      await hide();
      await app.waitForMapped(false);
      await show();
      await app.waitForMapped(true);
      await sleep(300);  // room for any placement the window manager would still make
      assert.deepEqual(await app.windowFrame(), place, `after hiding and showing by ${way}`);
    }
  });

  it('opens a frame stored off the screen fitted into the work area, below the panel', LIMIT, async () => {
    // Written once the program has gone, since the page saves its geometry while it closes.
    await app.stop();
    fs.writeFileSync(app.dataFile('window-state.json'), '{"x":5000,"y":-300,"width":100,"height":300,"updatedAt":1}');
    app = await desktop.launch({ binary: app.binary, dataHome: app.dataHome });
    assert.match(await desktop.x('xprop', '-root', '_NET_WORKAREA'), new RegExp(`= 0, ${PANEL_HEIGHT}, ${SCREEN.w}, ${SCREEN.h - PANEL_HEIGHT}`));
    assert.deepEqual(await app.windowFrame(), { x: SCREEN.w - 360, y: PANEL_HEIGHT, w: 360, h: 300 });
    assert.deepEqual(await app.invoke('restore_window_state'),
      { ok: true, value: { x: 5000, y: -300, width: 100, height: 300, updatedAt: 1 } });
  });

  const storedFrame = async () => {
    const stored = JSON.parse(await app.readDataFile('window-state.json'));
    return { x: stored.x, y: stored.y, w: stored.width, h: stored.height };
  };
  const waitForStoredFrame = (frame, what) => waitUntil(async () => {
    const text = await app.readDataFile('window-state.json').catch(() => null);
    return text !== null && JSON.stringify(await storedFrame()) === JSON.stringify(frame);
  }, { what });

  it('saves a resize and a drag by the top bar, and the next start opens there', LIMIT, async () => {
    const resized = await placeWindow({ x: 100, y: 120, w: 700, h: 420 });
    await waitForStoredFrame(resized, 'the resize to be saved');

    const dragged = { ...resized, x: resized.x + 120, y: resized.y + 80 };
    assert.deepEqual(await desktop.dragWindow(await app.viewableWindow(), await app.dragRegionPoint(), { dx: 120, dy: 80 }), dragged);
    await waitForStoredFrame(dragged, 'the drag to be saved');

    await app.stop();
    app = await desktop.launch({ binary: app.binary, dataHome: app.dataHome });
    assert.deepEqual(await app.windowFrame(), dragged);
  });

  it('saves the geometry through the page on a close request of the window manager, then exits 0', LIMIT, async () => {
    const resized = await placeWindow({ x: 300, y: 200, w: 640, h: 400 });
    await waitForStoredFrame(resized, 'the resize to be saved');
    // The close request comes right after a move by the window manager, before the frame has
    // kept still long enough for the host's own save: the frame is stored all the same.
    const frame = await placeWindow({ ...resized, x: 340, y: 260 });
    // openbox answers Alt+F4 with WM_DELETE_WINDOW, the window manager's close request. The
    // second one, during the save, goes through at once; the save still comes first.
    await desktop.xdotool('windowactivate', '--sync', await app.viewableWindow());
    await desktop.pressKeys('alt+F4', 'alt+F4');
    assert.equal(await app.waitForExit(), 0);
    assert.deepEqual(await storedFrame(), frame);
  });

  it('saves the geometry on the close button, then exits 0', LIMIT, async () => {
    app = await desktop.restart(app);
    const restored = await app.windowFrame();
    const frame = await placeWindow({ ...restored, x: restored.x - 40, y: restored.y + 30 });
    // Clicked with the pointer: the program ends while the click is still going on, which a
    // driver's click would report as a lost session.
    await app.movePointerTo('#close-window');
    await desktop.xdotool('click', '1');
    assert.equal(await app.waitForExit(), 0);
    assert.deepEqual(await storedFrame(), frame);
  });
});

// The boss key across a change of keyboard layout: us to de swaps the keys of Y and Z, so a
// shortcut on Z was grabbed on the key that de calls Y. Replacing it must let go of that
// key, not of the key Z has under the new layout.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, sleep, VISIBILITY_EVENT } from './harness.mjs';

const LIMIT = { timeout: 60_000 };

describe('the boss key after a change of keyboard layout', LIMIT, () => {
  let desktop;
  let app;
  before(async () => {
    desktop = await startDesktop();
    await desktop.x('setxkbmap', 'us');
    app = await desktop.launch();
    await app.recordEvents(VISIBILITY_EVENT);
    await app.waitForPage(`document.querySelector('#shortcut-status').textContent === '已启用：Ctrl+Alt+R'`);
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const events = () => app.recordedEvents(VISIBILITY_EVENT);
  it('lets go of the keys it grabbed, so they toggle nothing and are free for others', LIMIT, async () => {
    assert.deepEqual(await app.invoke('set_boss_shortcut', { shortcut: 'CommandOrControl+Alt+Z' }),
      { ok: true, value: 'CommandOrControl+Alt+Z' });
    await app.pressAndExpectVisibility('ctrl+alt+z', false);
    await app.pressAndExpectVisibility('ctrl+alt+z', true);

    await desktop.x('setxkbmap', 'de');
    await sleep(500);  // for the program to take in the new keyboard map
    assert.deepEqual(await app.invoke('set_boss_shortcut', { shortcut: 'CommandOrControl+Alt+R' }),
      { ok: true, value: 'CommandOrControl+Alt+R' });

    const before = (await events()).length;
    await desktop.pressKeys('ctrl+alt+y');  // under de, the key Z was grabbed on
    await sleep(500);
    assert.deepEqual((await events()).slice(before), [], 'the old grab must not toggle the window');
    assert.ok(await app.viewableWindow(), 'the window is still shown');

    const holder = await desktop.holdKeyGrab('y', 'control', 'alt');
    await holder.stop();

    await app.pressAndExpectVisibility('ctrl+alt+r', false);
    await app.pressAndExpectVisibility('ctrl+alt+r', true);
  });
});

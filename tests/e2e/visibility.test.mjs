// Showing and hiding the main window through the program's commands: the window really maps
// and unmaps, the host announces each change with "reader-window-visibility", and the page
// follows it (boss button state, panels closed and the reading area focused on show).
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startDesktop, waitUntil, VISIBILITY_EVENT } from './harness.mjs';

const LIMIT = { timeout: 60_000 };

describe('window visibility through commands', LIMIT, () => {
  let desktop;
  let app;
  before(async () => {
    desktop = await startDesktop();
    app = await desktop.launch();
    await app.recordEvents(VISIBILITY_EVENT);
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const payloadCount = async () => (await app.recordedEvents(VISIBILITY_EVENT)).length;
  // Runs `command` and answers the visibility payloads it caused.
  async function announcedBy(command, expectedCount) {
    const before = await payloadCount();
    assert.deepEqual(await app.invoke(command), { ok: true, value: null }, command);
    return waitUntil(async () => {
      const all = await app.recordedEvents(VISIBILITY_EVENT);
      return all.length >= before + expectedCount && all.slice(before);
    }, { what: `${expectedCount} visibility event(s) after ${command}` });
  }
  const pageView = () => app.execute(`return {
    bossPressed: document.querySelector('#boss-key').getAttribute('aria-pressed'),
    settingsOpen: document.querySelector('#settings-panel').classList.contains('open'),
    focused: document.activeElement?.id ?? null,
  };`);
  async function showWithOpenPanel() {
    await app.invoke('show_reader');
    await app.waitForMapped(true);
    await app.click('#toggle-settings');
    await waitUntil(async () => (await pageView()).settingsOpen, { what: 'the settings panel to open' });
  }

  it('hide_to_background unmaps the window and tells the page it is hidden, panels untouched', LIMIT, async () => {
    await showWithOpenPanel();
    assert.deepEqual(await announcedBy('hide_to_background', 1), [false]);
    await app.waitForMapped(false);
    await waitUntil(async () => (await pageView()).bossPressed === 'true',
      { what: 'the page to record the window as hidden (#boss-key aria-pressed "true")' });
    assert.equal((await pageView()).settingsOpen, true, 'hiding leaves the panel as it was');
  });

  it('show_reader maps the window, closes the panels and focuses the reading area', LIMIT, async () => {
    await showWithOpenPanel();
    await app.invoke('hide_to_background');
    await app.waitForMapped(false);
    await app.execute("document.querySelector('#toggle-settings').focus();");
    assert.deepEqual(await announcedBy('show_reader', 1), [true]);
    await app.waitForMapped(true);
    await waitUntil(async () => (await pageView()).focused === 'reader', { what: 'the focus to reach the reading area' });
    assert.deepEqual(await pageView(), { bossPressed: 'false', settingsOpen: false, focused: 'reader' });
  });

  it('showing a window that is already shown announces it again and closes an open panel', LIMIT, async () => {
    await showWithOpenPanel();
    assert.deepEqual(await announcedBy('show_reader', 1), [true]);
    await waitUntil(async () => !(await pageView()).settingsOpen, { what: 'the settings panel to close' });
    assert.equal((await pageView()).focused, 'reader');
  });

  it('toggle_boss_mode hides a shown window and shows a hidden one', LIMIT, async () => {
    await app.invoke('show_reader');
    await app.waitForMapped(true);
    assert.deepEqual(await announcedBy('toggle_boss_mode', 1), [false]);
    await app.waitForMapped(false);
    assert.deepEqual(await announcedBy('toggle_boss_mode', 1), [true]);
    await app.waitForMapped(true);
  });
});

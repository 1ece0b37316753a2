// The boss key through the real X server: set_boss_shortcut grabs the combination on the
// root window, each press (sent through XTEST) hides or shows the main window and the page
// hears it, whichever lock keys are on and however long the keys are held; combinations
// the facility cannot have are refused with their text and the previous key keeps working.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { startDesktop, sleep, waitUntil, VISIBILITY_EVENT } from './harness.mjs';

const LIMIT = { timeout: 60_000 };
const BOSS_KEY = 'CommandOrControl+Alt+R';

describe('the boss key', LIMIT, () => {
  let desktop;
  let app;
  before(async () => {
    desktop = await startDesktop();
    app = await desktop.launch();
    await app.recordEvents(VISIBILITY_EVENT);
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const events = () => app.recordedEvents(VISIBILITY_EVENT);

  const shortcutStatus = () => app.execute(`const line = document.querySelector('#shortcut-status');
    return [line.textContent, line.classList.contains('error')];`);
  const waitForStatus = (text) => app.waitForPage(`document.querySelector('#shortcut-status').textContent === ${JSON.stringify(text)}`);

  it('is registered by the page at boot from the stored setting', LIMIT, async () => {
    await waitForStatus('已启用：Ctrl+Alt+R');
    assert.deepEqual(await shortcutStatus(), ['已启用：Ctrl+Alt+R', false]);
    await app.pressAndExpectVisibility('ctrl+alt+r', false);
    await app.pressAndExpectVisibility('ctrl+alt+r', true);
  });

  it('registers the shortcut and answers the text as registered', LIMIT, async () => {
    assert.deepEqual(await app.invoke('set_boss_shortcut', { shortcut: `  ${BOSS_KEY} ` }), { ok: true, value: BOSS_KEY });
    assert.deepEqual(await app.invoke('set_boss_shortcut', { shortcut: BOSS_KEY }), { ok: true, value: BOSS_KEY });
  });

  it('hides the window on one press and shows it on the next', LIMIT, async () => {
    await app.pressAndExpectVisibility('ctrl+alt+r', false);
    await app.pressAndExpectVisibility('ctrl+alt+r', true);
  });

  it('still works with NumLock, CapsLock or both on', LIMIT, async () => {
    for (const locks of [['Num_Lock'], ['Caps_Lock'], ['Num_Lock', 'Caps_Lock']]) {
      await desktop.pressKeys(...locks);
      const on = await desktop.keyboardLocks();
      assert.deepEqual({ num: on.num, caps: on.caps },
        { num: locks.includes('Num_Lock'), caps: locks.includes('Caps_Lock') }, `${locks} is on`);
      await app.pressAndExpectVisibility('ctrl+alt+r', false);
      await app.pressAndExpectVisibility('ctrl+alt+r', true);
      await desktop.pressKeys(...locks);
    }
    assert.deepEqual(await desktop.keyboardLocks(), { caps: false, num: false, scroll: false });
  });

  it('toggles once however long the keys are held', LIMIT, async () => {
    const before = (await events()).length;
    await desktop.xdotool('keydown', 'ctrl+alt+r');
    await sleep(1500);  // well past the server's auto-repeat delay
    await desktop.xdotool('keyup', 'ctrl+alt+r');
    await app.waitForMapped(false);
    await sleep(300);
    assert.deepEqual((await events()).slice(before), [false]);
    await app.pressAndExpectVisibility('ctrl+alt+r', true);
  });

  it('refuses what the facility cannot have with its text, keeping the previous key', LIMIT, async () => {
    const refusals = [
      ['CommandOrControl+?', '不认识的按键名：?'],
      ['Alt+Ctrl', '快捷键“Alt+Ctrl”缺少按键'],
      ['CommandOrControl+Alt+R+T', '快捷键“CommandOrControl+Alt+R+T”在按键 R 之后还有“T”'],
      ['CommandOrControl+Alt+F13', '按键 F13 在当前键盘布局中没有键码'],
      ['CommandOrControl+Alt+F5', 'Ctrl+Alt+F5 由系统保留，用于切换控制台'],
    ];
    for (const [shortcut, error] of refusals) {
      assert.deepEqual(await app.invoke('set_boss_shortcut', { shortcut }), { ok: false, errorType: 'string', error });
    }
    assert.deepEqual(await app.invoke('set_boss_shortcut', { shortcut: '\u3000' }),
      { ok: false, errorType: 'string', error: '老板键不能为空' });
    await app.pressAndExpectVisibility('ctrl+alt+r', false);
    await app.pressAndExpectVisibility('ctrl+alt+r', true);
  });

  it('refuses a combination another program holds and keeps the previous key working', LIMIT, async () => {
    const holder = await desktop.holdKeyGrab('t', 'control', 'alt');
    try {
      assert.deepEqual(await app.invoke('set_boss_shortcut', { shortcut: 'CommandOrControl+Alt+T' }),
        { ok: false, errorType: 'string', error: 'Ctrl+Alt+T 已被其他程序占用' });
      await app.pressAndExpectVisibility('ctrl+alt+r', false);
      await app.pressAndExpectVisibility('ctrl+alt+r', true);
    } finally {
      await holder.stop();
    }
  });

  it('is refused on the page when another program holds it, and the field shows the previous key', LIMIT, async () => {
    const holder = await desktop.holdKeyGrab('t', 'control', 'alt');
    try {
      await app.click('#toggle-settings');
      await app.execute(`document.querySelector('#setting-boss-shortcut').value = 'ctrl+alt+t';
        document.querySelector('#save-boss-shortcut').click();`);
      await waitForStatus('注册失败，可能被占用：Ctrl+Alt+T 已被其他程序占用');
      assert.deepEqual(await shortcutStatus(), ['注册失败，可能被占用：Ctrl+Alt+T 已被其他程序占用', true]);
      assert.equal(await app.execute("return document.querySelector('#setting-boss-shortcut').value;"), 'Ctrl+Alt+R');
      await app.pressAndExpectVisibility('ctrl+alt+r', false);
      await app.pressAndExpectVisibility('ctrl+alt+r', true);
    } finally {
      await holder.stop();
    }
  });

  it('hides the window by the boss button after saving its frame, and the key brings it back', LIMIT, async () => {
    const frame = await app.windowFrame();
    // the host saves the frame on every hide too, the boss key's above included: start from none
    fs.rmSync(app.dataFile('window-state.json'), { force: true });
    const before = (await events()).length;
    await app.click('#boss-key');
    await app.waitForMapped(false);
    const stored = JSON.parse(await app.readDataFile('window-state.json'));
    assert.deepEqual({ x: stored.x, y: stored.y, w: stored.width, h: stored.height }, frame);
    await waitUntil(async () => (await events()).length > before, { what: 'the page to hear the window hidden' });
    assert.deepEqual((await events()).slice(before), [false]);
    await app.pressAndExpectVisibility('ctrl+alt+r', true);
    assert.equal(await app.execute("return document.querySelector('#boss-key').getAttribute('aria-pressed');"), 'false');
  });

  it('moves to a new combination and lets the old one go', LIMIT, async () => {
    assert.deepEqual(await app.invoke('set_boss_shortcut', { shortcut: 'Alt+Shift+F9' }), { ok: true, value: 'Alt+Shift+F9' });
    const holder = await desktop.holdKeyGrab('r', 'control', 'alt');
    await holder.stop();
    await app.pressAndExpectVisibility('alt+shift+F9', false);
    await app.pressAndExpectVisibility('alt+shift+F9', true);
  });

  it('registers a preset chosen on the page again at the next start', LIMIT, async () => {
    await app.click('#toggle-settings');
    await app.click('.preset-button[data-shortcut="CommandOrControl+Shift+H"]');
    await waitForStatus('已启用：Ctrl+Shift+H');
    app = await desktop.restart(app);
    await app.recordEvents(VISIBILITY_EVENT);
    await waitForStatus('已启用：Ctrl+Shift+H');
    await app.pressAndExpectVisibility('ctrl+shift+h', false);
    await app.pressAndExpectVisibility('ctrl+shift+h', true);
    // The stored key was registered, not the default: that one is free for any other program.
    const holder = await desktop.holdKeyGrab('r', 'control', 'alt');
    await holder.stop();
  });
});

describe('recording the boss key from real key presses', LIMIT, () => {
  let desktop;
  let app;
  before(async () => {
    desktop = await startDesktop();
    app = await desktop.launch();
  }, LIMIT);
  after(() => desktop?.stop(), LIMIT);

  const status = () => app.execute(`const line = document.querySelector('#shortcut-status');
    return [line.textContent, line.classList.contains('error'), document.querySelector('#setting-boss-shortcut').value];`);
  // The window coming back closes the settings panel. The window gets the keyboard before the
  // click, as a reader's has it, so no focus change of the window manager's falls between the
  // click and the key presses.
  async function startRecording() {
    await desktop.xdotool('windowactivate', '--sync', await app.viewableWindow());
    if (!(await app.execute("return document.querySelector('#settings-panel').classList.contains('open');"))) {
      await app.click('#toggle-settings');
    }
    await app.click('#record-boss-shortcut');
    await app.waitForPage("document.activeElement.id === 'setting-boss-shortcut'", {
      what: 'the recording field to have the focus',
    });
  }

  const waitForRegistration = () => app.waitForPage(
    "document.querySelector('#shortcut-status').textContent.startsWith('已启用')");

  // Each recorded combination toggles the window; Ctrl in its place is free for every other
  // program (Ctrl+X is Cut everywhere), and so are the other keys alone.
  it('records the Windows logo key as the logo key, which the host then grabs', LIMIT, async () => {
    await startRecording();
    await desktop.pressKeys('super');
    await app.waitForPage("document.querySelector('#shortcut-status').textContent !== '按下新的组合键'");
    assert.deepEqual(await status(), ['继续按一个字母、数字或功能键', false, '']);

    const recordings = [
      { keys: 'super+h', shown: 'Super+H', stored: 'Command+H', free: [['h', 'control'], ['h']] },
      { keys: 'ctrl+super+x', shown: 'Ctrl+Super+X', stored: 'CommandOrControl+Command+X', free: [['x', 'control']] },
    ];
    for (const { keys, shown, stored, free } of recordings) {
      await startRecording();
      await desktop.pressKeys(keys);
      await waitForRegistration();
      assert.deepEqual(await status(), [`已启用：${shown}`, false, shown], keys);
      assert.equal(await app.execute('return JSON.parse(localStorage.getItem("glimmerleaf-state-v1")).settings.bossShortcut'),
        stored, keys);
      for (const visible of [false, true]) {
        await desktop.pressKeys(keys);
        await app.waitForMapped(visible);
      }
      for (const [key, ...modifiers] of free) await (await desktop.holdKeyGrab(key, ...modifiers)).stop();
    }
  });

  it('reads a key pressed after the logo key was let go without it', LIMIT, async () => {
    await startRecording();
    await desktop.pressKeys('super', 'alt+shift+F8');
    await waitForRegistration();
    assert.deepEqual(await status(), ['已启用：Alt+Shift+F8', false, 'Alt+Shift+F8']);
  });
});

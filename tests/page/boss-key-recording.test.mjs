// Recording the boss shortcut from sequences of key-down events of its field, without the host.
import { test, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import { state, defaultSettings } from '../../src/state.js';
import { els } from '../../src/elements.js';
import {
  forgetBossShortcutKeys,
  handleBossShortcutKeydown,
  handleBossShortcutKeyup,
  startBossShortcutRecording,
} from '../../src/window/boss-key.js';

const NO_HOST_STATUS = '当前环境没有后端老板键能力，暂不能后台恢复';

// Just the parts of the elements that the boss-key section touches.
function fakeElements() {
  const classes = new Set();
  els.settingBossShortcut = { value: '', focused: false, focus() { this.focused = true; } };
  els.shortcutStatus = { textContent: '', classList: { toggle: (name, on) => (on ? classes.add(name) : classes.delete(name)) } };
  els.shortcutStatus.hasError = () => classes.has('error');
  els.bossKey = { title: '' };
  els.recordBossShortcut = { textContent: '录制' };
}

const keydown = (key, code = '', modifiers = {}) => ({
  key, code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...modifiers,
  defaultPrevented: false,
  propagationStopped: false,
  preventDefault() { this.defaultPrevented = true; },
  stopPropagation() { this.propagationStopped = true; },
});

const view = () => ({
  field: els.settingBossShortcut.value,
  status: els.shortcutStatus.textContent,
  error: els.shortcutStatus.hasError(),
  recording: state.shortcutRecording,
  button: els.recordBossShortcut.textContent,
});

// saveState writes here when a refusal puts the previous shortcut back.
const storage = new Map();
globalThis.localStorage = {
  getItem: (key) => storage.get(key) ?? null,
  setItem: (key, value) => storage.set(key, String(value)),
  removeItem: (key) => storage.delete(key),
};

beforeEach(() => {
  delete globalThis.hostBridge;
  storage.clear();
  state.settings = { ...defaultSettings };
  state.shortcutRecording = false;
  fakeElements();
});

test('starting to record empties the field, focuses it and says what to do', () => {
  els.settingBossShortcut.value = 'Ctrl+Alt+R';
  startBossShortcutRecording();
  assert.deepEqual(view(), { field: '', status: '按下新的组合键', error: false, recording: true, button: '按键' });
  assert.equal(els.settingBossShortcut.focused, true);
});

test('each key while recording is taken from the page and answered in the status line', async () => {
  const cases = [
    ['Ctrl alone', [keydown('Control', 'ControlLeft', { ctrlKey: true })],
      { field: '', status: '继续按一个字母、数字或功能键', error: false, recording: true, button: '按键' }],
    ['a key without a modifier', [keydown('r', 'KeyR')],
      { field: '', status: '请同时按 Ctrl / Alt / Shift 中至少一个', error: true, recording: true, button: '按键' }],
    ['Escape after a refused key', [keydown('r', 'KeyR'), keydown('Escape', 'Escape')],
      { field: 'Ctrl+Alt+R', status: '已保留：Ctrl+Alt+R', error: false, recording: false, button: '录制' }],
    ['Ctrl, then Ctrl+Shift+F9', [keydown('Control', 'ControlLeft', { ctrlKey: true }), keydown('F9', 'F9', { ctrlKey: true, shiftKey: true })],
      { field: 'Ctrl+Shift+F9', status: NO_HOST_STATUS, error: true, recording: false, button: '录制' }],
    ['the Windows logo key with Shift and F9', [keydown('F9', 'F9', { metaKey: true, shiftKey: true })],
      { field: 'Super+Shift+F9', status: NO_HOST_STATUS, error: true, recording: false, button: '录制' }],
    // WebKitGTK's words for the logo key: "Super" with code "OSLeft", never metaKey
    ['the logo key alone, as WebKitGTK reports it', [keydown('Super', 'OSLeft')],
      { field: '', status: '继续按一个字母、数字或功能键', error: false, recording: true, button: '按键' }],
    ['the logo key held, then Shift and F9, as WebKitGTK reports them',
      [keydown('Super', 'OSLeft'), keydown('Shift', 'ShiftLeft', { shiftKey: true }), keydown('F9', 'F9', { shiftKey: true })],
      { field: 'Super+Shift+F9', status: NO_HOST_STATUS, error: true, recording: false, button: '录制' }],
    ['Ctrl with the keypad plus, refused by normalising', [keydown('+', 'NumpadAdd', { ctrlKey: true })],
      { field: 'Ctrl+Alt+R', status: '至少加一个 Ctrl / Alt / Shift', error: true, recording: false, button: '录制' }],
  ];
  for (const [what, events, expected] of cases) {
    state.settings = { ...defaultSettings };
    forgetBossShortcutKeys();
    startBossShortcutRecording();
    for (const event of events) {
      await handleBossShortcutKeydown(event);
      assert.deepEqual([event.defaultPrevented, event.propagationStopped], [true, true], `${what}: ${event.key} is taken`);
    }
    assert.deepEqual(view(), expected, what);
  }
  const stored = JSON.parse(storage.get('glimmerleaf-state-v1'));
  assert.equal(stored.settings.bossShortcut, 'CommandOrControl+Alt+R', 'the refusal stored the previous shortcut');
});

test('the logo key counts only until its key-up or until the field loses the keyboard', async () => {
  const letGo = [
    ['its key-up', () => handleBossShortcutKeyup(keydown('Super', 'OSLeft'))],
    ['leaving the field', () => forgetBossShortcutKeys()],
  ];
  for (const [what, release] of letGo) {
    state.settings = { ...defaultSettings };
    startBossShortcutRecording();
    await handleBossShortcutKeydown(keydown('Super', 'OSLeft'));
    release();
    await handleBossShortcutKeydown(keydown('F9', 'F9', { shiftKey: true }));
    assert.deepEqual([view().field, view().recording], ['Shift+F9', false], what);
  }
  startBossShortcutRecording();
  await handleBossShortcutKeydown(keydown('Super', 'OSLeft'));
  handleBossShortcutKeyup(keydown('Shift', 'ShiftLeft', { shiftKey: true }));
  await handleBossShortcutKeydown(keydown('F9', 'F9', { shiftKey: true }));
  assert.equal(view().field, 'Super+Shift+F9', 'another key let go leaves the logo key held');
});

test('a recorded shortcut becomes the setting without the host; the hint follows it', async () => {
  const cases = [
    ['Ctrl+Alt+H', [keydown('h', 'KeyH', { altKey: true, ctrlKey: true })], 'CommandOrControl+Alt+H', 'Ctrl+Alt+H'],
    ['the logo key and H, as WebKitGTK reports them', [keydown('Super', 'OSLeft'), keydown('h', 'KeyH')],
      'Command+H', 'Super+H'],
    ['Ctrl, the logo key and X, as WebKitGTK reports them',
      [keydown('Control', 'ControlLeft', { ctrlKey: true }), keydown('Super', 'OSLeft', { ctrlKey: true }),
        keydown('x', 'KeyX', { ctrlKey: true })], 'CommandOrControl+Command+X', 'Ctrl+Super+X'],
  ];
  for (const [what, events, setting, shown] of cases) {
    forgetBossShortcutKeys();
    startBossShortcutRecording();
    for (const event of events) await handleBossShortcutKeydown(event);
    assert.deepEqual([state.settings.bossShortcut, els.settingBossShortcut.value, els.bossKey.title],
      [setting, shown, `老板键：隐藏到后台 (${shown})`], what);
  }
});

test('outside recording only Enter is taken, and it saves the field', async () => {
  els.settingBossShortcut.value = 'alt+shift+k';
  const typed = keydown('k', 'KeyK');
  await handleBossShortcutKeydown(typed);
  assert.deepEqual([typed.defaultPrevented, typed.propagationStopped], [false, false]);
  assert.equal(state.settings.bossShortcut, defaultSettings.bossShortcut);

  const enter = keydown('Enter', 'Enter');
  await handleBossShortcutKeydown(enter);
  assert.deepEqual([enter.defaultPrevented, enter.propagationStopped], [true, false]);
  await new Promise((resolve) => setImmediate(resolve));
  assert.equal(state.settings.bossShortcut, 'Alt+Shift+K');
  assert.deepEqual([view().status, view().error], [NO_HOST_STATUS, true]);
});

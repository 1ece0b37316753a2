import { test } from 'node:test';
import assert from 'node:assert/strict';
import { displayShortcut, normalizeShortcut, shortcutFromKeyboardEvent, ShortcutRefusal } from '../../src/window/shortcut-text.js';

test('typed text normalises to modifiers in first-seen order, then the key', () => {
  const cases = [
    [' ctrl + alt + r ', 'CommandOrControl+Alt+R'],
    ['Alt+ctrl+ALT+f5', 'Alt+CommandOrControl+F5'],
    ['option+cmd+k', 'Alt+Command+K'],
    ['Ctrl+Alt+R', 'CommandOrControl+Alt+R'],
    ['CmdOrCtrl+Shift+arrowUp', 'CommandOrControl+Shift+ArrowUp'],
    ['control+meta+super+shift+pageDown', 'CommandOrControl+Command+Shift+PageDown'],
    ['ctrl++alt++r+', 'CommandOrControl+Alt+R'],
    ['Ctrl\u3000+\tAlt\n+ R', 'CommandOrControl+Alt+R'],
    ['Alt+Ctrl', 'Alt+Ctrl'],
    ['shift+,', 'Shift+,'],
    [displayShortcut('CommandOrControl+Shift+H'), 'CommandOrControl+Shift+H'],
  ];
  for (const [raw, expected] of cases) assert.equal(normalizeShortcut(raw), expected, JSON.stringify(raw));
});

test('normalising refuses with the message the status line shows', () => {
  const cases = [
    ['', '快捷键不能为空'],
    [undefined, '快捷键不能为空'],
    [' \t ', '快捷键不能为空'],
    ['+++', '快捷键缺少按键'],
    ['R', '至少加一个 Ctrl / Alt / Shift'],
    ['Ctrl++', '至少加一个 Ctrl / Alt / Shift'],
    ['Win+R', '不认识的组合键：Win'],
    ['Ctrl+Hyper+R', '不认识的组合键：Hyper'],
    ['Ctrl+R+T', '不认识的组合键：R'],
  ];
  for (const [raw, message] of cases) {
    assert.throws(() => normalizeShortcut(raw), (error) => error instanceof ShortcutRefusal && error.message === message,
      JSON.stringify(raw));
  }
});

test('the display form writes Ctrl for CommandOrControl and Super for the logo key\'s Command', () => {
  const cases = [
    ['CommandOrControl+Alt+R', 'Ctrl+Alt+R'],
    ['commandorcontrol+Command+COMMANDORCONTROL', 'Ctrl+Super+Ctrl'],
    ['Command+H', 'Super+H'],
    ['CommandOrControl+command+X', 'Ctrl+Super+X'],
    ['Alt+Command', 'Alt+Command'],
    ['Alt+Shift+F9', 'Alt+Shift+F9'],
  ];
  for (const [shortcut, shown] of cases) assert.equal(displayShortcut(shortcut), shown, shortcut);
  for (const shortcut of ['Command+H', 'CommandOrControl+Command+X', 'Alt+Command+Shift+F9']) {
    assert.equal(normalizeShortcut(displayShortcut(shortcut)), shortcut, `${shortcut} typed back as shown`);
  }
});

const press = (key, code, modifiers = {}, heldByName = []) => ({
  key, code, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...modifiers,
  getModifierState: (name) => heldByName.includes(name),
});

test('a pressed combination reads by the physical key, with modifiers in a fixed order', () => {
  const cases = [
    [press('Control', 'ControlLeft', { ctrlKey: true }), ''],
    [press('Alt', 'AltLeft', { ctrlKey: true, altKey: true }), ''],
    [press('Meta', 'MetaLeft', { metaKey: true }), ''],
    [press('Super', 'OSLeft'), ''],
    [press('OS', 'OSRight'), ''],
    [press('Hyper', 'Unidentified', { shiftKey: true }), ''],
    [press('Unidentified', 'MetaRight'), ''],
    [press('F9', 'F9', { shiftKey: true }, ['Super']), 'Command+Shift+F9'],
    [press('k', 'KeyK', { altKey: true }, ['OS']), 'Command+Alt+K'],
    [press('F9', 'F9', { shiftKey: true }, ['Hyper']), 'Command+Shift+F9'],
    [press('h', 'KeyH', { metaKey: true }), 'Command+H'],
    [press('x', 'KeyX', { ctrlKey: true, metaKey: true }), 'CommandOrControl+Command+X'],
    [press('x', 'KeyX', { ctrlKey: true }, ['Super']), 'CommandOrControl+Command+X'],
    [press('Shift', 'ShiftRight', { shiftKey: true }), ''],
    [press('r', 'KeyR', { ctrlKey: true, altKey: true }), 'CommandOrControl+Alt+R'],
    [press('®', 'KeyR', { altKey: true, ctrlKey: true }), 'CommandOrControl+Alt+R'],
    [press('й', 'KeyQ', { shiftKey: true, altKey: true }), 'Alt+Shift+Q'],
    [press('!', 'Digit1', { shiftKey: true, ctrlKey: true }), 'CommandOrControl+Shift+1'],
    [press('End', 'Numpad1', { altKey: true }), 'Alt+Numpad1'],
    [press('F9', 'F9', { metaKey: true, shiftKey: true }), 'Command+Shift+F9'],
    [press('F12', 'F12', { ctrlKey: true }), 'CommandOrControl+F12'],
    [press(' ', 'Space', { ctrlKey: true }), 'CommandOrControl+Space'],
    [press('ArrowUp', 'ArrowUp', { ctrlKey: true, shiftKey: true }), 'CommandOrControl+Shift+ArrowUp'],
    [press('+', 'NumpadAdd', { ctrlKey: true }), 'CommandOrControl++'],
    [press('/', 'Slash', { altKey: true }), 'Alt+/'],
    [press('Home', 'Home', { altKey: true }), 'Alt+Home'],
    [press('Enter', 'NumpadEnter', { ctrlKey: true }), 'CommandOrControl+Enter'],
    [press('AudioVolumeUp', '', { ctrlKey: true }), 'CommandOrControl+AudioVolumeUp'],
  ];
  for (const [event, expected] of cases) assert.equal(shortcutFromKeyboardEvent(event), expected, JSON.stringify(event));
});

test('a key pressed without a modifier is refused, and a recorded key normalises like typed text', () => {
  for (const event of [press('r', 'KeyR'), press('F5', 'F5'), press('Enter', 'Enter')]) {
    assert.throws(() => shortcutFromKeyboardEvent(event),
      (error) => error instanceof ShortcutRefusal && error.message === '请同时按 Ctrl / Alt / Shift 中至少一个');
  }
  const recorded = shortcutFromKeyboardEvent(press('+', 'NumpadAdd', { ctrlKey: true }));
  assert.throws(() => normalizeShortcut(displayShortcut(recorded)), { message: '至少加一个 Ctrl / Alt / Shift' });
  const f9 = shortcutFromKeyboardEvent(press('F9', 'F9', { metaKey: true, shiftKey: true }));
  assert.equal(normalizeShortcut(displayShortcut(f9)), f9);
});

test('a logo key that the caller saw go down counts as held where the event does not say so', () => {
  const shiftF9 = press('F9', 'F9', { shiftKey: true });
  assert.equal(shortcutFromKeyboardEvent(shiftF9, { logoKeyHeld: true }), 'Command+Shift+F9');
  assert.equal(shortcutFromKeyboardEvent(shiftF9, { logoKeyHeld: false }), 'Shift+F9');
  assert.equal(shortcutFromKeyboardEvent(press('r', 'KeyR'), { logoKeyHeld: true }), 'Command+R');
  assert.equal(shortcutFromKeyboardEvent(press('x', 'KeyX', { ctrlKey: true }), { logoKeyHeld: true }),
    'CommandOrControl+Command+X');
  assert.equal(shortcutFromKeyboardEvent(press('Super', 'OSLeft'), { logoKeyHeld: true }), '');
});

// The boss shortcut as text: normalising what the user typed, reading a pressed combination,
// and the form the page shows. The host's facility decides later whether it knows the key.

const NO_MODIFIER_PRESSED = '请同时按 Ctrl / Alt / Shift 中至少一个';

// Thrown for text the page refuses itself, so a caller can tell it from the host's refusal.
export class ShortcutRefusal extends Error {}

const MODIFIER_NAMES = new Map([
  ['ctrl', 'CommandOrControl'],
  ['control', 'CommandOrControl'],
  ['cmdorctrl', 'CommandOrControl'],
  ['commandorcontrol', 'CommandOrControl'],
  ['cmd', 'Command'],
  ['command', 'Command'],
  ['meta', 'Command'],
  ['super', 'Command'],
  ['alt', 'Alt'],
  ['option', 'Alt'],
  ['shift', 'Shift'],
]);

const MODIFIER_KEYS = new Set(['Control', 'Shift', 'Alt']);

// The Windows logo key goes by several names: WebKitGTK calls it "Super" (code "OSLeft") and
// leaves metaKey false; other engines and key maps say "Meta", "Hyper" or "OS".
const LOGO_KEY_NAMES = ['Meta', 'Super', 'Hyper', 'OS'];
const LOGO_KEY_CODES = new Set(['MetaLeft', 'MetaRight', 'OSLeft', 'OSRight']);

export function isLogoKey({ key, code }) {
  return LOGO_KEY_NAMES.includes(key) || LOGO_KEY_CODES.has(code);
}

function eventHoldsLogoKey(event) {
  return event.metaKey || LOGO_KEY_NAMES.some((name) => event.getModifierState?.(name));
}

// The logo key's modifier, "Command", is shown by the name this desktop gives that key.
export function displayShortcut(shortcut) {
  const parts = String(shortcut).replace(/commandorcontrol/gi, 'Ctrl').split('+');
  const last = parts.length - 1;
  return parts.map((part, i) => (i < last && part.toLowerCase() === 'command' ? 'Super' : part)).join('+');
}

function keyName(part) {
  const first = String.fromCodePoint(part.codePointAt(0));
  return first.toUpperCase() + part.slice(first.length);
}

export function normalizeShortcut(raw) {
  const text = String(raw ?? '').replace(/\s+/g, '');
  if (text === '') throw new ShortcutRefusal('快捷键不能为空');
  const parts = text.split('+').filter((part) => part !== '');
  const key = parts.pop();
  if (key === undefined) throw new ShortcutRefusal('快捷键缺少按键');
  const modifiers = [];
  for (const part of parts) {
    const modifier = MODIFIER_NAMES.get(part.toLowerCase());
    if (!modifier) throw new ShortcutRefusal(`不认识的组合键：${part}`);
    if (!modifiers.includes(modifier)) modifiers.push(modifier);
  }
  if (modifiers.length === 0) throw new ShortcutRefusal('至少加一个 Ctrl / Alt / Shift');
  return [...modifiers, keyName(key)].join('+');
}

// The physical key decides for letters and digits, so a layout or Shift cannot change them.
function eventKeyName({ code = '', key }) {
  if (/^Key[A-Z]$/.test(code)) return code.slice(3);
  if (/^Digit[0-9]$/.test(code)) return code.slice(5);
  if (/^Numpad[0-9]$/.test(code) || /^F[0-9]{1,2}$/.test(code)) return code;
  if (code === 'Space') return 'Space';
  if (code.startsWith('Arrow')) return code;
  if ([...key].length === 1) return key.toUpperCase();
  return key;
}

// The empty text while only modifiers are down. Where the engine does not say that the logo
// key is held, the caller, which saw it go down, does.
export function shortcutFromKeyboardEvent(event, { logoKeyHeld = false } = {}) {
  if (MODIFIER_KEYS.has(event.key) || isLogoKey(event)) return '';
  const modifiers = [];
  if (event.ctrlKey) modifiers.push('CommandOrControl');
  if (logoKeyHeld || eventHoldsLogoKey(event)) modifiers.push('Command');
  if (event.altKey) modifiers.push('Alt');
  if (event.shiftKey) modifiers.push('Shift');
  if (modifiers.length === 0) throw new ShortcutRefusal(NO_MODIFIER_PRESSED);
  return [...modifiers, eventKeyName(event)].join('+');
}

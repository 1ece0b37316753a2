// The document's keyboard map. Fields keep their own keys (sliders their arrows), except
// Escape, which closes the panels from anywhere.

import { state } from './state.js';
import { els } from './elements.js';
import { hooks } from './page-hooks.js';
import { nextPage, prevPage, scrollReader } from './reader-surface.js';
import { closePanels, toggleSettings } from './panels.js';
import { focusSearch } from './search.js';
import { toggleMini } from './appearance.js';
import { toggleAutoScroll } from './auto-scroll.js';

const CTRL_ACTIONS = {
  o: 'openFile',
  ',': 'toggleSettings',
  f: 'focusSearch',
  m: 'toggleMini',
  i: 'toggleAiPanel',
  b: 'addBookmark',
  j: 'toggleAutoScroll',
};

const PLAIN_ACTIONS = {
  Escape: 'closePanels',
  ArrowUp: 'scrollUp',
  ArrowDown: 'scrollDown',
  ArrowLeft: 'prevPage',
  ArrowRight: 'nextPage',
};

const SCROLL_STEP_PX = 92;

// Only Ctrl is looked at: Ctrl+Shift+O acts as Ctrl+O and Ctrl+ArrowDown as ArrowDown.
// A key that an input method is composing with is its own: Escape there drops the
// composition, and must not also close the panel around the field.
export function keyAction({ key, ctrlKey, inField, composing = false }) {
  if (composing || (inField && key !== 'Escape')) return null;
  const ctrlAction = ctrlKey ? CTRL_ACTIONS[String(key).toLowerCase()] : undefined;
  const action = ctrlAction ?? PLAIN_ACTIONS[key] ?? null;
  return action && { action, suppressDefault: action !== 'closePanels' };
}

function isField(target) {
  return ['INPUT', 'TEXTAREA', 'SELECT'].includes(target?.tagName);
}

// The hooks are looked up at the key press: their modules install them after this one loads.
const run = {
  openFile: () => els.fileInput.click(),
  toggleSettings,
  focusSearch,
  toggleMini,
  toggleAiPanel: () => hooks.toggleAiPanel?.(),
  addBookmark: () => hooks.addBookmark?.(),
  toggleAutoScroll: () => toggleAutoScroll(!state.settings.autoScroll),
  closePanels,
  scrollUp: () => scrollReader(-SCROLL_STEP_PX),
  scrollDown: () => scrollReader(SCROLL_STEP_PX),
  prevPage,
  nextPage,
};

export function handleDocumentKeydown(event) {
  const decision = keyAction({
    key: event.key,
    ctrlKey: event.ctrlKey,
    inField: isField(event.target),
    composing: event.isComposing,
  });
  if (!decision) return;
  if (decision.suppressDefault) event.preventDefault();
  run[decision.action]();
}

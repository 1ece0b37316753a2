// The document's keyboard map. Fields keep their own keys (sliders their arrows), except
// Escape, which closes the panels from anywhere. The map names actions; main.js supplies them.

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

// `actions` maps every action name of the map to its handler.
export function documentKeydownHandler(actions) {
  return (event) => {
    const decision = keyAction({
      key: event.key,
      ctrlKey: event.ctrlKey,
      inField: isField(event.target),
      composing: event.isComposing,
    });
    if (!decision) return;
    if (decision.suppressDefault) event.preventDefault();
    actions[decision.action]();
  };
}

// The page's side of the window being shown or hidden by the tray, the boss key or a command.

import { state } from '../state.js';
import { els } from '../elements.js';
import { hasEventListening, listenToHostEvent } from '../host-bridge.js';
import { flushReaderMemorySave } from '../memory/save.js';
import { render } from '../render.js';

const VISIBILITY_EVENT = 'reader-window-visibility';

function applyWindowVisibility(payload) {
  const visible = Boolean(payload);
  state.windowHidden = !visible;
  state.ghost = false;
  if (visible) {
    state.settingsOpen = false;
    state.aiPanelOpen = false;
  }
  render();
  if (visible) {
    els.reader.focus();
  } else {
    // A hidden reader is often ended by a logout, which no close request announces.
    flushReaderMemorySave();
  }
}

export async function initWindowEvents() {
  if (!hasEventListening()) return;
  try {
    await listenToHostEvent(VISIBILITY_EVENT, applyWindowVisibility);
  } catch {
    // without the listener the page still works; it only misses the tray's show and hide
  }
}

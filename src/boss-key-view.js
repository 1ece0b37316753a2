// The boss-key section of the settings panel.

import { state } from './state.js';
import { els } from './elements.js';

// Its error class belongs to the operation that wrote the status, so it is left alone here.
export function renderShortcutStatus() {
  els.shortcutStatus.textContent = state.shortcutStatus;
}

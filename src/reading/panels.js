// The two side panels are states of the page; the redraw slides them in and out.

import { state } from '../state.js';
import { render } from '../render.js';

// Opening the settings closes the assistant panel; Ctrl+F opens them both at once instead.
export function toggleSettings() {
  state.settingsOpen = !state.settingsOpen;
  if (state.settingsOpen) state.aiPanelOpen = false;
  render();
}

export function closePanels() {
  state.settingsOpen = false;
  state.aiPanelOpen = false;
  render();
}

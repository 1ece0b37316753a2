// Appearance settings and mini mode, as the sliders, the colour controls and Ctrl+M change them.

import { state } from '../state.js';
import { els } from '../elements.js';
import { clampTextBrightness, normalizeHexColor } from './theme.js';
import { rebuildPages } from '../book/book.js';
import { renderAppearance } from './appearance-view.js';
import { render } from '../render.js';

export function applySettings() {
  state.settings.textBrightness = clampTextBrightness(state.settings.textBrightness);
  renderAppearance();
}

// Every slider re-cuts the pages under the reading anchor, the three that leave the page
// budget alone included, so the redraw and the stored record follow each move.
export function bindSetting(input, key, parser = Number) {
  input.addEventListener('input', () => {
    state.settings[key] = parser(input.value);
    applySettings();
    rebuildPages();
    render();
  });
}

export function applyTextColor(color) {
  state.settings.textColor = normalizeHexColor(color);
  applySettings();
  render();
}

export function toggleMini() {
  state.mini = !state.mini;
  state.settingsOpen = false;
  state.aiPanelOpen = false;
  render();
  els.reader.focus();
}

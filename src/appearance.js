// Appearance settings reach the style sheet only through seven custom properties on the root.

import { state } from './state.js';
import { els } from './elements.js';
import { currentPageOffset, rebuildPages } from './book.js';
import { render } from './reader-surface.js';
import { clampTextBrightness, normalizeHexColor, themeProperties } from './theme.js';

const SLIDER_KEYS = [
  ['settingAlpha', 'alpha'],
  ['settingTextAlpha', 'textAlpha'],
  ['settingTextBrightness', 'textBrightness'],
  ['settingFont', 'fontSize'],
  ['settingLine', 'lineHeight'],
  ['settingWidth', 'width'],
];

export function applySettings() {
  const { settings } = state;
  settings.textBrightness = clampTextBrightness(settings.textBrightness);
  const root = document.documentElement.style;
  for (const [property, value] of Object.entries(themeProperties(settings))) root.setProperty(property, value);
  for (const [element, key] of SLIDER_KEYS) els[element].value = settings[key];
  const textColor = normalizeHexColor(settings.textColor);
  els.settingTextColor.value = textColor;
  for (const preset of document.querySelectorAll('[data-color]')) {
    preset.classList.toggle('active', normalizeHexColor(preset.dataset.color) === textColor);
  }
}

// Every slider re-cuts the pages at the position being read, the three that leave the page
// budget alone included, so the redraw and the stored record follow each move.
export function bindSetting(input, key, parser = Number) {
  input.addEventListener('input', () => {
    const offset = currentPageOffset();
    state.settings[key] = parser(input.value);
    applySettings();
    rebuildPages(offset);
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

// The appearance settings on the page: the theme's custom properties on the root, the
// sliders, the colour picker and the marked colour preset.

import { state } from '../state.js';
import { els } from '../elements.js';
import { normalizeHexColor, themeProperties } from './theme.js';

const SLIDER_KEYS = [
  ['settingAlpha', 'alpha'],
  ['settingTextAlpha', 'textAlpha'],
  ['settingTextBrightness', 'textBrightness'],
  ['settingFont', 'fontSize'],
  ['settingLine', 'lineHeight'],
  ['settingWidth', 'width'],
];

export function renderAppearance() {
  const { settings } = state;
  const root = document.documentElement.style;
  for (const [property, value] of Object.entries(themeProperties(settings))) root.setProperty(property, value);
  for (const [element, key] of SLIDER_KEYS) els[element].value = settings[key];
  const textColor = normalizeHexColor(settings.textColor);
  els.settingTextColor.value = textColor;
  for (const preset of document.querySelectorAll('[data-color]')) {
    preset.classList.toggle('active', normalizeHexColor(preset.dataset.color) === textColor);
  }
}

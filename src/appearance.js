// Appearance settings reach the style sheet only through seven custom properties on the root.

import { state, defaultSettings } from './state.js';
import { els } from './elements.js';
import { currentPageOffset, rebuildPages } from './book.js';
import { render } from './reader-surface.js';

const DEFAULT_INK = [214, 255, 239];
const SIX_HEX_DIGITS = /^[0-9a-f]{6}$/i;

export function clampNumber(value, min, max, fallback) {
  const number = Number(value);
  if (!Number.isFinite(number)) return fallback;
  return Math.min(max, Math.max(min, number));
}

export function hexToRgb(hex) {
  const digits = String(hex ?? '').trim().replace('#', '');
  if (!SIX_HEX_DIGITS.test(digits)) return [...DEFAULT_INK];
  return [0, 2, 4].map((start) => parseInt(digits.slice(start, start + 2), 16));
}

export function normalizeHexColor(color) {
  const text = String(color ?? '').trim();
  return text.startsWith('#') && SIX_HEX_DIGITS.test(text.slice(1)) ? text.toLowerCase() : defaultSettings.textColor;
}

// Below 1 the colour darkens; from 1 up it mixes toward white, reaching white at 1.8.
export function adjustRgbBrightness(rgb, brightness) {
  const factor = clampNumber(brightness, 0.25, 1.8, 1);
  if (factor < 1) return rgb.map((channel) => Math.round(channel * factor));
  const mix = Math.min(1, (factor - 1) / 0.8);
  return rgb.map((channel) => Math.round(channel + (255 - channel) * mix));
}

export function themeProperties(settings) {
  const ink = adjustRgbBrightness(hexToRgb(settings.textColor), settings.textBrightness);
  return {
    '--panel-alpha': String(settings.alpha),
    '--text-alpha': String(settings.textAlpha),
    '--muted-alpha': clampNumber(settings.textAlpha * 0.68, 0.18, 0.72, 0.6).toFixed(2),
    '--ink-rgb': ink.join(', '),
    '--font-size': `${settings.fontSize}px`,
    '--line-height': String(settings.lineHeight),
    '--reader-width': `${settings.width}ch`,
  };
}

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
  settings.textBrightness = clampNumber(settings.textBrightness, 0.25, 1.8, 1);
  const root = document.documentElement.style;
  for (const [property, value] of Object.entries(themeProperties(settings))) root.setProperty(property, value);
  for (const [element, key] of SLIDER_KEYS) els[element].value = settings[key];
  const textColor = normalizeHexColor(settings.textColor);
  els.settingTextColor.value = textColor;
  for (const preset of document.querySelectorAll('[data-color]')) {
    preset.classList.toggle('active', normalizeHexColor(preset.dataset.color) === textColor);
  }
}

export const parseWholeNumber = (value) => parseInt(value, 10);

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

// The colour and number rules of the appearance settings, and the seven custom properties on
// the root through which alone those settings reach the style sheet.

import { defaultSettings } from '../defaults.js';

const DEFAULT_INK = [214, 255, 239];
const SIX_HEX_DIGITS = /^[0-9a-f]{6}$/i;

export function clampNumber(value, min, max, fallback) {
  const number = Number(value);
  if (!Number.isFinite(number)) return fallback;
  return Math.min(max, Math.max(min, number));
}

export const parseWholeNumber = (value) => parseInt(value, 10);

export function hexToRgb(hex) {
  const digits = String(hex ?? '').trim().replace('#', '');
  if (!SIX_HEX_DIGITS.test(digits)) return [...DEFAULT_INK];
  return [0, 2, 4].map((start) => parseInt(digits.slice(start, start + 2), 16));
}

export function normalizeHexColor(color) {
  const text = String(color ?? '').trim();
  return text.startsWith('#') && SIX_HEX_DIGITS.test(text.slice(1)) ? text.toLowerCase() : defaultSettings.textColor;
}

export function clampTextBrightness(brightness) {
  return clampNumber(brightness, 0.25, 1.8, 1);
}

// Below 1 the colour darkens; from 1 up it mixes toward white, reaching white at 1.8.
export function adjustRgbBrightness(rgb, brightness) {
  const factor = clampTextBrightness(brightness);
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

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

function relayout() {
  applySettings();
  rebuildPages();
  render();
}

// A dragged slider sends inputs faster than frames come, and the re-cut of a big book takes a
// good part of a frame, so the pages are re-cut once a frame at most: an input in a frame that
// has had its re-cut only sets its value, and the frame after it re-cuts for the newest one.
// Nothing is left queued behind the pointer.
const relayouts = { cutThisFrame: false, pending: false };

function endOfRelayoutFrame() {
  if (!relayouts.pending) {
    relayouts.cutThisFrame = false;
    return;
  }
  relayouts.pending = false;
  relayout();
  requestAnimationFrame(endOfRelayoutFrame);
}

function relayoutOncePerFrame() {
  if (relayouts.cutThisFrame) {
    relayouts.pending = true;
    return;
  }
  relayouts.cutThisFrame = true;
  relayout();
  requestAnimationFrame(endOfRelayoutFrame);
}

// Every slider re-cuts the pages under the reading anchor, the three that leave the page
// budget alone included, so the redraw and the stored record follow each move.
export function bindSetting(input, key, parser = Number) {
  input.addEventListener('input', () => {
    state.settings[key] = parser(input.value);
    relayoutOncePerFrame();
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

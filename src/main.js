// Boot and wiring of the reader page.

import { state, loadState } from './state.js';
import { els, collectElements } from './elements.js';
import { hooks } from './page-hooks.js';
import { importFile, rebuildPages } from './book.js';
import { nextPage, prevPage } from './reader-surface.js';
import { clearSearch, goToSearchMatch, handleSearchInput, handleSearchKeydown } from './search.js';
import { applySettings, applyTextColor, bindSetting, toggleMini } from './appearance.js';
import { parseWholeNumber } from './theme.js';
import { handleAutoScrollSpeedInput, startAutoScroll, toggleAutoScroll } from './auto-scroll.js';
import { handleDocumentKeydown } from './key-map.js';
import { toggleSettings } from './panels.js';
import { hasHost, hostInvoke } from './host-bridge.js';
import { initWindowEvents } from './window-events.js';

function bindEvents() {
  els.fileInput.addEventListener('change', () => importFile(els.fileInput.files[0]));
  els.prevPage.addEventListener('click', prevPage);
  els.nextPage.addEventListener('click', nextPage);
  els.toggleMini.addEventListener('click', toggleMini);
  els.miniRestore.addEventListener('click', toggleMini);
  els.toggleSettings.addEventListener('click', toggleSettings);
  els.searchInput.addEventListener('input', handleSearchInput);
  els.searchInput.addEventListener('keydown', handleSearchKeydown);
  els.searchPrev.addEventListener('click', () => goToSearchMatch(state.searchIndex - 1));
  els.searchNext.addEventListener('click', () => goToSearchMatch(state.searchIndex + 1));
  els.clearSearch.addEventListener('click', clearSearch);
  els.settingAutoScroll.addEventListener('change', () => toggleAutoScroll(els.settingAutoScroll.checked));
  els.settingAutoScrollSpeed.addEventListener('input', handleAutoScrollSpeedInput);
  bindSetting(els.settingAlpha, 'alpha');
  bindSetting(els.settingTextAlpha, 'textAlpha');
  bindSetting(els.settingTextBrightness, 'textBrightness');
  bindSetting(els.settingFont, 'fontSize', parseWholeNumber);
  bindSetting(els.settingLine, 'lineHeight');
  bindSetting(els.settingWidth, 'width', parseWholeNumber);
  els.settingTextColor.addEventListener('input', () => applyTextColor(els.settingTextColor.value));
  for (const preset of document.querySelectorAll('[data-color]')) {
    preset.addEventListener('click', () => applyTextColor(preset.dataset.color));
  }
  document.addEventListener('keydown', handleDocumentKeydown);
}

async function restoreWindowState() {
  if (!hasHost()) return;
  try {
    await hostInvoke('restore_window_state');
  } catch {
    // the host has already put the window where it was; a second try failing changes nothing
  }
}

async function boot() {
  loadState();
  applySettings();
  bindEvents();
  await restoreWindowState();
  const restoredOffset = await hooks.restoreReaderMemory?.();
  await hooks.refreshMemoryList?.();
  rebuildPages(restoredOffset);
  state.memoryReady = true;
  hooks.queueReaderMemorySave?.(0);
  hooks.initBossShortcut?.();
  initWindowEvents();
  if (state.settings.autoScroll) startAutoScroll();
  els.reader.focus();
  performance.mark('boot-finished');
}

collectElements();
boot();

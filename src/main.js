// Boot and wiring of the reader page: the one module that knows every action.

import { state, loadState, onSaveStateFailure, SETTINGS_NOT_SAVED_HINT } from './state.js';
import { els, collectElements } from './elements.js';
import { parseWholeNumber } from './reading/theme.js';
import { documentKeydownHandler } from './key-map.js';
import { rebuildPages } from './book/book.js';
import { render } from './render.js';
import { renderHint } from './reading/reader-view.js';
import { importFile } from './book/import.js';
import { prepareBookReading } from './book/file-reading.js';
import { nextPage, openClickedChapter, prevPage, scrollDown, scrollUp } from './reading/navigation.js';
import { clearSearch, focusSearch, goToSearchMatch, handleSearchInput, handleSearchKeydown } from './book/search.js';
import { applySettings, applyTextColor, bindSetting, toggleMini } from './reading/appearance.js';
import { warmReadingFontSizes } from './reading/font-warmup.js';
import { handleAutoScrollSpeedInput, startAutoScroll, toggleAutoScroll } from './reading/auto-scroll.js';
import { closePanels, toggleSettings } from './reading/panels.js';
import { initWindowEvents } from './window/events.js';
import { bindWindowDrag, closeWindow, restoreWindowState } from './window/geometry.js';
import {
  forgetBossShortcutKeys,
  handleBossShortcutKeydown,
  handleBossShortcutKeyup,
  initBossShortcut,
  saveBossShortcutFromInput,
  startBossShortcutRecording,
  toggleBossMode,
  useBossShortcutPreset,
} from './window/boss-key.js';
import {
  clearAllMemory,
  clearCurrentMemory,
  handleMemoryListClick,
  refreshMemoryList,
  restoreReaderMemory,
  setMemoryMode,
} from './memory/actions.js';
import { queueReaderMemorySave } from './memory/save.js';
import { renderMemoryStatus } from './memory/view.js';
import { addBookmark, handleBookmarkListClick } from './memory/bookmarks.js';
import {
  bindAiApiKeyInput,
  bindAiCustomLocalModel,
  bindAiSetting,
  chooseAiLocalModel,
  closeAiPanel,
  handleAiGenerate,
  setAiMode,
  toggleAiPanel,
} from './assistant/actions.js';

// The handlers of the key map's actions, by the names the map gives them.
const keyActions = {
  openFile: () => els.fileInput.click(),
  toggleSettings,
  focusSearch,
  toggleMini,
  toggleAiPanel,
  addBookmark,
  toggleAutoScroll: () => toggleAutoScroll(!state.settings.autoScroll),
  closePanels,
  scrollUp,
  scrollDown,
  prevPage,
  nextPage,
};

function bindEvents() {
  els.fileInput.addEventListener('change', () => {
    const [file] = els.fileInput.files;
    // WebKit sends no change for the file the input already holds, so it holds none: the
    // same file chosen again, say after its memory was cleared, is imported again
    els.fileInput.value = '';
    importFile(file);
  });
  els.prevPage.addEventListener('click', prevPage);
  els.nextPage.addEventListener('click', nextPage);
  els.toggleAi.addEventListener('click', toggleAiPanel);
  els.bossKey.addEventListener('click', toggleBossMode);
  els.toggleMini.addEventListener('click', toggleMini);
  els.miniRestore.addEventListener('click', toggleMini);
  els.toggleSettings.addEventListener('click', toggleSettings);
  els.closeAiPanel.addEventListener('click', closeAiPanel);
  els.aiGenerate.addEventListener('click', handleAiGenerate);
  els.closeWindow.addEventListener('click', closeWindow);
  els.recordBossShortcut.addEventListener('click', startBossShortcutRecording);
  els.saveBossShortcut.addEventListener('click', saveBossShortcutFromInput);
  els.searchInput.addEventListener('input', handleSearchInput);
  els.searchInput.addEventListener('keydown', handleSearchKeydown);
  els.searchPrev.addEventListener('click', () => goToSearchMatch(state.searchIndex - 1));
  els.searchNext.addEventListener('click', () => goToSearchMatch(state.searchIndex + 1));
  els.clearSearch.addEventListener('click', clearSearch);
  els.settingAutoScroll.addEventListener('change', () => toggleAutoScroll(els.settingAutoScroll.checked));
  els.settingAutoScrollSpeed.addEventListener('input', handleAutoScrollSpeedInput);
  els.settingBossShortcut.addEventListener('keydown', handleBossShortcutKeydown);
  els.settingBossShortcut.addEventListener('keyup', handleBossShortcutKeyup);
  els.settingBossShortcut.addEventListener('blur', forgetBossShortcutKeys);
  for (const preset of document.querySelectorAll('[data-shortcut]')) {
    preset.addEventListener('click', () => useBossShortcutPreset(preset.dataset.shortcut));
  }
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
  els.chapterList.addEventListener('click', openClickedChapter);
  bindMemoryControls();
  bindAiControls();
  document.addEventListener('keydown', documentKeydownHandler(keyActions));
  bindWindowDrag();
}

function bindMemoryControls() {
  els.clearCurrentMemory.addEventListener('click', clearCurrentMemory);
  els.clearAllMemory.addEventListener('click', clearAllMemory);
  els.addBookmark.addEventListener('click', addBookmark);
  els.settingMemoryMode.addEventListener('change', () => setMemoryMode(els.settingMemoryMode.checked));
  els.memoryList.addEventListener('click', handleMemoryListClick);
  els.bookmarkList.addEventListener('click', handleBookmarkListClick);
}

// Both copies of each assistant setting write the same key; the key fields mirror each other.
function bindAiControls() {
  for (const choice of [els.settingAiMode, els.aiMode]) choice.addEventListener('change', () => setAiMode(choice.value));
  bindAiSetting(els.settingAiLocalEndpoint, 'aiLocalEndpoint');
  bindAiSetting(els.settingAiLocalModel, 'aiLocalModel');
  bindAiSetting(els.aiLocalEndpoint, 'aiLocalEndpoint');
  bindAiCustomLocalModel(els.aiLocalModelCustom);
  els.aiLocalModelSelect.addEventListener('change', () => chooseAiLocalModel(els.aiLocalModelSelect.value));
  bindAiSetting(els.settingAiOnlineEndpoint, 'aiOnlineEndpoint');
  bindAiSetting(els.settingAiOnlineModel, 'aiOnlineModel');
  bindAiSetting(els.aiOnlineEndpoint, 'aiOnlineEndpoint');
  bindAiSetting(els.aiOnlineModel, 'aiOnlineModel');
  bindAiApiKeyInput(els.settingAiOnlineKey);
  bindAiApiKeyInput(els.aiOnlineKey);
}

// The boot steps in their order; an awaited step finishes before the next one starts. A
// feature's step goes in at its place.
async function boot() {
  onSaveStateFailure(() => renderHint(SETTINGS_NOT_SAVED_HINT));
  loadState();
  applySettings();
  // the memory switch shows the stored setting before the first redraw, which waits for the
  // memory: a click on it meanwhile must turn it the way the reader sees
  renderMemoryStatus();
  bindEvents();
  await restoreWindowState();
  await restoreReaderMemory();
  await refreshMemoryList();
  // with no book opened yet, the pages of the text on screen are cut now
  if (!state.memoryReady) rebuildPages(null);
  render();
  state.memoryReady = true;
  queueReaderMemorySave(0);
  initBossShortcut();
  initWindowEvents();
  if (state.settings.autoScroll) startAutoScroll();
  els.reader.focus();
  (globalThis.requestIdleCallback ?? setTimeout)(prepareBookReading);
  (globalThis.requestIdleCallback ?? setTimeout)(warmReadingFontSizes);
  performance.mark('boot-finished');
}

collectElements();
boot();

// The reading-memory section of the settings panel.

import { state, hasImportedBook } from './state.js';
import { els } from './elements.js';

export function renderMemoryStatus() {
  els.settingMemoryMode.checked = state.settings.memoryMode === true;
  els.memoryStatus.textContent = state.memoryStatus;
  els.memoryStatus.classList.toggle('error', state.memoryStatusError);
}

export function renderMemoryButtons() {
  els.clearCurrentMemory.disabled = !hasImportedBook();
  els.clearAllMemory.disabled = state.memoryList.length === 0 && !hasImportedBook();
}

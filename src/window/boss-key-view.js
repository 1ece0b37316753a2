// The boss-key section of the settings panel and the boss button's tooltip.

import { state } from '../state.js';
import { els } from '../elements.js';
import { displayShortcut } from './shortcut-text.js';

// Its error class belongs to the operation that wrote the status, so it is left alone here.
export function renderShortcutStatus() {
  els.shortcutStatus.textContent = state.shortcutStatus;
}

export function refreshBossKeyHint() {
  els.bossKey.title = `老板键：隐藏到后台 (${displayShortcut(state.settings.bossShortcut)})`;
  els.recordBossShortcut.textContent = state.shortcutRecording ? '按键' : '录制';
}

export function renderBossShortcut() {
  els.settingBossShortcut.value = displayShortcut(state.settings.bossShortcut);
  renderShortcutStatus();
  refreshBossKeyHint();
}

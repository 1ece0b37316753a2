// The boss key on the page: the shortcut setting (typed, recorded or a preset) registered by
// the host, and the boss button, which hides the window, or without the host only makes the
// page see-through.

import { state, saveState } from '../state.js';
import { els } from '../elements.js';
import { errorText, hasHost, hostInvoke } from '../host-bridge.js';
import { displayShortcut, isLogoKey, normalizeShortcut, shortcutFromKeyboardEvent, ShortcutRefusal } from './shortcut-text.js';
import { refreshBossKeyHint } from './boss-key-view.js';
import { stopAutoScroll } from '../reading/auto-scroll.js';
import { saveWindowStateNow } from './geometry.js';
import { render } from '../render.js';

const NO_HOST_SHORTCUT_STATUS = '当前环境没有后端老板键能力，暂不能后台恢复';
const NO_HOST_HIDING_STATUS = '当前不在桌面窗口中，只能暂时变成近透明，无法隐藏到后台';

export function setShortcutStatus(message, isError = false) {
  state.shortcutStatus = message;
  els.shortcutStatus.textContent = message;
  els.shortcutStatus.classList.toggle('error', isError === true);
}

// Resolves true once the host has registered it, false without the host; rejects with the
// normalisation's refusal (nothing shown) or the host's (shown in the status line).
export async function applyBossShortcut(rawShortcut, { persist = true } = {}) {
  const shortcut = normalizeShortcut(rawShortcut);
  if (!hasHost()) {
    state.settings.bossShortcut = shortcut;
    setShortcutStatus(NO_HOST_SHORTCUT_STATUS, true);
    refreshBossKeyHint();
    return false;
  }
  let answer;
  try {
    answer = await hostInvoke('set_boss_shortcut', { shortcut });
  } catch (reason) {
    setShortcutStatus(`注册失败，可能被占用：${errorText(reason)}`, true);
    throw reason;
  }
  state.settings.bossShortcut = answer || shortcut;
  if (persist) saveState();
  setShortcutStatus(`已启用：${displayShortcut(state.settings.bossShortcut)}`);
  refreshBossKeyHint();
  return true;
}

// Boot never changes the stored setting, whatever the host says.
export async function initBossShortcut() {
  try {
    await applyBossShortcut(state.settings.bossShortcut, { persist: false });
  } catch {
    els.settingBossShortcut.value = displayShortcut(state.settings.bossShortcut);
  }
}

// A refusal leaves the previous shortcut in the setting, the field and, on the host's side,
// registered.
export async function saveBossShortcutFromInput() {
  const previous = state.settings.bossShortcut;
  try {
    if (await applyBossShortcut(els.settingBossShortcut.value, { persist: true })) {
      els.settingBossShortcut.value = displayShortcut(state.settings.bossShortcut);
      render();
    }
  } catch (reason) {
    if (reason instanceof ShortcutRefusal) setShortcutStatus(reason.message, true);
    state.settings.bossShortcut = previous;
    els.settingBossShortcut.value = displayShortcut(previous);
    saveState();
  }
}

export function startBossShortcutRecording() {
  state.shortcutRecording = true;
  els.settingBossShortcut.value = '';
  setShortcutStatus('按下新的组合键');
  refreshBossKeyHint();
  els.settingBossShortcut.focus();
}

function stopRecording() {
  state.shortcutRecording = false;
}

// WebKitGTK shows a held logo key only in that key's own key-down, not in the keys pressed
// with it, so the field remembers it until its key-up or until the field loses the keyboard.
let logoKeyHeld = false;

export function handleBossShortcutKeyup(event) {
  if (isLogoKey(event)) logoKeyHeld = false;
}

export function forgetBossShortcutKeys() {
  logoKeyHeld = false;
}

// While recording, every key belongs to the recording, none to the page's key map.
export async function handleBossShortcutKeydown(event) {
  if (isLogoKey(event)) logoKeyHeld = true;
  if (!state.shortcutRecording) {
    if (event.key === 'Enter') {
      event.preventDefault();
      saveBossShortcutFromInput();
    }
    return;
  }
  event.preventDefault();
  event.stopPropagation();
  if (event.key === 'Escape') {
    stopRecording();
    const kept = displayShortcut(state.settings.bossShortcut);
    els.settingBossShortcut.value = kept;
    setShortcutStatus(`已保留：${kept}`);
    refreshBossKeyHint();
    return;
  }
  let shortcut;
  try {
    shortcut = shortcutFromKeyboardEvent(event, { logoKeyHeld });
  } catch (reason) {
    setShortcutStatus(reason.message, true);
    return;
  }
  if (shortcut === '') {
    setShortcutStatus('继续按一个字母、数字或功能键');
    return;
  }
  stopRecording();
  els.settingBossShortcut.value = displayShortcut(shortcut);
  await saveBossShortcutFromInput();
  refreshBossKeyHint();
}

export function useBossShortcutPreset(shortcut) {
  els.settingBossShortcut.value = displayShortcut(shortcut);
  saveBossShortcutFromInput();
}

export async function hideToBackground() {
  state.settingsOpen = false;
  state.aiPanelOpen = false;
  if (state.settings.autoScroll) stopAutoScroll('已暂停');
  await saveWindowStateNow();
  if (!hasHost()) {
    state.ghost = true;
    render();
    setShortcutStatus(NO_HOST_HIDING_STATUS, true);
    return;
  }
  state.windowHidden = true;
  state.ghost = false;
  render();
  try {
    await hostInvoke('hide_to_background');
  } catch {
    // the page stays as it set itself; the tray and the boss key still bring the window back
  }
}

export async function restoreFromBackground() {
  state.windowHidden = false;
  state.ghost = false;
  render();
  if (hasHost()) {
    try {
      await hostInvoke('show_reader');
    } catch {
      return;
    }
  }
  els.reader.focus();
}

// The page's own state decides: with the host the button can only be pressed while shown.
export function toggleBossMode() {
  return state.windowHidden || state.ghost ? restoreFromBackground() : hideToBackground();
}

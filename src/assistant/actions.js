// What the user does with the assistant: opening its panel, changing its settings and key,
// and asking for an answer about the stretch just read.

import { state, saveState, normalizeAiSettings, hasImportedBook } from '../state.js';
import { els } from '../elements.js';
import { errorText } from '../host-bridge.js';
import { render } from '../render.js';
import { bookText } from '../book/text.js';
import { currentAiApiKey, renderAiResult, renderAiStatus, syncAiApiKeyInputs, updateAiControls } from './panel.js';
import { aiGenerateRefusal, chosenLocalModel, defaultAiStatus } from './config.js';
import { aiPrompt } from './request.js';
import { parseAiResult } from './reply.js';
import { requestAiUnderstanding } from './service.js';

export function setAiStatus(message, error = false) {
  state.aiStatus = message;
  state.aiStatusError = error;
  renderAiStatus();
}

export function setAiLoading(busy, message = '') {
  state.aiLoading = busy;
  if (message) setAiStatus(message);
  updateAiControls();
  if (busy) els.aiGenerate?.scrollIntoView({ block: 'nearest' });
}

export function toggleAiPanel() {
  state.aiPanelOpen = !state.aiPanelOpen;
  if (state.aiPanelOpen) {
    state.settingsOpen = false;
    if (!state.aiStatus) setAiStatus(defaultAiStatus(state.settings, currentAiApiKey()));
  }
  render();
}

export function closeAiPanel() {
  state.aiPanelOpen = false;
  render();
  els.reader.focus();
}

// A changed setting clears the status, so the line falls back to the default status.
function settingChanged() {
  normalizeAiSettings(state.settings);
  setAiStatus('');
  updateAiControls();
  saveState();
}

function typedSetting(field, key) {
  state.settings[key] = field.value.trim();
  settingChanged();
}

export function bindAiSetting(field, key) {
  field?.addEventListener('input', () => typedSetting(field, key));
}

// Each keystroke of a custom local model name is a setting, but the list may follow a preset
// only once the name is committed (a change, or leaving the field): switching while typing
// would disable the field under the cursor and lose the keys after a preset's name.
export function bindAiCustomLocalModel(field) {
  if (!field) return;
  field.addEventListener('input', () => {
    state.aiLocalModelTyping = true;
    typedSetting(field, 'aiLocalModel');
  });
  const commit = () => {
    if (!state.aiLocalModelTyping) return;
    state.aiLocalModelTyping = false;
    updateAiControls();
  };
  field.addEventListener('change', commit);
  field.addEventListener('blur', commit);
}

export function setAiMode(mode) {
  state.settings.aiMode = mode;
  settingChanged();
}

export function chooseAiLocalModel(choice) {
  state.settings.aiLocalModel = chosenLocalModel(choice, state.settings.aiLocalModel);
  settingChanged();
}

// The key is mirrored and shown, never saved.
export function bindAiApiKeyInput(field) {
  field?.addEventListener('input', () => {
    syncAiApiKeyInputs(field);
    setAiStatus('');
    updateAiControls();
  });
}

function currentBook() {
  const { bookName, pages, pageIndex, chapters } = state;
  return { bookName, normalizedText: bookText(), pages, pageIndex, chapters };
}

export async function handleAiGenerate() {
  if (state.aiLoading) return;
  const apiKey = currentAiApiKey();
  const refusal = aiGenerateRefusal(state.settings, apiKey, hasImportedBook());
  if (refusal) {
    setAiStatus(refusal, true);
    updateAiControls();
    els.aiStatus?.scrollIntoView({ block: 'nearest' });
    return;
  }
  setAiLoading(true, '生成中，正在读取当前页附近内容...');
  try {
    const generated = await requestAiUnderstanding(aiPrompt(currentBook()), { ...state.settings }, apiKey);
    state.aiResult = parseAiResult(generated);
    renderAiResult();
    setAiStatus('生成完成。');
  } catch (error) {
    setAiStatus(`生成失败：${errorText(error)}`, true);
  } finally {
    setAiLoading(false);
  }
}

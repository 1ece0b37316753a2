// The assistant's controls in both panels, its status line and its four cards, drawn from
// the state. The key is read from its two fields here and lives nowhere else.

import { state } from '../state.js';
import { els } from '../elements.js';
import { AI_CARD_DEFAULTS, aiConfigMessage, aiModeText, currentKeyOf, defaultAiStatus, localModelChoice, CUSTOM_LOCAL_MODEL } from './config.js';

const CARD_FIELDS = [
  ['aiSummary', 'summary'],
  ['aiCharacters', 'characters'],
  ['aiRecap', 'recap'],
  ['aiHints', 'hints'],
];

// Each setting has one field in the settings panel and one in the assistant panel.
const MIRRORED_FIELDS = [
  ['aiLocalEndpoint', 'settingAiLocalEndpoint', 'aiLocalEndpoint'],
  ['aiLocalModel', 'settingAiLocalModel', 'aiLocalModelCustom'],
  ['aiOnlineEndpoint', 'settingAiOnlineEndpoint', 'aiOnlineEndpoint'],
  ['aiOnlineModel', 'settingAiOnlineModel', 'aiOnlineModel'],
];

const keyFields = () => [els.settingAiOnlineKey, els.aiOnlineKey];

export function currentAiApiKey() {
  return currentKeyOf(els.aiOnlineKey?.value ?? '', els.settingAiOnlineKey?.value ?? '');
}

// A field being typed in keeps exactly what the user typed. A field that already shows the
// value is not written: every redraw comes through here.
export function syncControlValue(field, value) {
  if (!field || field === document.activeElement || field.value === value) return;
  field.value = value;
}

// Writing a list's value picks its option anew, so it is written only when it changes.
function syncChoice(choice, value) {
  if (choice && choice.value !== value) choice.value = value;
}

export function syncAiApiKeyInputs(typedField = null) {
  const value = typedField ? typedField.value : currentAiApiKey();
  for (const field of keyFields()) {
    if (field !== typedField) syncControlValue(field, value);
  }
}

export function renderAiStatus() {
  if (!els.aiStatus) return;
  els.aiStatus.textContent = state.aiStatus || defaultAiStatus(state.settings, currentAiApiKey());
  els.aiStatus.classList.toggle('error', state.aiStatusError);
}

function renderLocalModelChoice() {
  const choice = localModelChoice(state.settings.aiLocalModel, state.aiLocalModelTyping);
  syncChoice(els.aiLocalModelSelect, choice);
  if (els.aiLocalModelCustom) els.aiLocalModelCustom.disabled = choice !== CUSTOM_LOCAL_MODEL;
}

function renderGenerateButton() {
  const button = els.aiGenerate;
  if (!button) return;
  button.disabled = state.settings.aiMode === 'off' || state.aiLoading;
  button.textContent = state.aiLoading ? '生成中...' : '生成当前阅读理解';
  button.classList.toggle('loading', state.aiLoading);
  button.setAttribute('aria-busy', String(state.aiLoading));
}

export function updateAiControls() {
  const { settings } = state;
  for (const choice of [els.settingAiMode, els.aiMode]) syncChoice(choice, settings.aiMode);
  for (const [key, ...fields] of MIRRORED_FIELDS) {
    for (const field of fields) syncControlValue(els[field], settings[key]);
  }
  syncAiApiKeyInputs();
  renderLocalModelChoice();
  for (const block of document.querySelectorAll('[data-ai-provider]')) block.hidden = block.dataset.aiProvider !== settings.aiMode;
  if (els.aiModeLabel) els.aiModeLabel.textContent = aiModeText(settings);
  if (els.aiConfigStatus) els.aiConfigStatus.textContent = aiConfigMessage(settings, currentAiApiKey());
  renderGenerateButton();
  renderAiStatus();
}

export function renderAiResult() {
  for (const [field, answer] of CARD_FIELDS) {
    if (els[field]) els[field].textContent = state.aiResult?.[answer] || AI_CARD_DEFAULTS[answer];
  }
}

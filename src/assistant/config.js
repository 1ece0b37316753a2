// The assistant's configuration as the user meets it: the mode label, the configuration
// line, the default status, the local model choice and the checks before generating. Pure:
// the settings and the current key come in as arguments.

const AI_LOCAL_MODEL_OPTIONS = ['qwen2.5:7b', 'qwen2.5:14b', 'llama3.1:8b', 'deepseek-r1:7b'];

export const CUSTOM_LOCAL_MODEL = 'custom';
export const AI_OFF_STATUS = '先在这里选择本地 Ollama 或在线 API。';

export const AI_CARD_DEFAULTS = Object.freeze({
  summary: '汇总当前章节或已读上下文的关键剧情。',
  characters: '整理已出现人物、身份、立场和关系变化。',
  recap: '帮你快速想起上次读到这里前发生了什么。',
  hints: '只基于已读内容提示可能重要的信息，避免剧透后文。',
});

// The assistant panel's field wins while it holds anything; both fields mirror each other.
export function currentKeyOf(panelValue, settingsValue) {
  return (panelValue !== '' ? panelValue : settingsValue).trim();
}

export function aiModeText({ aiMode, aiLocalModel, aiOnlineModel }) {
  if (aiMode === 'local') return `本地 Ollama · ${aiLocalModel || '未选择模型'}`;
  if (aiMode === 'online') return `在线 API · ${aiOnlineModel || '未配置模型'}`;
  return '未启用';
}

function missingOnlineItems({ aiOnlineEndpoint, aiOnlineModel }, apiKey) {
  return [
    [aiOnlineEndpoint, 'API 地址'],
    [aiOnlineModel, '模型'],
    [apiKey, 'API Key'],
  ]
    .filter(([value]) => value === '')
    .map(([, item]) => item);
}

const localConfigured = ({ aiLocalEndpoint, aiLocalModel }) => aiLocalEndpoint !== '' && aiLocalModel !== '';

export function aiConfigMessage(settings, apiKey) {
  if (settings.aiMode === 'local') {
    return localConfigured(settings)
      ? '本地模式已配置：生成时会使用 Ollama 地址和所选模型。'
      : '本地模式：请选择模型，并确认 Ollama 地址。';
  }
  if (settings.aiMode === 'online') {
    const missing = missingOnlineItems(settings, apiKey);
    return missing.length
      ? `在线模式：还需要填写 ${missing.join('、')}。`
      : '在线模式已配置：API Key 只在本次运行中使用，不写入本地文件。';
  }
  return 'AI 未启用；阅读功能不受影响。';
}

export function defaultAiStatus(settings, apiKey) {
  return settings.aiMode === 'off' ? AI_OFF_STATUS : aiConfigMessage(settings, apiKey);
}

// A custom name still being typed keeps the list on "custom" even where it spells a preset
// so far: "qwen2.5:7b" is on the way to "qwen2.5:7b-instruct".
export function localModelChoice(model, typingCustomName = false) {
  if (typingCustomName) return CUSTOM_LOCAL_MODEL;
  return AI_LOCAL_MODEL_OPTIONS.includes(model) ? model : CUSTOM_LOCAL_MODEL;
}

// Switching to a custom name starts from an empty field, unless a custom name is set.
export function chosenLocalModel(choice, currentModel) {
  if (choice !== CUSTOM_LOCAL_MODEL) return choice;
  return AI_LOCAL_MODEL_OPTIONS.includes(currentModel) ? '' : currentModel;
}

// The first reason not to send anything, or null when a request may start.
export function aiGenerateRefusal(settings, apiKey, bookOpen) {
  if (settings.aiMode === 'off') return AI_OFF_STATUS;
  if (!bookOpen) return '导入 TXT 后才能生成阅读理解。';
  if (settings.aiMode === 'local' && !localConfigured(settings)) return '本地模式还需要选择模型，并确认 Ollama 地址。';
  if (settings.aiMode === 'online' && missingOnlineItems(settings, apiKey).length) {
    return '在线模式还需要填写 API 地址、模型和 API Key。';
  }
  return null;
}

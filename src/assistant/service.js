// One assistant request from instruction text to generated text, for either service. The
// settings and the key are taken as they were when the request was built.

import { localAiBody, localGenerateEndpoint, normalizeOnlineEndpoint, onlineAiBody, ONLINE_SCHEME_MESSAGE } from './request.js';
import { aiResponseText } from './reply.js';
import { fetchJsonWithTimeout } from './transport.js';

const JSON_CONTENT = { 'Content-Type': 'application/json' };

async function generatedText(url, request, emptyMessage) {
  const text = aiResponseText(await fetchJsonWithTimeout(url, { method: 'POST', ...request })).trim();
  if (text === '') throw new Error(emptyMessage);
  return text;
}

export async function requestLocalAi(prompt, { aiLocalEndpoint, aiLocalModel }) {
  const url = localGenerateEndpoint(aiLocalEndpoint);
  return generatedText(
    url,
    { headers: JSON_CONTENT, apiKey: '', body: localAiBody(aiLocalModel, prompt) },
    'Ollama 有返回，但没有找到生成文本。',
  );
}

export async function requestOnlineAi(prompt, { aiOnlineEndpoint, aiOnlineModel }, apiKey) {
  const url = normalizeOnlineEndpoint(aiOnlineEndpoint);
  // an address of slashes alone completes to nothing, and must not be posted to the page's own origin
  if (url === '') throw new Error(ONLINE_SCHEME_MESSAGE);
  return generatedText(
    url,
    { headers: { ...JSON_CONTENT, Authorization: `Bearer ${apiKey}` }, apiKey, body: onlineAiBody(aiOnlineModel, prompt) },
    '在线接口有返回，但没有找到生成文本。请确认它兼容 OpenAI chat/completions 格式。',
  );
}

export async function requestAiUnderstanding(prompt, settings, apiKey) {
  return settings.aiMode === 'local' ? requestLocalAi(prompt, settings) : requestOnlineAi(prompt, settings, apiKey);
}

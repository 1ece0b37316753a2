// How an assistant request leaves the page: inside the desktop window through the host's
// relay, which sets the headers and the 90-second limit itself; in a plain browser by fetch
// under an abort of the page's own.

import { hasHost, hostInvoke } from './host-bridge.js';
import { replyValue } from './ai-reply.js';

// Tests shorten the limit here; nothing in the page changes it.
export const aiFetchLimit = { timeoutMs: 90_000 };

const ERROR_DETAIL_UNITS = 220;
export const AI_TIMEOUT_MESSAGE = '生成超时：模型或接口超过 90 秒没有返回。';
export const AI_CONNECTION_MESSAGE =
  '连接失败：请检查 API 地址、本地 Ollama 是否启动，或在线接口是否允许桌面应用访问。';

async function postThroughHost(url, { apiKey, body }) {
  const text = await hostInvoke('ai_http_post', { request: { url, apiKey: apiKey ?? '', body: body ?? '{}' } });
  return typeof text === 'string' ? replyValue(text) : text;
}

// A reply that is no JSON comes back from replyValue as the very same text.
function httpFailure(status, text, value) {
  const detail = value === text ? text : JSON.stringify(value);
  return new Error(`请求失败 ${status}：${detail.slice(0, ERROR_DETAIL_UNITS)}`);
}

async function postByFetch(url, { method, headers, body }) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), aiFetchLimit.timeoutMs);
  try {
    const response = await fetch(url, { method, headers, body, signal: controller.signal });
    const text = await response.text();
    const value = replyValue(text);
    if (!response.ok) throw httpFailure(response.status, text, value);
    return value;
  } catch (error) {
    if (controller.signal.aborted) throw new Error(AI_TIMEOUT_MESSAGE);
    // fetch rejects with a TypeError exactly when the request could not be made or answered
    if (error instanceof TypeError) throw new Error(AI_CONNECTION_MESSAGE);
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

// The reply parsed as JSON when it parses, else its text. The relay's rejection is its
// error text, passed on unchanged.
export function fetchJsonWithTimeout(url, request) {
  return hasHost() ? postThroughHost(url, request) : postByFetch(url, request);
}

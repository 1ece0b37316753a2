// How an assistant request leaves the page: inside the desktop window through the host's
// relay, which sets the headers and the 90-second limit itself; in a plain browser by fetch
// under an abort of the page's own.

import { hasHost, hostInvoke } from '../host-bridge.js';
import { replyValue } from './reply.js';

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

// Only the exchange itself is the network's: a header the browser refuses (a key holding a
// character outside Latin-1) is refused while the headers are built, and passes on as it is.
async function exchange(url, { method, headers, body }, signal) {
  const requestHeaders = new Headers(headers);
  try {
    const response = await fetch(url, { method, headers: requestHeaders, body, signal });
    return { response, text: await response.text() };
  } catch (error) {
    if (signal.aborted) throw new Error(AI_TIMEOUT_MESSAGE);
    // with its headers made, fetch rejects with a TypeError exactly when the request could not
    // be made or answered
    if (error instanceof TypeError) throw new Error(AI_CONNECTION_MESSAGE);
    throw error;
  }
}

async function postByFetch(url, request) {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), aiFetchLimit.timeoutMs);
  try {
    const { response, text } = await exchange(url, request, controller.signal);
    const value = replyValue(text);
    if (!response.ok) throw httpFailure(response.status, text, value);
    return value;
  } finally {
    clearTimeout(timer);
  }
}

// The reply parsed as JSON when it parses, else its text. The relay's rejection is its
// error text, passed on unchanged.
export function fetchJsonWithTimeout(url, request) {
  return hasHost() ? postThroughHost(url, request) : postByFetch(url, request);
}

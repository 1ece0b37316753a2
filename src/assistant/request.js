// What the assistant sends: the stretch just read, the instruction around it, and the two
// request formats with their addresses. Pure: the book, pages and settings come in as
// arguments. Lengths and offsets are UTF-16 code units of the normalised text.

import { chapterForOffset, visibleStartOffset } from '../book/text-pipeline.js';

export const AI_CONTEXT_LOOK_BACK = 5200;
export const AI_CONTEXT_MAX = 7600;
const AI_TEMPERATURE = 0.2;

const NO_PAGE = Object.freeze({ text: '', offset: 0 });
const HTTP_SCHEME = /^https?:\/\//i;
const TRAILING_SLASHES = /\/+$/;
const CHAT_COMPLETIONS = '/chat/completions';

export const ONLINE_SCHEME_MESSAGE = 'API 地址需要以 http:// 或 https:// 开头。';
export const LOCAL_SCHEME_MESSAGE = 'Ollama 地址需要以 http:// 或 https:// 开头。';

const INSTRUCTION_LINES = [
  '你是小说阅读辅助助手。请帮助用户接续阅读记忆。',
  '要求：只基于我提供的已读上下文，不要推测未读剧情，不要剧透后文。',
  '请只返回 JSON，不要 Markdown，不要代码块。JSON 字段必须是：summary、characters、recap、hints。',
  '每个字段用中文，控制在 2-4 条短句，可以用换行分隔。',
  '',
];

const ONLINE_SYSTEM_MESSAGE = '你是谨慎的小说阅读辅助助手，只基于用户已读内容做摘要和回顾。';

const isHighSurrogate = (code) => code >= 0xd800 && code <= 0xdbff;
const isLowSurrogate = (code) => code >= 0xdc00 && code <= 0xdfff;

// A cut between the two halves of a character would send a lone surrogate, which the JSON
// body can only carry as an escape that services refuse or turn into U+FFFD; the half is
// left out instead.
function withoutSplitCharacters(text, start, end) {
  let from = start;
  let to = end;
  if (from > 0 && isLowSurrogate(text.charCodeAt(from)) && isHighSurrogate(text.charCodeAt(from - 1))) from++;
  if (to < text.length && isHighSurrogate(text.charCodeAt(to - 1)) && isLowSurrogate(text.charCodeAt(to))) to--;
  return text.slice(from, Math.max(from, to));
}

// Runs to the end of the current page (the next page's start) and reaches back up to the
// look-back before it; of a longer stretch only its end is kept.
export function aiContextStretch(normalizedText, pages, pageIndex) {
  const page = pages.at(pageIndex) ?? NO_PAGE;
  const next = pages.at(pageIndex + 1);
  const end = next ? next.offset : normalizedText.length;
  const start = Math.max(page.offset - AI_CONTEXT_LOOK_BACK, end - AI_CONTEXT_MAX, 0);
  return withoutSplitCharacters(normalizedText, start, end);
}

export function aiReadingContext({ bookName, normalizedText, pages, pageIndex, chapters }) {
  const page = pages.at(pageIndex) ?? NO_PAGE;
  // the chapter of the page's first visible character, as the chapter line shows it
  const chapterTitle = chapterForOffset(chapters, visibleStartOffset(normalizedText, page.offset)).title || '正文';
  return [
    `书名：${bookName}`,
    `当前位置：第 ${pageIndex + 1} / ${pages.length} 页`,
    `当前章节：${chapterTitle}`,
    '',
    '已读上下文如下，只能基于这些内容回答，不要剧透后文：',
    aiContextStretch(normalizedText, pages, pageIndex),
  ].join('\n');
}

export function aiPrompt(book) {
  return [...INSTRUCTION_LINES, aiReadingContext(book)].join('\n');
}

// The base address as typed, without the slashes at its end, so "{base}/api/generate"
// never holds a doubled slash.
export function localGenerateEndpoint(baseAddress) {
  const base = String(baseAddress ?? '').replace(TRAILING_SLASHES, '');
  if (!HTTP_SCHEME.test(base)) throw new Error(LOCAL_SCHEME_MESSAGE);
  return `${base}/api/generate`;
}

// Either the full chat-completions address or a base address it is completed from.
export function normalizeOnlineEndpoint(address) {
  const trimmed = String(address ?? '').trim().replace(TRAILING_SLASHES, '');
  if (trimmed === '') return '';
  if (!HTTP_SCHEME.test(trimmed)) throw new Error(ONLINE_SCHEME_MESSAGE);
  return trimmed.toLowerCase().endsWith(CHAT_COMPLETIONS) ? trimmed : `${trimmed}${CHAT_COMPLETIONS}`;
}

// Member order is part of the format: the bodies are written compactly in this order.
export function localAiBody(model, prompt) {
  return JSON.stringify({ model, prompt, stream: false, options: { temperature: AI_TEMPERATURE } });
}

export function onlineAiBody(model, prompt) {
  return JSON.stringify({
    model,
    messages: [
      { role: 'system', content: ONLINE_SYSTEM_MESSAGE },
      { role: 'user', content: prompt },
    ],
    temperature: AI_TEMPERATURE,
    stream: false,
  });
}

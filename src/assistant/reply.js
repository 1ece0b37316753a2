// What comes back: the reply of either service, the generated text inside it, and the four
// answers read from that text. Pure.

const FENCED_BLOCK = /```(?:json)?\s*([\s\S]*?)```/i;

const ANSWER_KEYS = [
  ['summary', 'summary', '章节摘要'],
  ['characters', 'characters', '人物关系'],
  ['recap', 'recap', '断点回顾'],
  ['hints', 'hints', '伏笔提示'],
];

const EMPTY_SUMMARY = '生成完成，但返回内容为空。';
const UNSTRUCTURED_FALLBACKS = {
  characters: '模型没有按结构返回人物关系。',
  recap: '模型没有按结构返回断点回顾。',
  hints: '模型没有按结构返回伏笔提示。',
};

// A reply is its JSON value when it parses, else the text as it came.
export function replyValue(text) {
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

const nonEmptyText = (value) => (typeof value === 'string' && value !== '' ? value : undefined);

// The local service's generate reply, a chat reply, chat completions and the other common
// shapes, in that order; a value that is no text, or empty, passes on to the next shape.
export function aiResponseText(reply) {
  const firstChoice = Array.isArray(reply?.choices) ? reply.choices[0] : undefined;
  return (
    nonEmptyText(reply) ??
    nonEmptyText(reply?.response) ??
    nonEmptyText(reply?.message?.content) ??
    nonEmptyText(firstChoice?.message?.content) ??
    nonEmptyText(firstChoice?.text) ??
    nonEmptyText(reply?.output_text) ??
    ''
  );
}

// Models wrap their JSON in a fence or in a sentence despite the instruction.
export function extractJsonText(text) {
  const trimmed = String(text ?? '').trim();
  const fenced = FENCED_BLOCK.exec(trimmed);
  const candidate = fenced ? fenced[1].trim() : trimmed;
  const open = candidate.indexOf('{');
  const close = candidate.lastIndexOf('}');
  return open !== -1 && close > open ? candidate.slice(open, close + 1) : candidate;
}

function isRecord(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function isEmptyAnswer(value) {
  return !value || (Array.isArray(value) && value.length === 0);
}

// A nested object would read "[object Object]" as text, so it is shown as its JSON.
function answerText(value) {
  if (Array.isArray(value)) return value.map(answerText).join(',');
  if (isRecord(value)) return JSON.stringify(value);
  return String(value);
}

function answerFrom(record, [firstKey, secondKey]) {
  const value = [record[firstKey], record[secondKey]].find((candidate) => !isEmptyAnswer(candidate));
  return value === undefined ? '' : answerText(value).trim();
}

function parsedRecord(text) {
  try {
    const value = JSON.parse(extractJsonText(text));
    return isRecord(value) ? value : null;
  } catch {
    return null;
  }
}

// Text without a JSON object is still an answer: the summary shows it whole.
export function parseAiResult(generated) {
  const text = String(generated ?? '').trim();
  const record = parsedRecord(text);
  if (!record) return { summary: text || EMPTY_SUMMARY, ...UNSTRUCTURED_FALLBACKS };
  return Object.fromEntries(ANSWER_KEYS.map(([answer, ...keys]) => [answer, answerFrom(record, keys)]));
}

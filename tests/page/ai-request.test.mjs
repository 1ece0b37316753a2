import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  aiContextStretch,
  aiPrompt,
  aiReadingContext,
  localAiBody,
  localGenerateEndpoint,
  normalizeOnlineEndpoint,
  onlineAiBody,
} from '../../src/assistant/request.js';
import { normalizedReaderText, paginate, parseChapters } from '../../src/book/text-pipeline.js';
import { defaultSettings } from '../../src/state.js';

// A text whose every code unit tells its position, cut into equal pages.
function evenBook(length, pageLength) {
  const text = Array.from({ length }, (_, i) => String.fromCharCode(0x4e00 + (i % 5000))).join('');
  const pages = Array.from({ length: Math.ceil(length / pageLength) }, (_, i) => ({
    text: text.slice(i * pageLength, (i + 1) * pageLength),
    offset: i * pageLength,
  }));
  return { text, pages };
}

describe('aiContextStretch', () => {
  const cases = [
    // name, book length, page length, page index, expected start, expected end
    ['reaches back 5200 and keeps the last 7600 units', 60000, 3000, 10, 25400, 33000],
    ['on a page below 5200 starts at the beginning', 60000, 3000, 1, 0, 6000],
    ['on the first page runs to the second page', 60000, 3000, 0, 0, 3000],
    ['on the last page ends at the end of the text', 31000, 3000, 10, 24800, 31000],
    ['a one-page book is sent whole', 900, 3000, 0, 0, 900],
    ['a book shorter than 5200 is sent whole from its last page', 4000, 1000, 3, 0, 4000],
    ['a short page deep in the book keeps its whole look-back', 60000, 1000, 30, 24800, 31000],
  ];
  for (const [name, length, pageLength, index, start, end] of cases) {
    test(name, () => {
      const { text, pages } = evenBook(length, pageLength);
      const stretch = aiContextStretch(text, pages, index);
      assert.equal(stretch.length, end - start);
      assert.equal(stretch, text.slice(start, end));
    });
  }

  test('without pages the stretch is the end of the text', () => {
    const { text } = evenBook(9000, 3000);
    assert.equal(aiContextStretch(text, [], 0), text.slice(1400));
  });

  test('a cut between the halves of a character leaves the half out', () => {
    const astral = '𠀀'; // two code units
    // the start 7600 units before the end falls on the low half of a pair
    const head = `${'甲'.repeat(99)}${astral}${'乙'.repeat(7599)}`;
    const startPages = [{ text: head, offset: 0 }, { text: 'x', offset: head.length }];
    const fromStart = aiContextStretch(`${head}x`, startPages, 0);
    assert.equal(fromStart, '乙'.repeat(7599));
    // the next page starts on the low half of a pair
    const body = `${'丙'.repeat(10)}${astral}${'丁'.repeat(5)}`;
    const splitPages = [{ text: '', offset: 0 }, { text: '', offset: 11 }];
    assert.equal(aiContextStretch(body, splitPages, 0), '丙'.repeat(10));
    // whole pairs at both ends stay
    const whole = `${astral}${'戊'.repeat(4)}${astral}`;
    assert.equal(aiContextStretch(whole, [{ text: whole, offset: 0 }], 0), whole);
  });

  test('with CR LF line ends the stretch holds no carriage return and ends where the next page starts', () => {
    const paragraph = '他推开院门，看见那棵老槐树还在，风从山口吹过来，叶子沙沙作响。'.repeat(12);
    const raw = Array.from({ length: 40 }, (_, i) => `第${i + 1}章 归来\r\n\r\n${paragraph}`).join('\r\n\r\n');
    const normalized = normalizedReaderText(raw);
    const pages = paginate(normalized, defaultSettings);
    const index = 8;
    const stretch = aiContextStretch(normalized, pages, index);
    assert.ok(!stretch.includes('\r'));
    assert.ok(normalized.slice(0, pages.offsetAt(index + 1)).endsWith(stretch));
    assert.ok(stretch.includes(pages.at(index).text));
  });
});

test('the chapter line names the chapter of the page\'s first visible character', () => {
  const text = '第1章 开端\n\n甲乙丙。\n\n第2章 转折\n\n丁戊己。';
  const chapters = parseChapters(text);
  const line = (offset) => aiReadingContext({ bookName: '书', normalizedText: text, pages: [{ offset: 0 }, { offset }], pageIndex: 1, chapters })
    .split('\n')[2];
  // a page break on the blank line before a heading opens the heading's chapter
  assert.equal(line(12), '当前章节：第2章 转折');
  assert.equal(line(11), '当前章节：第1章 开端');
});

test('aiReadingContext and aiPrompt write the instruction line for line', () => {
  const text = '第1章 开端\n\n甲乙丙。\n\n第2章 转折\n\n丁戊己。';
  const book = {
    bookName: '山门记',
    normalizedText: text,
    pages: [
      { text: '第1章 开端\n\n甲乙丙。', offset: 0 },
      { text: '第2章 转折\n\n丁戊己。', offset: 14 },
    ],
    pageIndex: 1,
    chapters: parseChapters(text),
  };
  const context = [
    '书名：山门记',
    '当前位置：第 2 / 2 页',
    '当前章节：第2章 转折',
    '',
    '已读上下文如下，只能基于这些内容回答，不要剧透后文：',
    text,
  ].join('\n');
  assert.equal(aiReadingContext(book), context);
  assert.equal(
    aiPrompt(book),
    [
      '你是小说阅读辅助助手。请帮助用户接续阅读记忆。',
      '要求：只基于我提供的已读上下文，不要推测未读剧情，不要剧透后文。',
      '请只返回 JSON，不要 Markdown，不要代码块。JSON 字段必须是：summary、characters、recap、hints。',
      '每个字段用中文，控制在 2-4 条短句，可以用换行分隔。',
      '',
      context,
    ].join('\n'),
  );
});

test('a chapter without a title is named 正文', () => {
  const book = { bookName: 'b', normalizedText: 'abc', pages: [{ text: 'abc', offset: 0 }], pageIndex: 0, chapters: [{ title: '', offset: 0 }] };
  assert.match(aiReadingContext(book), /^当前章节：正文$/m);
});

test('the two bodies are compact JSON with their members in order', () => {
  assert.equal(
    localAiBody('qwen2.5:7b', '读"这段"\n'),
    '{"model":"qwen2.5:7b","prompt":"读\\"这段\\"\\n","stream":false,"options":{"temperature":0.2}}',
  );
  assert.equal(
    onlineAiBody('deepseek-chat', '读'),
    '{"model":"deepseek-chat","messages":[' +
      '{"role":"system","content":"你是谨慎的小说阅读辅助助手，只基于用户已读内容做摘要和回顾。"},' +
      '{"role":"user","content":"读"}],"temperature":0.2,"stream":false}',
  );
});

describe('addresses', () => {
  const localCases = [
    ['http://127.0.0.1:11434', 'http://127.0.0.1:11434/api/generate'],
    ['http://127.0.0.1:11434/', 'http://127.0.0.1:11434/api/generate'],
    ['HTTP://host:1///', 'HTTP://host:1/api/generate'],
    ['https://models.example/ollama', 'https://models.example/ollama/api/generate'],
  ];
  for (const [base, expected] of localCases) {
    test(`the local base ${base} posts to ${expected}`, () => assert.equal(localGenerateEndpoint(base), expected));
  }
  for (const base of ['127.0.0.1:11434', 'ftp://host', '', '/']) {
    test(`the local base ${JSON.stringify(base)} is refused`, () =>
      assert.throws(() => localGenerateEndpoint(base), { message: 'Ollama 地址需要以 http:// 或 https:// 开头。' }));
  }

  const onlineCases = [
    ['https://api.example.com/v1', 'https://api.example.com/v1/chat/completions'],
    ['https://api.example.com/v1/', 'https://api.example.com/v1/chat/completions'],
    ['  https://api.example.com/v1/chat/completions  ', 'https://api.example.com/v1/chat/completions'],
    ['https://api.example.com/v1/Chat/Completions/', 'https://api.example.com/v1/Chat/Completions'],
    ['HTTPS://API.EXAMPLE.COM', 'HTTPS://API.EXAMPLE.COM/chat/completions'],
    ['', ''],
    [undefined, ''],
    [' // ', ''],
  ];
  for (const [address, expected] of onlineCases) {
    test(`the online address ${JSON.stringify(address)} completes to ${JSON.stringify(expected)}`, () =>
      assert.equal(normalizeOnlineEndpoint(address), expected));
  }
  for (const address of ['api.example.com/v1', 'ws://api.example.com', 'http:/x']) {
    test(`the online address ${address} is refused`, () =>
      assert.throws(() => normalizeOnlineEndpoint(address), { message: 'API 地址需要以 http:// 或 https:// 开头。' }));
  }
});

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { aiResponseText, extractJsonText, parseAiResult, replyValue } from '../../src/assistant/reply.js';

test('a reply is its JSON value when it parses, else its text', () => {
  const cases = [
    ['{"response":"好"}', { response: '好' }],
    ['"好"', '好'],
    ['42', 42],
    ['null', null],
    ['好的，这是摘要', '好的，这是摘要'],
    ['{"response":', '{"response":'],
    ['', ''],
  ];
  for (const [text, value] of cases) assert.deepEqual(replyValue(text), value, text);
});

describe('aiResponseText', () => {
  const cases = [
    ['a plain text reply', '这是回答', '这是回答'],
    ['the local generate reply', { model: 'qwen2.5:7b', response: '本地回答', done: true }, '本地回答'],
    ['a chat reply', { message: { role: 'assistant', content: '对话回答' } }, '对话回答'],
    ['chat completions', { choices: [{ message: { content: '在线回答' } }, { message: { content: '第二个' } }] }, '在线回答'],
    ['a completions text', { choices: [{ text: '补全回答' }] }, '补全回答'],
    ['output_text', { output_text: '输出回答' }, '输出回答'],
    ['an empty response passes on to the choices', { response: '', choices: [{ message: { content: '在线' } }] }, '在线'],
    ['a null content passes on to the text', { choices: [{ message: { content: null }, text: '补全' }] }, '补全'],
    ['a response before the choices', { response: '本地', choices: [{ text: '补全' }] }, '本地'],
    ['a content that is no text passes on', { choices: [{ message: { content: [{ type: 'text' }] } }], output_text: 'o' }, 'o'],
    ['an empty choices list', { choices: [] }, ''],
    ['choices that are no list', { choices: { 0: { text: 'x' } } }, ''],
    ['an error reply', { error: { message: 'model not found' } }, ''],
    ['the empty text', '', ''],
    ['a number', 42, ''],
    ['null', null, ''],
    ['undefined', undefined, ''],
  ];
  for (const [name, reply, expected] of cases) {
    test(name, () => assert.equal(aiResponseText(reply), expected));
  }
});

describe('extractJsonText', () => {
  const cases = [
    ['plain JSON', '  {"summary":"a"}  ', '{"summary":"a"}'],
    ['a fenced block marked json', '```json\n{"summary":"a"}\n```', '{"summary":"a"}'],
    ['a fence marked JSON in capitals', '```JSON {"a":1}```', '{"a":1}'],
    ['an unmarked fence', '```\n{"a":1}\n```', '{"a":1}'],
    ['a sentence, then a fence', '好的，结果如下：\n```json\n{"a":1}\n```\n希望有帮助', '{"a":1}'],
    ['only the first fence counts', '```json\n{"a":1}\n```\n```json\n{"b":2}\n```', '{"a":1}'],
    ['JSON inside prose', '结果：{"a":{"b":1}} 完毕', '{"a":{"b":1}}'],
    ['prose without braces', '只是一段话', '只是一段话'],
    ['a closing brace before the opening one', '} 然后 {', '} 然后 {'],
    ['a fence holding prose', '```\n一段话\n```', '一段话'],
    ['nothing', undefined, ''],
  ];
  for (const [name, text, expected] of cases) {
    test(name, () => assert.equal(extractJsonText(text), expected));
  }
});

describe('parseAiResult', () => {
  const fallbacks = {
    characters: '模型没有按结构返回人物关系。',
    recap: '模型没有按结构返回断点回顾。',
    hints: '模型没有按结构返回伏笔提示。',
  };
  const cases = [
    [
      'the four English keys, trimmed',
      '{"summary":" 摘要 ","characters":"人物","recap":"回顾","hints":"伏笔"}',
      { summary: '摘要', characters: '人物', recap: '回顾', hints: '伏笔' },
    ],
    [
      'the four Chinese keys in a fence after a sentence',
      '以下是结果：\n```json\n{"章节摘要":"摘要","人物关系":"人物","断点回顾":"回顾","伏笔提示":"伏笔"}\n```',
      { summary: '摘要', characters: '人物', recap: '回顾', hints: '伏笔' },
    ],
    [
      'an empty, false, 0 or null first key gives way to the second',
      '{"summary":"","章节摘要":"甲","characters":false,"人物关系":"乙","recap":0,"断点回顾":"丙","hints":null,"伏笔提示":"丁"}',
      { summary: '甲', characters: '乙', recap: '丙', hints: '丁' },
    ],
    [
      'lists join by commas, numbers become text, an empty list gives way',
      '{"summary":["一","二"],"characters":[],"人物关系":"乙","recap":7,"hints":["a",["b","c"]]}',
      { summary: '一,二', characters: '乙', recap: '7', hints: 'a,b,c' },
    ],
    [
      'a nested object is shown as its JSON',
      '{"summary":"s","characters":{"张三":"主角"},"recap":"r","hints":"h"}',
      { summary: 's', characters: '{"张三":"主角"}', recap: 'r', hints: 'h' },
    ],
    ['JSON without any of the keys leaves every answer empty', '{"title":"x"}', { summary: '', characters: '', recap: '', hints: '' }],
    ['prose fills the summary whole', '  这一章讲了归来。\n人物不多。  ', { summary: '这一章讲了归来。\n人物不多。', ...fallbacks }],
    ['broken JSON counts as prose', '{"summary": "半截', { summary: '{"summary": "半截', ...fallbacks }],
    ['the JSON null counts as no JSON', 'null', { summary: 'null', ...fallbacks }],
    ['a bare JSON number is no record of answers', '42', { summary: '42', ...fallbacks }],
    ['a JSON list is no record of answers', '["a","b"]', { summary: '["a","b"]', ...fallbacks }],
    ['an empty text', '   ', { summary: '生成完成，但返回内容为空。', ...fallbacks }],
    ['no text at all', undefined, { summary: '生成完成，但返回内容为空。', ...fallbacks }],
  ];
  for (const [name, text, expected] of cases) {
    test(name, () => assert.deepEqual(parseAiResult(text), expected));
  }
});

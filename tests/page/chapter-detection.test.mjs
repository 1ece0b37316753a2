// Chapter detection walks the text once; it must find exactly the headings, titles and
// offsets of the regular expression that defines them, on ordinary and on hostile texts.

import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { parseChapters } from '../../src/book/text-pipeline.js';
import { seededRandom } from '../book-fixtures.mjs';

const HEADING =
  /(^|\n)\s*((第[零〇一二三四五六七八九十百千万两\d]+[章节回卷部集][^\n]{0,42})|(Chapter\s+\d+[^\n]{0,42}))(?=\n|$)/gi;

function chaptersByExpression(text) {
  const chapters = [];
  for (const match of text.matchAll(HEADING)) {
    if (chapters.length === 400) break;
    chapters.push({ title: match[2].trim(), offset: match.index + match[1].length });
  }
  return chapters.length ? chapters : [{ title: '正文', offset: 0 }];
}

// Pieces of headings, near misses and every kind of white space, the expression's and some
// that it does not count (U+180E, U+200B, U+0085).
const TOKENS = [
  '\n', '\n', '\n', '\n\n', ' ', ' ', '\u3000', '\t', '\v', '\f', '\r', '\u00a0', '\u1680', '\u2000', '\u200a',
  '\u2028', '\u2029', '\u202f', '\u205f', '\ufeff', '\u180e', '\u200b', '\u0085',
  '第', '第', '一', '十', '百', '两', '〇', '零', '万', '0', '7', '42', '章', '节', '回', '卷', '部', '集', '话', '第一章',
  '第12回', '第二十卷 风起', 'Chapter', 'chapter', 'CHAPTER', 'ChApTeR', 'Chapte', 'Ｃhapter', 'Chapter 3', 'Chapter\n\n9',
  'ſ', 'x', '中', '。', '𠀀', 'x'.repeat(20), 'x'.repeat(41), 'x'.repeat(42), 'y'.repeat(43),
  'Chapter7', '第章', '第一', `第一章${'x'.repeat(42)}`, `第9节${'x'.repeat(43)}`, `Chapter 12${'x'.repeat(42)}`, `chapter 7${'x'.repeat(43)}`,
];

function randomText(random, tokens) {
  let text = '';
  for (let i = 0; i < tokens; i++) text += TOKENS[random(TOKENS.length)];
  return text;
}

describe('chapter detection finds what the expression finds', () => {
  test('on random texts', () => {
    const random = seededRandom(1102);
    for (let i = 0; i < 6000; i++) {
      const text = randomText(random, 1 + random(60));
      assert.deepEqual(parseChapters(text), chaptersByExpression(text), JSON.stringify(text));
    }
  });

  test('with every kind of white space before a heading and after Chapter', () => {
    const spaces = TOKENS.filter((token) => token.length === 1 && /[^\p{L}\p{N}\p{P}]/u.test(token));
    assert.ok(spaces.length >= 20);
    for (const space of spaces) {
      for (const text of [`前言\n${space}第一章 起`, `前言\n${space}\n第一章 起`, `${space}Chapter${space}7\n`, `x\nChapter${space}7`]) {
        assert.deepEqual(parseChapters(text), chaptersByExpression(text), JSON.stringify(text));
      }
    }
  });

  test('on long random texts with more than 400 headings', () => {
    const random = seededRandom(400);
    for (let i = 0; i < 10; i++) {
      const text = randomText(random, 20_000);
      const expected = chaptersByExpression(text);
      assert.ok(expected.length > 1, 'the text must hold headings');
      assert.deepEqual(parseChapters(text), expected);
    }
    const many = Array.from({ length: 450 }, (_, i) => `\u3000第${i}章 归\n\n正文`).join('\n');
    assert.equal(parseChapters(many).length, 400);
    assert.deepEqual(parseChapters(many), chaptersByExpression(many));
  });

  const lines = (count, make) => Array.from({ length: count }, (_, i) => make(i)).join('\n');
  const hostile = [
    ['40,000 blank lines', '\n'.repeat(40_000)],
    ['40,000 lines of one space', ' \n'.repeat(40_000)],
    ['40,000 blank lines before a heading', `${'\n'.repeat(40_000)}第一章 终`],
    ['40,000 lines of one space before a heading', `前言${' \n'.repeat(40_000)}Chapter 1`],
    ['blank lines, spaces and ideographic spaces with a heading now and then', lines(40_000, (i) => (i % 997 === 0 ? '　第3章 归' : ['', ' ', '\u3000', '\t'][i % 4]))],
    ['Chapter, then 40,000 blank lines, then its number', `Chapter${'\n'.repeat(40_000)}1`],
    ['a heading start with a line of 40,000 further code units', `第一章${'x'.repeat(40_000)}\n第二章`],
    ['40,000 numerals without a unit', `\n第${'一'.repeat(40_000)}\n`],
  ];
  for (const [name, text] of hostile) {
    test(`on ${name}`, () => assert.deepEqual(parseChapters(text), chaptersByExpression(text)));
  }
});

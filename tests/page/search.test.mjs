import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { findMatches, isCaseless, lowerPreservingLength, preferredMatchIndex } from '../../src/text-search.js';

const offsetsOf = (text, query) => findMatches(lowerPreservingLength(text), lowerPreservingLength(query)).map((m) => m.offset);

describe('findMatches', () => {
  const cases = [
    ['aaaa', 'aa', [0, 2]],
    ['Chapter one, CHAPTER two, chapter three', 'chapter', [0, 13, 26]],
    ['他说你好，你好', '你好', [2, 5]],
    ['nothing here', 'absent', []],
  ];
  for (const [text, query, expected] of cases) {
    test(`${JSON.stringify(query)} in ${JSON.stringify(text)}`, () => assert.deepEqual(offsetsOf(text, query), expected));
  }
  test('a character whose lower case is longer keeps positions aligned', () => {
    const text = 'İstanbul and istanbul';
    assert.equal(lowerPreservingLength(text).length, text.length);
    assert.deepEqual(offsetsOf(text, 'istanbul'), [13]);
    assert.deepEqual(offsetsOf(text, 'STANBUL'), [1, 14]);
  });
});

test('the current match is the first at or after the preferred offset, else the first', () => {
  const matches = [{ offset: 5 }, { offset: 40 }, { offset: 90 }];
  const cases = [
    [0, 0],
    [5, 0],
    [6, 1],
    [90, 2],
    [91, 0],
  ];
  for (const [prefer, expected] of cases) assert.equal(preferredMatchIndex(matches, prefer), expected, String(prefer));
});

test('no character lower-cases into a caseless one, so caseless queries skip lower-casing the book', () => {
  const offenders = [];
  for (let code = 0; code <= 0x10ffff; code++) {
    if (code >= 0xd800 && code <= 0xdfff) continue;
    const character = String.fromCodePoint(code);
    const lower = lowerPreservingLength(character);
    if (lower !== character && isCaseless(lower)) offenders.push(code.toString(16));
  }
  assert.deepEqual(offenders, []);
  assert.ok(isCaseless('第一章 暗号，123'));
  assert.ok(!isCaseless('chapter'));
  assert.ok(!isCaseless('ß'));
});

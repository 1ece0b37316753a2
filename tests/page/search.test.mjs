import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  findMatches,
  findMatchesInPieces,
  isCaseless,
  lowerInPieces,
  lowerPreservingLength,
  narrowMatches,
  overlapsItself,
  preferredMatchIndex,
} from '../../src/book/text-search.js';
import { state } from '../../src/state.js';
import { rebuildSearchMatches } from '../../src/book/search-matches.js';
import { normalizedReaderText } from '../../src/book/text-pipeline.js';
import { seededRandom } from '../book-fixtures.mjs';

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

test('a query overlaps itself when a proper prefix is also its suffix', () => {
  const cases = [['a', false], ['aa', true], ['ab', false], ['aba', true], ['abab', true], ['abc', false], ['你好你', true], ['你好', false]];
  for (const [query, expected] of cases) assert.equal(overlapsItself(query), expected, query);
});

// Typing, deleting and re-cutting reuse and narrow earlier matches; every result must be
// the full scan's, whatever came before it.
test('matches kept and narrowed from earlier queries equal a fresh scan of the book', () => {
  const random = seededRandom(5);
  const alphabet = ['a', 'b', 'A', 'B', '字', '\n', '\r\n', ' ', 'İ'];
  const books = Array.from({ length: 12 }, () => Array.from({ length: 3000 }, () => alphabet[random(alphabet.length)]).join(''));
  books.push('aaaaaaaaab'.repeat(200), 'abababababc'.repeat(200));
  const queries = ['a', 'aa', 'aab', 'a', 'ab', 'aba', 'abab', 'ababc', ' b', 'B', 'ba', 'bA ', '字', '字a', '字ab', 'İ', 'İa', 'i', 'ia'];
  for (const [index, book] of books.entries()) {
    state.text = book;
    const normalized = normalizedReaderText(book);
    const order = [...queries, ...queries.slice().reverse(), ...Array.from({ length: 20 }, () => queries[random(queries.length)])];
    for (const query of order) {
      state.searchQuery = query;
      rebuildSearchMatches(0);
      const fresh = findMatches(lowerPreservingLength(normalized), lowerPreservingLength(query.trim()));
      assert.deepEqual(state.searchMatches, fresh, `book ${index}, query ${JSON.stringify(query)}`);
    }
  }
  // narrowing is only sound from a query that cannot overlap itself
  const text = 'aaab';
  assert.deepEqual(findMatches(text, 'aab'), [{ offset: 1 }]);
  assert.deepEqual(narrowMatches(text, findMatches(text, 'aa'), 'aab'), []);
});

const runToEnd = (steps) => {
  let step;
  do step = steps.next();
  while (!step.done);
  return step.value;
};

// Pieces of any length must give what one pass over the whole text gives, also where a piece
// boundary meets a final sigma, a dotted capital I or a match.
test('lower-casing and scanning in pieces equal one pass over the whole text', () => {
  const random = seededRandom(17);
  const alphabet = ['Σ', 'Α', 'σ', '\n', ' ', 'I', 'İ', '\u0307', 'ab', 'AB', '字', '.', "'", '𝐀'];
  for (let round = 0; round < 300; round++) {
    const text = Array.from({ length: random(200) }, () => alphabet[random(alphabet.length)]).join('');
    const pieceLength = 1 + random(30);
    assert.equal(runToEnd(lowerInPieces(text, pieceLength)), lowerPreservingLength(text), `round ${round}: ${JSON.stringify(text)}`);
    const lower = lowerPreservingLength(text);
    for (const query of ['a', 'ab', 'σ', 'σσ', 'b\nσ', 'ii']) {
      assert.deepEqual(runToEnd(findMatchesInPieces(lower, query, pieceLength)), findMatches(lower, query), `round ${round}, ${query}`);
    }
  }
  assert.equal(runToEnd(lowerInPieces('ΟΔΟΣ\nΣΑ', 3)), 'οδος\nσα');
  assert.equal(runToEnd(lowerInPieces('İ\nAΣ', 1)), lowerPreservingLength('İ\nAΣ'));
});

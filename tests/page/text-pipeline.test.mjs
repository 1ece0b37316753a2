import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import iconv from 'iconv-lite';
import {
  bookNameOf,
  chapterForOffset,
  fileKeyOf,
  normalizedReaderText,
  pageForOffset,
  pageLimit,
  paginate,
  parseChapters,
} from '../../src/book/text-pipeline.js';
import { decodeGb18030Plain, decodeText, scoreDecode } from '../../src/book/text-decoding.js';
import { Gb18030Reading } from '../../src/book/gb18030-reading.js';
import { readsAsUtf8, Utf8Damage } from '../../src/book/utf8-damage.js';
import { defaultSettings, sampleText } from '../../src/state.js';
import { NO_PAGES, PageList } from '../../src/book/page-list.js';
import { seededRandom, TRADITIONAL_PROSE, utf16, utf8 } from '../book-fixtures.mjs';

const layout = (overrides = {}) => ({ ...defaultSettings, ...overrides });

// A stretch of modern prose long enough that, read as GB18030, its UTF-8 bytes would score
// higher than the real text.
const SIMPLIFIED_PROSE =
  '他推开院门，看见那棵老槐树还在，风从山口吹过来，叶子沙沙作响，像是有人在低声说话。' +
  '母亲站在灶台边，回头看了他一眼，什么也没有说，只是把锅盖轻轻放下。';

describe('decodeText', () => {
  const novel = `第一章 归来\n\n${SIMPLIFIED_PROSE.repeat(3)}\n\n第二章 夜雨\n\n${SIMPLIFIED_PROSE}`;
  const cases = [
    ['an empty file', new Uint8Array(0), ''],
    ['UTF-8 without a byte-order mark', utf8(novel), novel],
    ['UTF-8 with a byte-order mark, which is dropped', new Uint8Array([0xef, 0xbb, 0xbf, ...utf8(novel)]), novel],
    ['GBK bytes of Chinese prose', iconv.encode(novel, 'gbk'), novel],
    ['GB18030 bytes with four-byte sequences', iconv.encode(`${novel}𠀀€`, 'gb18030'), `${novel}𠀀€`],
    ['Big5 bytes of traditional prose', iconv.encode(TRADITIONAL_PROSE, 'big5'), TRADITIONAL_PROSE],
    ['plain ASCII', utf8('Chapter 1\nHello.'), 'Chapter 1\nHello.'],
    ['UTF-16 LE with its mark, which is dropped', utf16(novel, 'le'), novel],
    ['UTF-16 BE with its mark, which is dropped', utf16(novel, 'be'), novel],
    ['UTF-16 LE of English with CR LF line ends', utf16('Chapter 1\r\nHello.\r\n', 'le'), 'Chapter 1\r\nHello.\r\n'],
  ];
  for (const [name, bytes, expected] of cases) {
    test(name, () => assert.equal(decodeText(bytes), expected));
  }

  test('valid UTF-8 wins although its GB18030 reading scores higher', () => {
    const bytes = utf8(SIMPLIFIED_PROSE);
    const asGb18030 = new TextDecoder('gb18030').decode(bytes);
    assert.ok(scoreDecode(asGb18030) > scoreDecode(SIMPLIFIED_PROSE), 'the fixture must show the scoring fault');
    assert.equal(decodeText(bytes), SIMPLIFIED_PROSE);
  });

  describe('damaged UTF-8 still opens as UTF-8', () => {
    const lenient = (bytes) => new TextDecoder('utf-8').decode(bytes);
    const withBytesAt = (bytes, inserts) => {
      const out = [...bytes];
      for (const [at, extra] of [...inserts].sort((a, b) => b[0] - a[0])) out.splice(at, 0, ...extra);
      return new Uint8Array(out);
    };
    const novelBytes = utf8(novel);
    // a character's bytes begin at every third byte of the prose after the heading
    const headingBytes = utf8('第一章 归来\n\n').length;
    const cases = [
      ['a download cut off in mid-character', new Uint8Array([...novelBytes, 0xe5, 0xad])],
      ['a short text cut off after a lead byte', new Uint8Array([...utf8('abc'), 0xe5])],
      [
        'a novel with a few stray bytes in the middle',
        withBytesAt(novelBytes, [
          [headingBytes + 30, [0xff]],
          [headingBytes + 300, [0x80]],
          [headingBytes + 600, [0xe5, 0x41]],
        ]),
      ],
    ];
    for (const [name, bytes] of cases) {
      test(name, () => {
        const expected = lenient(bytes);
        assert.ok(expected.includes('\uFFFD'), 'the fixture must be damaged');
        assert.equal(decodeText(bytes), expected);
      });
    }

    test('the cut-off novel would lose the scoring to its GB18030 reading', () => {
      const bytes = new Uint8Array([...novelBytes, 0xe5, 0xad]);
      assert.ok(scoreDecode(new TextDecoder('gb18030').decode(bytes)) > scoreDecode(lenient(bytes)));
    });

    test('a mostly English GBK text with a few Chinese words keeps its encoding', () => {
      const english = 'The old man walked down to the harbour every morning and watched the boats. ';
      const text = `${english.repeat(40)}He called it 老家 and 故乡, and once 北京. ${english.repeat(40)}`;
      const bytes = iconv.encode(text, 'gbk');
      assert.ok(lenient(bytes).length > text.length - 20, 'only a few replacement characters as UTF-8');
      assert.equal(decodeText(bytes), text);
    });

    const ratioCases = [
      ['100 valid sequences per error', [...utf8('中'.repeat(100)), 0xff], true],
      ['99 valid sequences per error', [...utf8('中'.repeat(99)), 0xff], false],
      ['an interrupted sequence is one error', [...utf8('中'.repeat(50)), 0xe4, 0xb8, 0x41, ...utf8('中'.repeat(50))], true],
      ['a cut-off end counts with other damage', [0xff, ...utf8('中'.repeat(200)), 0xe5, 0xad], true],
      ['a cut-off end with other damage, one sequence short', [0xff, ...utf8('中'.repeat(199)), 0xe5, 0xad], false],
      ['an overlong form is no valid sequence', [...utf8('a'.repeat(500)), 0xc0, 0xaf], false],
    ];
    for (const [name, bytes, expected] of ratioCases) {
      test(`readsAsUtf8: ${name}`, () => assert.equal(readsAsUtf8(new Uint8Array(bytes)), expected));
    }

    // A book read as it arrives is scanned a stretch at a time, split anywhere, even inside a
    // sequence or just before the byte that breaks one.
    test('the scan fed byte by byte gives the verdict of one whole scan', () => {
      for (const [name, bytes, expected] of ratioCases) {
        const damage = new Utf8Damage(bytes.length);
        for (const byte of bytes) damage.scan(Uint8Array.of(byte));
        assert.equal(damage.readsAsUtf8(), expected, name);
      }
      const gbk = iconv.encode(SIMPLIFIED_PROSE, 'gbk');
      const damage = new Utf8Damage(gbk.length);
      assert.equal(damage.scan(gbk.subarray(0, 3)) && damage.scan(gbk.subarray(3)), false, 'GBK prose gives up');
      assert.equal(damage.readsAsUtf8(), false);
    });
  });

  test('bytes valid in no encoding still open as the best-scoring text', () => {
    const text = decodeText(new Uint8Array([0x80, 0xff, 0x41, 0xff]));
    assert.ok(text.length > 0);
    assert.ok(text.includes('A'));
  });
});

describe('scoreDecode', () => {
  const cases = [
    ['the empty text', '', -0.0001 * 154],
    ['a text of the reference length without ideographs', 'a'.repeat(154), 0],
    ['ideographs count 2 each', `${'一'.repeat(10)}${'a'.repeat(144)}`, 20],
    ['replacement characters cost 40 each', `\uFFFD${'a'.repeat(153)}`, -40],
    ['the last ideograph of the range counts, the next does not', '\u9FA5\u9FA6', 2 - 0.0001 * 152],
  ];
  for (const [name, text, expected] of cases) {
    test(name, () => assert.ok(Math.abs(scoreDecode(text) - expected) < 1e-9, `${scoreDecode(text)} vs ${expected}`));
  }
  test('counts agree with a walk over every code unit', () => {
    const random = seededRandom(3);
    const units = [0x4dff, 0x4e00, 0x4e01, 0x9fa5, 0x9fa6, 0xfffd, 0xfffc, 0xd840, 0xdc00, 0x41, 0x0a, 0x3000];
    for (let round = 0; round < 200; round++) {
      const codes = Array.from({ length: random(300) }, () => (random(4) ? units[random(units.length)] : random(0x10000)));
      const text = String.fromCharCode(...codes);
      const ideographs = codes.filter((code) => code >= 0x4e00 && code <= 0x9fa5).length;
      const replacements = codes.filter((code) => code === 0xfffd).length;
      const expected = 2 * ideographs - 40 * replacements - 0.0001 * Math.abs(text.length - 154);
      assert.equal(scoreDecode(text), expected, `round ${round}`);
    }
  });
  test('the sample text scores twice its ideographs', () => {
    const ideographs = [...sampleText].filter((c) => c >= '\u4e00' && c <= '\u9fa5').length;
    assert.equal(scoreDecode(sampleText), 2 * ideographs);
  });
});

test('normalizedReaderText turns CR LF and lone CR into LF', () => {
  assert.equal(normalizedReaderText('a\r\nb\rc\r\r\nd\n'), 'a\nb\nc\n\nd\n');
  assert.equal(normalizedReaderText('no breaks'), 'no breaks');
});

describe('parseChapters', () => {
  const longTail = 'x'.repeat(43);
  const cases = [
    ['a text without headings', 'just prose\nmore prose', [{ title: '正文', offset: 0 }]],
    ['a heading at the start after white space', '  第一章 开始\n正文', [{ title: '第一章 开始', offset: 0 }]],
    [
      'an indented heading after a blank line starts at the blank line',
      '序\n\n  第3回 归来\n正文',
      [{ title: '第3回 归来', offset: 2 }],
    ],
    ['a heading with more than 42 further code units is none', `前言\n第一章${longTail}\n`, [{ title: '正文', offset: 0 }]],
    ['42 further code units still make a heading', `前言\n第一章${'x'.repeat(42)}`, [{ title: `第一章${'x'.repeat(42)}`, offset: 3 }]],
    [
      'English headings in any case, but only with digits',
      'intro\nchapter 7\ntext\nCHAPTER 8 The End\nChapter Seven\n',
      [
        { title: 'chapter 7', offset: 6 },
        { title: 'CHAPTER 8 The End', offset: 21 },
      ],
    ],
    ['a heading in mid-line is none', '他说第一章写得好\n', [{ title: '正文', offset: 0 }]],
    ['every numbering and unit', '第二十卷\n第100节\n第两部\n', [
      { title: '第二十卷', offset: 0 },
      { title: '第100节', offset: 5 },
      { title: '第两部', offset: 11 },
    ]],
  ];
  for (const [name, text, expected] of cases) {
    test(name, () => assert.deepEqual(parseChapters(text), expected));
  }

  test('only the first 400 headings are listed', () => {
    const text = Array.from({ length: 401 }, (_, i) => `第${i + 1}章\n内容`).join('\n');
    const chapters = parseChapters(text);
    assert.equal(chapters.length, 400);
    assert.equal(chapters.at(-1).title, '第400章');
  });
});

describe('pageLimit', () => {
  const cases = [
    [{}, 1050],
    [{ fontSize: 12, width: 51, lineHeight: 2 }, 935],
    [{ fontSize: 28, width: 42, lineHeight: 2.4 }, 420],
    [{ fontSize: 12, width: 92, lineHeight: 1.3 }, 2593],
    [{ fontSize: 32 }, 525],
    [{ fontSize: '20' }, 840],
    [{ fontSize: 0 }, 1050],
    [{ width: 'wide' }, 1050],
    [{ lineHeight: null }, 1050],
    [{ lineHeight: -2 }, 420],
  ];
  for (const [overrides, expected] of cases) {
    test(`${JSON.stringify(overrides)} gives ${expected}`, () => assert.equal(pageLimit(layout(overrides)), expected));
  }
});

describe('paginate', () => {
  const pagesOf = (text, overrides) => [...paginate(text, layout(overrides))].map(({ text: t, offset }) => [t.length, offset]);
  const cases = [
    ['a block of 1.35 times the budget stays whole', 'a'.repeat(1417), [[1417, 0]]],
    ['a longer block is cut at the budget', 'a'.repeat(1418), [[1050, 0], [368, 1050]]],
    ['blocks that fill the budget exactly share a page', Array(5).fill('a'.repeat(261)).join('\n\n'), [[1050, 0], [261, 1050]]],
    ['line feeds that end a page within the budget stay on it', Array(3).fill('a'.repeat(523)).join('\n\n'), [[1048, 0], [523, 1050]]],
    ['a block above the budget gets a page of its own', `${'a'.repeat(10)}\n\n${'b'.repeat(1100)}`, [[10, 0], [1100, 12]]],
    ['leading line feeds belong to the first page', '\n\nabc', [[3, 0]]],
    ['an empty text is the empty-file page', '', [[3, 0]]],
    ['white space only is the empty-file page', ' \n\n\n  \n', [[3, 0]]],
  ];
  for (const [name, text, expected] of cases) {
    test(name, () => assert.deepEqual(pagesOf(text), expected));
  }

  test('a page list has no page before its first or after its last', () => {
    const pages = paginate(`${'甲'.repeat(900)}\n\n${'乙'.repeat(900)}`, layout());
    assert.deepEqual([pages.length, pages.at(1).offset, pages.at(-1), pages.at(2)], [2, 902, undefined, undefined]);
  });

  test('the empty-file page reads 空文件', () => assert.deepEqual([...paginate('', layout())], [{ text: '空文件', offset: 0 }]));

  test('blocks fill a page up to the budget and a page never starts inside a short block', () => {
    const paragraphs = Array.from({ length: 60 }, (_, i) => `${i}`.padEnd(100 + (i % 7) * 40, '字'));
    const text = paragraphs.join('\n\n');
    const pages = [...paginate(text, layout())];
    assert.ok(pages.length > 1);
    for (const [index, page] of pages.entries()) {
      const next = pages[index + 1]?.offset ?? text.length;
      assert.ok(next - page.offset <= 1050, `page ${index} spans ${next - page.offset}`);
      assert.equal(text.slice(page.offset, next).trim(), page.text);
      assert.ok(page.offset === 0 || text.slice(page.offset - 2, page.offset) === '\n\n');
    }
  });

  test('CR LF line ends give the same pages and chapters as LF', () => {
    const lf = `第一章 起\n\n${'甲'.repeat(900)}\n\n第二章 承\n${'乙'.repeat(700)}\n\n${'丙'.repeat(1500)}`;
    const crlf = lf.replace(/\n/g, '\r\n');
    assert.deepEqual([...paginate(crlf, layout())], [...paginate(lf, layout())]);
    assert.deepEqual(parseChapters(normalizedReaderText(crlf)), parseChapters(lf));
  });
});

describe('offset lookups', () => {
  const entries = [{ offset: 0 }, { offset: 10 }, { offset: 25 }];
  const pages = new PageList('', Int32Array.of(0, 0, 0, 10, 10, 10, 25, 25, 25));
  const cases = [
    [0, 0],
    [9, 0],
    [10, 1],
    [24, 1],
    [25, 2],
    [1e9, 2],
  ];
  for (const [offset, index] of cases) {
    test(`offset ${offset} lies on entry ${index}`, () => {
      assert.equal(pageForOffset(pages, offset), index);
      assert.equal(chapterForOffset(entries, offset), entries[index]);
    });
  }
  test('an offset before every chapter reports the first', () => {
    const chapters = [{ title: '第一章', offset: 40 }, { title: '第二章', offset: 90 }];
    assert.equal(chapterForOffset(chapters, 5).title, '第一章');
  });
  test('without entries: page 0 and the chapter 正文', () => {
    assert.equal(pageForOffset(NO_PAGES, 7), 0);
    assert.deepEqual(chapterForOffset([], 7), { title: '正文', offset: 0 });
  });
});

describe('book name and key', () => {
  const names = [
    ['Notes.TXT', 'Notes'],
    ['a.txt.txt', 'a.txt'],
    ['.txt', ''],
    ['readme.md', 'readme.md'],
    ['三体.txt', '三体'],
  ];
  for (const [fileName, expected] of names) {
    test(`${fileName} is named ${JSON.stringify(expected)}`, () => assert.equal(bookNameOf(fileName), expected));
  }
  test('the key joins name, size and modification time', () => {
    assert.equal(fileKeyOf({ name: 'b.txt', size: 120, lastModified: 999 }), 'b.txt:120:999');
  });
});

// The decoder stops candidates early once they cannot win; it must choose exactly what
// decoding every candidate in full and sorting by score would.
function decodeByFullScoring(bytes) {
  if (readsAsUtf8(bytes)) return new TextDecoder('utf-8').decode(bytes);
  const candidates = ['utf-8', 'gb18030', 'gbk', 'big5'].map((label) => {
    const text = new TextDecoder(label).decode(bytes);
    return { text, score: scoreDecode(text) };
  });
  candidates.sort((a, b) => b.score - a.score);
  return candidates[0].text || new TextDecoder('utf-8').decode(bytes);
}

test('early-stopping decode chooses what full scoring chooses', () => {
  const random = seededRandom(7);
  const prose = SIMPLIFIED_PROSE.repeat(4000);
  const inputs = [
    iconv.encode(prose, 'gbk'),
    iconv.encode(TRADITIONAL_PROSE.repeat(9000), 'big5'),
    new Uint8Array([...utf8(prose), 0xff]),
    new Uint8Array([...iconv.encode(prose.slice(0, 3000), 'gbk'), ...utf8(prose)]),
    new Uint8Array([...utf8(prose), ...iconv.encode(TRADITIONAL_PROSE.repeat(200), 'big5')]),
    // Big5 wins here only through its later chunks
    new Uint8Array([...iconv.encode(prose.slice(0, 150_000), 'gbk'), ...iconv.encode(TRADITIONAL_PROSE.repeat(30_000), 'big5')]),
    ...Array.from({ length: 12 }, (_, i) => Uint8Array.from({ length: 1000 + i * 50_000 }, () => random(256))),
    ...Array.from({ length: 6 }, (_, i) => Uint8Array.from({ length: 300_000 + i }, () => 0x81 + random(0x7e))),
  ];
  for (const [index, bytes] of inputs.entries()) {
    assert.equal(decodeText(bytes), decodeByFullScoring(bytes), `input ${index}`);
  }
});

// Pagination as its rules read: split at every run of two or more line feeds, keep each run as
// a block, fill pages up to the budget, cut only blocks above 1.35 times it. The page cutter
// keeps block bounds and pages per budget; it must cut exactly these pages.
function paginateByRules(text, settings) {
  const normalized = text.replace(/\r\n/g, '\n').replace(/\r/g, '\n');
  const budget = pageLimit(settings);
  const blocks = normalized.split(/(\n{2,})/);
  const pages = [];
  let page = '';
  let start = 0;
  let offset = 0;
  const close = () => {
    const trimmed = page.trim();
    if (trimmed) pages.push({ text: trimmed, offset: start });
    page = '';
  };
  for (const block of blocks) {
    if (page === '') start = offset;
    if (page !== '' && page.length + block.length > budget) {
      close();
      start = offset;
    }
    if (block.length > 1.35 * budget) {
      for (let position = 0; position < block.length; position += budget) {
        start = offset + position;
        page = block.slice(position, position + budget);
        close();
      }
    } else {
      page += block;
    }
    offset += block.length;
  }
  close();
  return pages.length ? pages : [{ text: '空文件', offset: 0 }];
}

test('pages cut from kept block bounds equal the pages of the rules, for any budget order', () => {
  const random = seededRandom(11);
  const spaces = ['\t', '\v', '\f', '\u00a0', '\u1680', '\u2000', '\u200a', '\u200b', '\u2028', '\u2029', '\u202f', '\u205f', '\ufeff', '\u0085', '\u180e'];
  const pieces = ['\n', '\n\n', '\n\n\n\n', '\r\n', '\r\n\r\n', '\r', '  ', '　', ' \n', '字', '字字字字字字字字字', 'ab', ...spaces];
  const texts = Array.from({ length: 40 }, (_, i) => {
    let text = '';
    const length = 20 + random(400 + i * 60);
    while (text.length < length) {
      const piece = pieces[random(pieces.length)];
      text += random(9) === 0 ? piece.repeat(50 + random(400)) : piece;
    }
    return text;
  });
  const layouts = [{}, { fontSize: 28, width: 42, lineHeight: 2.4 }, { fontSize: 12, width: 92, lineHeight: 1.3 }, { fontSize: 20 }, {}, { width: 50 }];
  for (const [index, text] of texts.entries()) {
    for (const overrides of [...layouts, ...layouts.slice().reverse()]) {
      const settings = layout(overrides);
      assert.deepEqual([...paginate(text, settings)], paginateByRules(text, settings), `text ${index}, ${JSON.stringify(overrides)}`);
    }
  }
  // a text first cut after another of the same length gets its own pages
  const a = `${'甲'.repeat(900)}\n\n${'乙'.repeat(900)}`;
  const b = `${'丙'.repeat(1100)}\n\n${'丁'.repeat(700)}`;
  assert.deepEqual([...paginate(a, layout())], paginateByRules(a, layout()));
  assert.deepEqual([...paginate(b, layout())], paginateByRules(b, layout()));
});

// A cut writes into the store of the cut it drops, so every cut after the sixth budget uses a
// store that held other pages, smaller or larger; a list holds while its budget is among the
// six last asked for.
test('pages cut into the store of a dropped cut equal the pages of the rules, and kept ones stay', () => {
  const text = Array.from({ length: 40 }, (_, i) => `第${i + 1}章\n\n${'字'.repeat(200 + i * 37)}\n${'句'.repeat(90)}`).join('\n\n');
  const sizes = [12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 27, 26, 25, 12, 28, 12, 20];
  for (const [index, fontSize] of sizes.entries()) {
    const settings = layout({ fontSize });
    const held = paginate(text, settings);
    assert.deepEqual([...held], paginateByRules(text, settings), `cut ${index}, font size ${fontSize}`);
    for (const other of sizes.slice(index + 1, index + 6)) {
      if (other !== fontSize) paginate(text, layout({ fontSize: other }));
    }
    assert.deepEqual([...held], paginateByRules(text, settings), `held through five more cuts: ${index}, font size ${fontSize}`);
  }
});

// The table reading of GB18030 must give the platform decoder's text wherever it gives one,
// and must give one for the well-formed text of a Chinese book.
// The line ends are normalised as the bytes are read, and a CR LF may straddle two stretches.
test('GB18030 read in two stretches, split anywhere, gives the texts of one reading', () => {
  const text = '甲\n第一章\r\n\r\n山路€很长。\r夜\n雨\r\n\r';
  const bytes = iconv.encode(text, 'gb18030');
  for (let split = 0; split <= bytes.length; split++) {
    const reading = Gb18030Reading.forBytes(bytes.length);
    const read = reading.read(bytes.subarray(0, split), false);
    assert.ok(read >= 0 && read <= split);
    assert.equal(reading.read(bytes.subarray(read), true), bytes.length - read);
    const { normalized, textAsDecoded } = reading.texts();
    assert.deepEqual([normalized, textAsDecoded(), reading.decodedLength], [text.replace(/\r\n?/g, '\n'), text, text.length], `split at ${split}`);
  }
});

test('GB18030 read through tables equals the platform decoder, or steps aside', () => {
  const random = seededRandom(13);
  const sequences = [
    () => [random(0x80)],
    () => [0x80],
    () => [0x81 + random(126), 0x40 + random(63)],
    () => [0x81 + random(126), 0x80 + random(127)],
    () => [0x81 + random(4), 0x30 + random(10), 0x81 + random(126), 0x30 + random(10)],
    () => [0x90 + random(0x54), 0x30 + random(10), 0x81 + random(126), 0x30 + random(10)],
    () => [0x81 + random(126), random(256)],
    () => [0xff],
    () => [0x81 + random(126)],
    () => [0x81 + random(126), 0x30 + random(10), random(256)],
  ];
  const native = new TextDecoder('gb18030');
  let read = 0;
  for (let round = 0; round < 3000; round++) {
    const kinds = round % 3 === 0 ? sequences.length : 6;
    const bytes = Uint8Array.from(Array.from({ length: 1 + random(40) }, () => sequences[random(kinds)]()).flat());
    const plain = decodeGb18030Plain(bytes);
    if (plain === null) continue;
    read++;
    assert.equal(plain.text, native.decode(bytes), `round ${round}: ${Buffer.from(bytes).toString('hex')}`);
    assert.equal(plain.score, scoreDecode(plain.text));
  }
  assert.ok(read > 1500, `only ${read} inputs were read through the tables`);
  // long enough to be read in several pieces, a four-byte character in each
  const prose = `第一章 归来\r\n\r\n${SIMPLIFIED_PROSE}€\u00e5`.repeat(2000);
  assert.equal(decodeGb18030Plain(iconv.encode(prose, 'gb18030')).text, prose);
  assert.equal(decodeGb18030Plain(iconv.encode('𠀀', 'gb18030')), null);
});

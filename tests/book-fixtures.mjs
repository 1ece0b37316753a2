// Book texts and helpers shared by the page tests, the browser tests and the page benchmark.

export const utf8 = (text) => new TextEncoder().encode(text);

// The text's UTF-16 bytes in `order` 'le' or 'be', after their byte-order mark.
export function utf16(text, order) {
  const bytes = new Uint8Array(2 + 2 * text.length);
  const view = new DataView(bytes.buffer);
  view.setUint16(0, 0xfeff, order === 'le');
  for (let i = 0; i < text.length; i++) view.setUint16(2 + 2 * i, text.charCodeAt(i), order === 'le');
  return bytes;
}

export const SENTENCE = '他推开院门，看见那棵老槐树还在，风从山口吹过来，叶子沙沙作响。';

// Chapters of long paragraphs; the word 暗号 appears once in chapter 2 and once in chapter 4.
export function novel(chapterCount = 5, paragraphs = 6) {
  return Array.from({ length: chapterCount }, (_, c) => {
    const body = Array.from({ length: paragraphs }, (_, p) => {
      const secret = p === 3 && (c === 1 || c === 3) ? '暗号' : '';
      return `　　${SENTENCE.repeat(6)}${secret}${SENTENCE.repeat(4)}`;
    });
    return [`第${c + 1}章 山门${c + 1}`, ...body].join('\n\n');
  }).join('\n\n');
}

export const TRADITIONAL_PROSE = '這是一本繁體中文的小說，我們在這裡測試編碼。他說：「你好嗎？」她笑著點了點頭。';

// A fixed linear congruential sequence, so that generated inputs are the same on every run.
export function seededRandom(seed) {
  let state = seed;
  return (n) => {
    state = (state * 1103515245 + 12345) & 0x7fffffff;
    return state % n;
  };
}

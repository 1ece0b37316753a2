// Book texts and helpers shared by the page tests, the browser tests and the page benchmark.

export const utf8 = (text) => new TextEncoder().encode(text);

export const TRADITIONAL_PROSE = '這是一本繁體中文的小說，我們在這裡測試編碼。他說：「你好嗎？」她笑著點了點頭。';

// A fixed linear congruential sequence, so that generated inputs are the same on every run.
export function seededRandom(seed) {
  let state = seed;
  return (n) => {
    state = (state * 1103515245 + 12345) & 0x7fffffff;
    return state % n;
  };
}

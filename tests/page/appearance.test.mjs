import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import { adjustRgbBrightness, clampNumber, hexToRgb, normalizeHexColor, themeProperties } from '../../src/reading/theme.js';
import { defaultSettings } from '../../src/state.js';

describe('colour rules', () => {
  const hexCases = [
    ['#ABCDEF', [171, 205, 239], '#abcdef'],
    ['  #00ff7f ', [0, 255, 127], '#00ff7f'],
    ['abcdef', [171, 205, 239], '#d6ffef'],
    ['abc', [214, 255, 239], '#d6ffef'],
    ['#abcdeg', [214, 255, 239], '#d6ffef'],
    [undefined, [214, 255, 239], '#d6ffef'],
  ];
  for (const [input, rgb, normalized] of hexCases) {
    test(`${JSON.stringify(input)} reads ${rgb} and normalises to ${normalized}`, () => {
      assert.deepEqual(hexToRgb(input), rgb);
      assert.equal(normalizeHexColor(input), normalized);
    });
  }

  const brightnessCases = [
    [1, [214, 255, 239]],
    [0.5, [107, 128, 120]],
    [0.25, [54, 64, 60]],
    [0.1, [54, 64, 60]],
    [1.8, [255, 255, 255]],
    [3, [255, 255, 255]],
    [1.4, [235, 255, 247]],
    ['bright', [214, 255, 239]],
  ];
  for (const [brightness, expected] of brightnessCases) {
    test(`brightness ${brightness} gives ${expected}`, () => assert.deepEqual(adjustRgbBrightness([214, 255, 239], brightness), expected));
  }
});

test('clampNumber limits finite numbers and falls back otherwise', () => {
  const cases = [
    [50, 50],
    [200, 140],
    ['', 8],
    ['12', 12],
    ['x', 32],
    [Infinity, 32],
    [undefined, 32],
  ];
  for (const [value, expected] of cases) assert.equal(clampNumber(value, 8, 140, 32), expected, String(value));
});

describe('theme properties', () => {
  test('the defaults', () => {
    assert.deepEqual(themeProperties(defaultSettings), {
      '--panel-alpha': '0.18',
      '--text-alpha': '0.88',
      '--muted-alpha': '0.60',
      '--ink-rgb': '214, 255, 239',
      '--font-size': '16px',
      '--line-height': '1.78',
      '--reader-width': '68ch',
    });
  });
  const mutedCases = [
    [0.15, '0.18'],
    [1, '0.68'],
    [0.5, '0.34'],
  ];
  for (const [textAlpha, muted] of mutedCases) {
    test(`text alpha ${textAlpha} gives the muted alpha ${muted}`, () => {
      assert.equal(themeProperties({ ...defaultSettings, textAlpha })['--muted-alpha'], muted);
    });
  }
  test('the ink follows colour and brightness', () => {
    const props = themeProperties({ ...defaultSettings, textColor: '#ABCDEF', textBrightness: 0.5 });
    assert.equal(props['--ink-rgb'], '86, 103, 120');
  });
});

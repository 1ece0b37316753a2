// The relay's decoding of reply bodies, held against Chromium's TextDecoder. Node's own
// TextDecoder is no reference: it decodes through the same ICU tables the relay moved away from.
import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startBrowser } from './reader-harness.mjs';

const REPO_ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const DECODE_REPLY = path.join(REPO_ROOT, 'build', 'host', 'tests', 'tools', 'decode_reply');

const SINGLE_BYTE_LABELS = [
  'ibm866', 'iso-8859-2', 'iso-8859-3', 'iso-8859-4', 'iso-8859-5', 'iso-8859-6', 'iso-8859-7',
  'iso-8859-8', 'iso-8859-8-i', 'iso-8859-10', 'iso-8859-13', 'iso-8859-14', 'iso-8859-15',
  'iso-8859-16', 'koi8-r', 'koi8-u', 'macintosh', 'windows-874', 'windows-1250', 'windows-1251',
  'windows-1252', 'windows-1253', 'windows-1254', 'windows-1255', 'windows-1256', 'windows-1257',
  'windows-1258', 'x-mac-cyrillic',
];

const EVERY_BYTE = Array.from({ length: 256 }, (_, byte) => byte);

// Lone bytes where a multi-byte encoding's ICU converter needed mending. Big5's four
// pointers of two code points are left to the host's unit tests: this Chromium answers
// 0x8862 with U+0093 and a lone surrogate, not U+00CA U+0304.
const MENDED_MULTI_BYTE = [
  { label: 'shift_jis', bytes: [0x80, 0xa0, 0xa1, 0xdf, 0xfd, 0xfe, 0xff, 0x82, 0xa0] },
  { label: 'gbk', bytes: [0x80, 0x61, 0xff] },
];

const MULTI_BYTE_LABELS = ['big5', 'shift_jis', 'euc-kr', 'euc-jp', 'gb18030'];

// Every lone byte, then every pair from lead 0x80 up, as the relay's comparison with the browser runs them.
const LONE_BYTES_AND_PAIRS = [
  ...EVERY_BYTE.map((byte) => [byte]),
  ...EVERY_BYTE.slice(0x80).flatMap((lead) => EVERY_BYTE.map((trail) => [lead, trail])),
];

// This Chromium answers Big5's four pointers of two code points wrongly (see above); the
// host's unit tests hold them.
const BROWSER_WRONG = { big5: new Set(['8862', '8864', '88A3', '88A5']) };

const codePoints = (text) => Array.from(text, (c) => c.codePointAt(0));

function relayCodePoints(label, bytes) {
  const run = spawnSync(DECODE_REPLY, [label], { input: Buffer.from(bytes), timeout: 10_000 });
  assert.equal(run.status, 0, `decode_reply ${label} failed: ${run.stderr}`);
  return codePoints(run.stdout.toString('utf8'));
}

// Each byte whose code point differs (one code point a byte), as "byte: relay → browser", so a failure names them.
function differences(bytes, relay, browser) {
  if (relay.length !== browser.length) return [`${relay.length} code points, the browser ${browser.length}`];
  const hex = (n, digits) => n.toString(16).toUpperCase().padStart(digits, '0');
  return relay.flatMap((c, i) => (c === browser[i] ? [] : [`${hex(bytes[i], 2)}: U+${hex(c, 4)} → U+${hex(browser[i], 4)}`]));
}

const hexBytes = (bytes) => bytes.map((byte) => byte.toString(16).toUpperCase().padStart(2, '0')).join('');
const hexText = (text) => codePoints(text).map((c) => `U+${c.toString(16).toUpperCase().padStart(4, '0')}`).join(' ') || '(nothing)';

// The relay's text for each sequence, decoded in one run with a line feed after each: its
// output cut at the line feeds, as many pieces to a sequence as it holds line feeds, plus one.
function relayTexts(label, sequences) {
  const run = spawnSync(DECODE_REPLY, [label], { input: Buffer.from(sequences.flatMap((bytes) => [...bytes, 0x0a])), timeout: 10_000 });
  assert.equal(run.status, 0, `decode_reply ${label} failed: ${run.stderr}`);
  const pieces = run.stdout.toString('utf8').split('\n');
  let next = 0;
  return sequences.map((bytes) => {
    const count = bytes.filter((byte) => byte === 0x0a).length + 1;
    next += count;
    return pieces.slice(next - count, next).join('\n');
  });
}

describe('reply decoding against Chromium', () => {
  let browser;
  let page;
  before(async () => {
    assert.ok(existsSync(DECODE_REPLY), `${DECODE_REPLY} is missing: build the project first`);
    browser = await startBrowser();
    page = await browser.context.newPage();
  });
  after(async () => browser?.close());

  const browserCodePoints = (label, bytes) =>
    page.evaluate(({ label, bytes }) => Array.from(new TextDecoder(label).decode(new Uint8Array(bytes)), (c) => c.codePointAt(0)), { label, bytes });

  test('every byte of every single-byte encoding decodes to the code point the browser gives', async () => {
    const mismatches = {};
    for (const label of SINGLE_BYTE_LABELS) {
      const found = differences(EVERY_BYTE, relayCodePoints(label, EVERY_BYTE), await browserCodePoints(label, EVERY_BYTE));
      if (found.length) mismatches[label] = found;
    }
    assert.deepEqual(mismatches, {});
  });

  // A fresh decoder for each sequence: this Chromium's EUC-JP keeps its jis0212 flag after
  // an error (0x8F 0xFE 0x0A leaves 0xA1 0xA1 unmapped), which the Standard clears.
  const browserTexts = (label, sequences) =>
    page.evaluate(({ label, sequences }) => sequences.map((bytes) => new TextDecoder(label).decode(Uint8Array.of(...bytes, 0x0a)).slice(0, -1)), { label, sequences });

  test('every lone byte and two-byte pair of each multi-byte encoding decodes as the browser decodes it', async () => {
    const mismatches = {};
    for (const label of MULTI_BYTE_LABELS) {
      const relay = relayTexts(label, LONE_BYTES_AND_PAIRS);
      const browser = await browserTexts(label, LONE_BYTES_AND_PAIRS);
      const found = LONE_BYTES_AND_PAIRS.flatMap((bytes, i) =>
        relay[i] === browser[i] || BROWSER_WRONG[label]?.has(hexBytes(bytes)) ? [] : [`${hexBytes(bytes)}: ${hexText(relay[i])} → ${hexText(browser[i])}`]);
      if (found.length) mismatches[label] = [`${found.length} differ, first:`, ...found.slice(0, 10)];
    }
    assert.deepEqual(mismatches, {});
  });

  test('the mended lone bytes of Shift_JIS and GBK decode as the browser decodes them', async () => {
    for (const { label, bytes } of MENDED_MULTI_BYTE) {
      assert.deepEqual(relayCodePoints(label, bytes), await browserCodePoints(label, bytes), label);
    }
  });
});

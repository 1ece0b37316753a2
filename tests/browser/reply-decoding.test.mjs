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

  test('the mended lone bytes of Shift_JIS and GBK decode as the browser decodes them', async () => {
    for (const { label, bytes } of MENDED_MULTI_BYTE) {
      assert.deepEqual(relayCodePoints(label, bytes), await browserCodePoints(label, bytes), label);
    }
  });
});

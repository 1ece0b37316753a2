// A start-up failure is reported on standard error and ends the program with status 101.
import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { runProgram } from './harness.mjs';

describe('start-up failure', () => {
  it('exits with 101 and says why when there is no display', { timeout: 30_000 }, async () => {
    const { code, signal, stderr } = await runProgram({ env: {} });
    assert.equal(signal, null);
    assert.equal(code, 101);
    assert.match(stderr, /^error while running Glimmerleaf: .+/m);
  });
});

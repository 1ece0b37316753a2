import { test } from 'node:test';
import assert from 'node:assert/strict';
import { keyAction } from '../../src/key-map.js';

test('the key map decides by key, Ctrl and whether a field has the focus', () => {
  const cases = [
    [{ key: 'o', ctrlKey: true }, 'openFile', true],
    [{ key: 'O', ctrlKey: true }, 'openFile', true],
    [{ key: ',', ctrlKey: true }, 'toggleSettings', true],
    [{ key: 'f', ctrlKey: true }, 'focusSearch', true],
    [{ key: 'm', ctrlKey: true }, 'toggleMini', true],
    [{ key: 'i', ctrlKey: true }, 'toggleAiPanel', true],
    [{ key: 'b', ctrlKey: true }, 'addBookmark', true],
    [{ key: 'j', ctrlKey: true }, 'toggleAutoScroll', true],
    [{ key: 'o', ctrlKey: false }, null],
    [{ key: 'Escape' }, 'closePanels', false],
    [{ key: 'Escape', inField: true }, 'closePanels', false],
    [{ key: 'ArrowUp' }, 'scrollUp', true],
    [{ key: 'ArrowDown', ctrlKey: true }, 'scrollDown', true],
    [{ key: 'ArrowLeft' }, 'prevPage', true],
    [{ key: 'ArrowRight' }, 'nextPage', true],
    [{ key: 'ArrowRight', inField: true }, null],
    [{ key: 'o', ctrlKey: true, inField: true }, null],
    [{ key: 'x', ctrlKey: true }, null],
  ];
  for (const [event, action, suppressDefault] of cases) {
    const decision = keyAction({ ctrlKey: false, inField: false, ...event });
    assert.deepEqual(decision, action && { action, suppressDefault }, JSON.stringify(event));
  }
});

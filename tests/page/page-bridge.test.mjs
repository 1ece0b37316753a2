// The shell's injected page interface, run against a stand-in for WebKit's message channel:
// how the rejections of a command call reach the page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import vm from 'node:vm';

const source = fs.readFileSync(new URL('../../host/src/shell/page_bridge.js', import.meta.url), 'utf8');

// The bridge of a page whose channel refuses every call with `refusal`, or with the value
// `refusal` makes in the page's own realm when it is a function.
function bridgeRefusingWith(refusal) {
  const window = {};
  const context = vm.createContext({ window, document: { addEventListener() {} }, Element: class {}, console });
  const reason = typeof refusal === 'function' ? refusal(context) : refusal;
  window.webkit = { messageHandlers: { glimmerleaf: { postMessage: () => Promise.reject(reason) } } };
  vm.runInContext(source, context);
  return window.hostBridge;
}

test('a call rejects with the error text, every character of it, whatever form WebKit gives it in', async () => {
  for (const [refusal, text] of [
    [JSON.stringify('请求失败 404 Not Found：ab\0cd'), '请求失败 404 Not Found：ab\0cd'],
    [JSON.stringify('Command quit_app\0 not found'), 'Command quit_app\0 not found'],
    [JSON.stringify('"引号" 与 \\ 反斜杠'), '"引号" 与 \\ 反斜杠'],
    [JSON.stringify(''), ''],
    ['Unhandled message of WebKit', 'Unhandled message of WebKit'],
    [(page) => vm.runInContext("new Error('DataCloneError: not cloneable')", page), 'DataCloneError: not cloneable'],
    ['42', '42'],
    ['{"not":"a text"}', '{"not":"a text"}'],
  ]) {
    const reason = await bridgeRefusingWith(refusal).invoke('list_reader_memories').then(() => 'resolved', (r) => r);
    assert.equal(typeof reason, 'string', String(refusal));
    assert.equal(reason, text, String(refusal));
  }
});

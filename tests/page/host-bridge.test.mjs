import { test, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { hasEventListening, hasHost, hostInvoke } from '../../src/host-bridge.js';

afterEach(() => {
  delete globalThis.hostBridge;
});

test('without a bridge offering command calls the host is absent and hostInvoke throws at once', () => {
  for (const bridge of [undefined, {}, { invoke: 'not a function' }, { event: { listen() {} } }]) {
    globalThis.hostBridge = bridge;
    assert.equal(hasHost(), false, JSON.stringify(bridge));
    assert.throws(() => hostInvoke('list_reader_memories'), /没有运行在桌面窗口中/);
  }
});

test('with the bridge, hostInvoke hands over the name and arguments and returns its promise unchanged', async () => {
  const calls = [];
  const answer = Promise.resolve([{ fileKey: 'a' }]);
  globalThis.hostBridge = { invoke: (command, args) => (calls.push([command, args]), answer) };
  assert.equal(hasHost(), true);
  assert.equal(hostInvoke('restore_window_state'), answer);
  assert.equal(hostInvoke('remove_reader_memory', { fileKey: 'a' }), answer);
  assert.deepEqual(calls, [['restore_window_state', {}], ['remove_reader_memory', { fileKey: 'a' }]]);
  globalThis.hostBridge = { invoke: () => Promise.reject('未找到这本书的记忆') };
  await assert.rejects(hostInvoke('update_reader_progress', {}), (error) => error === '未找到这本书的记忆');
});

test('event listening is tested on its own', () => {
  globalThis.hostBridge = { event: { listen: () => Promise.resolve(() => {}) } };
  assert.equal(hasEventListening(), true);
  assert.equal(hasHost(), false);
});

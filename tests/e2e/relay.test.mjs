// The assistant relay in the real program: the page's ai_http_post reaches a local service
// and comes back as text or as the host's error text, and a slow service holds up nothing.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import http from 'node:http';
import { startDesktop } from './harness.mjs';

const LIMIT = { timeout: 60_000 };

function startService() {
  const held = [];
  const server = http.createServer((request, response) => {
    const chunks = [];
    request.on('data', (chunk) => chunks.push(chunk));
    request.on('end', () => {
      const body = Buffer.concat(chunks).toString('utf8');
      if (request.url === '/slow') { held.push(response); return; }
      if (request.url === '/missing') { response.writeHead(404, { 'content-type': 'text/plain' }); response.end('没有这个模型'); return; }
      response.writeHead(200, { 'content-type': 'application/json; charset=utf-8' });
      response.end(JSON.stringify({
        authorization: request.headers.authorization ?? null,
        contentType: request.headers['content-type'],
        body,
      }));
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: (path) => `http://127.0.0.1:${server.address().port}${path}`,
    release: () => { for (const response of held.splice(0)) response.end('slow answer'); },
    heldCount: () => held.length,
    stop: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
  })));
}

describe('the assistant relay inside the desktop program', LIMIT, () => {
  let desktop;
  let app;
  let service;
  before(async () => {
    service = await startService();
    desktop = await startDesktop();
    app = await desktop.launch();
  }, LIMIT);
  after(async () => {
    await desktop?.stop();
    await service?.stop();
  }, LIMIT);

  it('posts the body with the trimmed key and answers the reply text', LIMIT, async () => {
    const body = JSON.stringify({ model: 'qwen', prompt: '总结这一章' });
    const outcome = await app.invoke('ai_http_post', { request: { url: ` ${service.url('/chat')}\n`, apiKey: ' sk-test ', body } });
    assert.equal(outcome.ok, true, outcome.error);
    assert.deepEqual(JSON.parse(outcome.value), { authorization: 'Bearer sk-test', contentType: 'application/json', body });
  });

  it('rejects with the host\'s texts, which the page shows after its prefix', LIMIT, async () => {
    const texts = await app.executeAsyncFunction(`
      const { hostInvoke } = await import('/host-bridge.js');
      const [missing] = arguments;
      const reason = (request) => hostInvoke('ai_http_post', { request }).then(() => 'resolved', (text) => text);
      return {
        scheme: await reason({ url: 'HTTP://127.0.0.1/', apiKey: '', body: '{}' }),
        status: await reason({ url: missing, apiKey: '', body: '{}' }),
        unread: await reason({ url: missing, apiKey: '' }),
      };`, service.url('/missing'));
    assert.deepEqual(texts, {
      scheme: 'AI API 地址需要以 http:// 或 https:// 开头',
      status: '请求失败 404 Not Found：没有这个模型',
      unread: 'invalid args `request` for command `ai_http_post`: missing field `body`',
    });
  });

  it('keeps serving other commands while a service is slow to answer', LIMIT, async () => {
    await app.execute(`
      window.slowRelay = hostBridge.invoke('ai_http_post', { request: { url: arguments[0], apiKey: '', body: '{}' } });`,
    service.url('/slow'));
    const pollHeld = async () => { while (service.heldCount() === 0) await new Promise((resolve) => setTimeout(resolve, 20)); };
    await pollHeld();
    assert.deepEqual(await app.invoke('list_reader_memories'), { ok: true, value: [] });
    service.release();
    assert.equal(await app.executeAsyncFunction('return await window.slowRelay;'), 'slow answer');
  });
});

import { test, describe, before, after, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { requestAiUnderstanding, requestLocalAi, requestOnlineAi } from '../../src/assistant/service.js';
import { aiFetchLimit } from '../../src/assistant/transport.js';
import { localAiBody, onlineAiBody } from '../../src/assistant/request.js';
import { defaultSettings } from '../../src/state.js';
import { closedPort, startFakeAiService } from '../fake-ai-service.mjs';

const local = (endpoint = 'http://127.0.0.1:11434/') => ({ ...defaultSettings, aiMode: 'local', aiLocalEndpoint: endpoint });
const online = (endpoint) => ({ ...defaultSettings, aiMode: 'online', aiOnlineEndpoint: endpoint, aiOnlineModel: 'deepseek-chat' });

describe('inside the desktop window every request goes through ai_http_post', () => {
  let calls;
  const answerWith = (answer) => {
    calls = [];
    globalThis.hostBridge = { invoke: (command, args) => (calls.push([command, args]), answer()) };
  };
  afterEach(() => {
    delete globalThis.hostBridge;
  });

  test('a local request hands the relay the address, an empty key and the body', async () => {
    answerWith(async () => '{"response":"  本地回答  ","done":true}');
    assert.equal(await requestLocalAi('读', local()), '本地回答');
    assert.deepEqual(calls, [
      ['ai_http_post', { request: { url: 'http://127.0.0.1:11434/api/generate', apiKey: '', body: localAiBody('qwen2.5:7b', '读') } }],
    ]);
  });

  test('an online request hands the relay the completed address and the key', async () => {
    answerWith(async () => '{"choices":[{"message":{"content":"在线回答"}}]}');
    assert.equal(await requestOnlineAi('读', online('https://api.example.com/v1/'), 'sk-1'), '在线回答');
    assert.deepEqual(calls, [
      [
        'ai_http_post',
        { request: { url: 'https://api.example.com/v1/chat/completions', apiKey: 'sk-1', body: onlineAiBody('deepseek-chat', '读') } },
      ],
    ]);
  });

  test('the mode picks the service', async () => {
    answerWith(async () => '回答');
    await requestAiUnderstanding('读', local(), 'sk');
    await requestAiUnderstanding('读', online('https://a.example'), 'sk');
    assert.deepEqual(
      calls.map(([, { request }]) => [request.url, request.apiKey]),
      [
        ['http://127.0.0.1:11434/api/generate', ''],
        ['https://a.example/chat/completions', 'sk'],
      ],
    );
  });

  test('a reply that is no JSON is the generated text itself', async () => {
    answerWith(async () => '  只是一段话  ');
    assert.equal(await requestLocalAi('读', local()), '只是一段话');
  });

  test("the relay's error text passes on unchanged", async () => {
    const relayText = '请求失败 500 Internal Server Error：model crashed';
    answerWith(async () => Promise.reject(relayText));
    await assert.rejects(requestLocalAi('读', local()), (error) => error === relayText);
  });

  const emptyReplies = [
    ['local', () => requestLocalAi('读', local()), 'Ollama 有返回，但没有找到生成文本。'],
    ['online', () => requestOnlineAi('读', online('https://a.example'), 'sk'), '在线接口有返回，但没有找到生成文本。请确认它兼容 OpenAI chat/completions 格式。'],
  ];
  for (const [name, request, message] of emptyReplies) {
    test(`a ${name} reply without generated text fails`, async () => {
      for (const reply of ['', '   ', '{"response":"   "}', '{"choices":[]}', '{}']) {
        answerWith(async () => reply);
        await assert.rejects(request(), { message }, reply);
      }
    });
  }

  const badAddresses = [
    ['a local address without a scheme', () => requestLocalAi('读', local('127.0.0.1:11434')), 'Ollama 地址需要以 http:// 或 https:// 开头。'],
    ['an online address without a scheme', () => requestOnlineAi('读', online('api.example.com'), 'sk'), 'API 地址需要以 http:// 或 https:// 开头。'],
    ['an online address of slashes alone', () => requestOnlineAi('读', online('//'), 'sk'), 'API 地址需要以 http:// 或 https:// 开头。'],
  ];
  for (const [name, request, message] of badAddresses) {
    test(`${name} is refused before anything is sent`, async () => {
      answerWith(async () => '{}');
      await assert.rejects(request(), { message });
      assert.deepEqual(calls, []);
    });
  }
});

describe('without the host the page fetches itself', () => {
  let service;
  let base;
  before(async () => {
    service = await startFakeAiService();
    base = service.base;
  });
  after(() => service.close());
  const answer = (status, body) => {
    service.requests.length = 0;
    service.answer({ status, body });
  };
  const received = () => service.requests;

  test('a local request posts the body to /api/generate', async () => {
    answer(200, '{"response":" 本地回答 "}');
    assert.equal(await requestLocalAi('读', local(`${base}/`)), '本地回答');
    assert.equal(received().length, 1);
    const [{ method, url, headers, body }] = received();
    assert.deepEqual([method, url, headers['content-type'], headers.authorization], ['POST', '/api/generate', 'application/json', undefined]);
    assert.equal(body, localAiBody('qwen2.5:7b', '读'));
  });

  test('an online request carries the bearer key', async () => {
    answer(200, '{"choices":[{"message":{"content":"在线回答"}}]}');
    assert.equal(await requestOnlineAi('读', online(`${base}/v1`), 'sk-secret'), '在线回答');
    const [{ url, headers, body }] = received();
    assert.deepEqual([url, headers.authorization, headers['content-type']], ['/v1/chat/completions', 'Bearer sk-secret', 'application/json']);
    assert.equal(body, onlineAiBody('deepseek-chat', '读'));
  });

  test('a failing status gives the bare status and 220 units of the reply text', async () => {
    const text = '服'.repeat(300);
    answer(500, text);
    await assert.rejects(requestLocalAi('读', local(base)), { message: `请求失败 500：${'服'.repeat(220)}` });
  });

  test('a failing JSON reply is written again compactly before it is cut', async () => {
    answer(404, '{ "error" : { "message" : "model \\"x\\" not found" } }');
    await assert.rejects(requestLocalAi('读', local(base)), { message: '请求失败 404：{"error":{"message":"model \\"x\\" not found"}}' });
    answer(404, JSON.stringify({ error: 'e'.repeat(400) }));
    await assert.rejects(requestLocalAi('读', local(base)), { message: `请求失败 404：${JSON.stringify({ error: 'e'.repeat(400) }).slice(0, 220)}` });
  });

  test('a service that never answers gives the timeout text once the limit passes', async () => {
    service.answer('never');
    const limit = aiFetchLimit.timeoutMs;
    aiFetchLimit.timeoutMs = 300;
    try {
      await assert.rejects(requestLocalAi('读', local(base)), { message: '生成超时：模型或接口超过 90 秒没有返回。' });
    } finally {
      aiFetchLimit.timeoutMs = limit;
    }
  });

  test('a port with nothing behind it gives the connection text', async () => {
    const port = await closedPort();
    await assert.rejects(requestLocalAi('读', local(`http://127.0.0.1:${port}`)), {
      message: '连接失败：请检查 API 地址、本地 Ollama 是否启动，或在线接口是否允许桌面应用访问。',
    });
  });

  test('a key the platform refuses as a header value passes on its own error, sending nothing', async () => {
    for (const key of ['sk-密钥', 'sk-\u2028x', 'sk-a\nb']) {
      answer(200, '{"choices":[{"message":{"content":"在线回答"}}]}');
      await assert.rejects(requestOnlineAi('读', online(`${base}/v1`), key), (error) => {
        assert.ok(error instanceof TypeError, `${JSON.stringify(key)}: ${error}`);
        assert.doesNotMatch(error.message, /连接失败/);
        return true;
      });
      assert.deepEqual(received(), [], JSON.stringify(key));
    }
  });
});

// The assistant in the real program: every request leaves through the host's relay, which
// posts to a model service on 127.0.0.1 that the test runs, and the key the user types is
// kept in the page alone.
import { describe, it, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { startDesktop } from './harness.mjs';
import { chatReply, localReply, startFakeAiService } from '../fake-ai-service.mjs';

const LIMIT = { timeout: 120_000 };
const API_KEY = 'sk-e2e-4b1d7e90c2';
const SENTENCE = '她把信折好放进抽屉，窗外的雨一直没有停，远处传来火车的汽笛声。';
const BOOK = Array.from({ length: 3 }, (_, c) => [`第${c + 1}章 雨夜`, `　　${SENTENCE.repeat(20)}`].join('\n\n')).join('\n\n');
const ANSWERS = { summary: '她收到一封信。', characters: '她与寄信人。', recap: '雨一直在下。', hints: '汽笛声。' };
const CARDS = ['#ai-summary', '#ai-characters', '#ai-recap', '#ai-hints'];

function filesUnder(folder) {
  return fs.readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(folder, entry.name);
    if (entry.isDirectory()) return filesUnder(full);
    return entry.isFile() ? [full] : [];
  });
}

// The files holding the text in UTF-8 or UTF-16 (the web view keeps local storage in UTF-16).
function filesHolding(folder, text) {
  const forms = [Buffer.from(text, 'utf8'), Buffer.from(text, 'utf16le')];
  return filesUnder(folder).filter((file) => {
    const bytes = fs.readFileSync(file);
    return forms.some((form) => bytes.includes(form));
  });
}

describe('the assistant through the host relay', LIMIT, () => {
  let desktop;
  let service;
  let app;
  before(async () => {
    desktop = await startDesktop();
    service = await startFakeAiService();
    app = await desktop.launch();
    const book = path.join(desktop.root, '雨夜.txt');
    fs.writeFileSync(book, BOOK);
    await app.sendKeys('#file-input', book);
    await app.waitForPage("document.querySelector('#hint').textContent === '已导入，方向键可直接阅读'");
    await app.click('#toggle-ai');
  }, LIMIT);
  after(async () => {
    await desktop?.stop();
    await service?.close();
  }, LIMIT);

  const replaceText = async (css, value) => {
    await app.request('POST', `/element/${await app.find(css)}/clear`, {});
    await app.sendKeys(css, value);
  };
  const generate = async (outcome) => {
    await app.click('#ai-generate');
    await app.waitForPage(`document.querySelector('#ai-status').textContent.startsWith(${JSON.stringify(outcome)})`, { timeout: 30_000 });
    return app.text('#ai-status');
  };
  const cards = () => Promise.all(CARDS.map((css) => app.text(css)));

  it('fills the four cards from a local model service, posting from the host', LIMIT, async () => {
    await app.click('#ai-mode option[value="local"]');
    await replaceText('#ai-local-endpoint', `${service.base}/`);
    service.answer(localReply(ANSWERS));
    assert.equal(await generate('生成完成'), '生成完成。');
    assert.deepEqual(await cards(), Object.values(ANSWERS));
    const [request] = service.requests;
    assert.deepEqual([request.method, request.url, request.headers['content-type']], ['POST', '/api/generate', 'application/json']);
    // the web view would send its origin and user agent; the relay sends neither
    assert.deepEqual([request.headers.origin, request.headers['user-agent']], [undefined, undefined]);
    const body = JSON.parse(request.body);
    assert.deepEqual(Object.keys(body), ['model', 'prompt', 'stream', 'options']);
    assert.match(body.prompt, /书名：雨夜\n当前位置：第 1 \/ \d+ 页\n当前章节：第1章 雨夜\n/);
    assert.ok(body.prompt.includes(SENTENCE) && !body.prompt.includes('第3章'), 'the context ends with the page being read');
  });

  it('shows the relay failure text of a failing service and keeps the earlier cards', LIMIT, async () => {
    service.answer({ status: 500, body: '{"error":"model crashed"}' });
    assert.equal(await generate('生成失败'), '生成失败：请求失败 500 Internal Server Error：{"error":"model crashed"}');
    assert.equal(await app.execute("return document.querySelector('#ai-status').classList.contains('error');"), true);
    assert.deepEqual(await cards(), Object.values(ANSWERS));
  });

  it('takes every key of a custom model name typed into the window, and follows a preset only once one is committed', LIMIT, async () => {
    const choice = () => app.execute(`const custom = document.querySelector('#ai-local-model-custom');
      return [document.querySelector('#ai-local-model-select').value, custom.value, custom.disabled];`);
    await app.click('#ai-local-model-select option[value="custom"]');
    await desktop.xdotool('windowactivate', '--sync', await app.viewableWindow());
    await app.execute("document.querySelector('#ai-local-model-custom').focus();");
    await desktop.xdotool('type', '--delay', '40', 'qwen2.5:7b-instruct');
    await desktop.pressKeys('Tab');
    await app.waitForPage("document.activeElement.id !== 'ai-local-model-custom'");
    assert.deepEqual(await choice(), ['custom', 'qwen2.5:7b-instruct', false]);
    service.requests.length = 0;
    service.answer(localReply(ANSWERS));
    assert.equal(await generate('生成完成'), '生成完成。');
    assert.equal(JSON.parse(service.requests[0].body).model, 'qwen2.5:7b-instruct');

    await app.execute("document.querySelector('#ai-local-model-custom').focus();");
    await desktop.pressKeys('ctrl+a', 'BackSpace');
    await desktop.xdotool('type', '--delay', '40', 'qwen2.5:7b');
    await app.waitForPage("document.querySelector('#ai-local-model-custom').value === 'qwen2.5:7b'");
    assert.deepEqual(await choice(), ['custom', 'qwen2.5:7b', false], 'a preset\'s name still being typed');
    await desktop.pressKeys('Return');
    await app.waitForPage("document.querySelector('#ai-local-model-select').value === 'qwen2.5:7b'");
    assert.deepEqual(await choice(), ['qwen2.5:7b', 'qwen2.5:7b', true]);
  });

  it('sends the online key as a bearer header and writes it nowhere in the data folder', LIMIT, async () => {
    await app.click('#ai-mode option[value="online"]');
    await replaceText('#ai-online-endpoint', `${service.base}/v1`);
    await replaceText('#ai-online-model', 'deepseek-chat');
    await replaceText('#ai-online-key', API_KEY);
    service.requests.length = 0;
    service.answer(chatReply(ANSWERS));
    assert.equal(await generate('生成完成'), '生成完成。');
    const [request] = service.requests;
    assert.deepEqual([request.url, request.headers.authorization], ['/v1/chat/completions', `Bearer ${API_KEY}`]);

    await app.invokeAndForget('quit_app');
    assert.equal(await app.waitForExit(), 0);
    assert.notDeepEqual(filesHolding(app.dataFolder, 'deepseek-chat'), [], 'the stored settings are among the files searched');
    assert.deepEqual(filesHolding(app.dataFolder, API_KEY), []);
  });
});

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startBrowser, openReader, importBook, storedRecord, text, hasClass, focusedId, waitForBoot } from './reader-harness.mjs';
import { closedPort, chatReply, localReply, startFakeAiService } from '../fake-ai-service.mjs';
import { aiPrompt } from '../../src/assistant/request.js';
import { defaultSettings, STORAGE_KEY } from '../../src/state.js';
import { normalizedReaderText, paginate, parseChapters } from '../../src/book/text-pipeline.js';
import { utf8 } from '../book-fixtures.mjs';

const SENTENCE = '她把信折好放进抽屉，窗外的雨一直没有停，远处传来火车的汽笛声。';
const BOOK = Array.from({ length: 6 }, (_, c) => [`第${c + 1}章 雨夜${c + 1}`, ...Array(5).fill(`　　${SENTENCE.repeat(12)}`)].join('\r\n\r\n')).join('\r\n\r\n');
const ANSWERS = { summary: '她收到一封信。', characters: ['她', '寄信人'], recap: '雨一直在下。', hints: '汽笛声。' };
const CARDS = ['#ai-summary', '#ai-characters', '#ai-recap', '#ai-hints'];
const DEFAULT_CARDS = [
  '汇总当前章节或已读上下文的关键剧情。',
  '整理已出现人物、身份、立场和关系变化。',
  '帮你快速想起上次读到这里前发生了什么。',
  '只基于已读内容提示可能重要的信息，避免剧透后文。',
];
const FILLED_CARDS = ['她收到一封信。', '她,寄信人', '雨一直在下。', '汽笛声。'];
const API_KEY = 'sk-glimmer-7f3a9c';

const cards = (page) => Promise.all(CARDS.map((selector) => text(page, selector)));
const status = async (page) => [await text(page, '#ai-status'), await hasClass(page, '#ai-status', 'error')];
const waitForStatus = (page, prefix) =>
  page.waitForFunction((wanted) => document.querySelector('#ai-status').textContent.startsWith(wanted), prefix, { timeout: 20_000 });

async function untilRequests(service, count) {
  for (let waited = 0; service.requests.length < count; waited += 20) {
    if (waited > 10_000) throw new Error(`the service saw ${service.requests.length} requests, not ${count}`);
    await new Promise((resolve) => setTimeout(resolve, 20));
  }
}

async function openLocalAssistant(page, base) {
  await page.keyboard.press('Control+i');
  await page.selectOption('#ai-mode', 'local');
  await page.fill('#ai-local-endpoint', `${base}/`);
}

async function openOnlineAssistant(page, base) {
  await page.keyboard.press('Control+i');
  await page.selectOption('#ai-mode', 'online');
  await page.fill('#ai-online-endpoint', `${base}/v1`);
  await page.fill('#ai-online-model', 'deepseek-chat');
  await page.fill('#ai-online-key', API_KEY);
}

// The settings panel's copies are typed into where the user meets them: Ctrl+F opens that
// panel beneath the assistant panel.
async function openSettingsBeneath(page) {
  await page.locator('#reader').focus();
  await page.keyboard.press('Control+f');
}

describe('the assistant in a browser, without the host', { timeout: 120_000 }, () => {
  let browser;
  let service;
  before(async () => {
    browser = await startBrowser({ viewport: { width: 900, height: 700 } });
    service = await startFakeAiService();
  });
  after(async () => {
    await service?.close();
    await browser?.close();
  });

  test('Ctrl+I opens the panel in mode off: label, default status, no provider block, disabled button', async () => {
    const page = await openReader(browser);
    await page.keyboard.press('Control+i');
    assert.ok(await hasClass(page, '#ai-panel', 'open'));
    assert.equal(await text(page, '#toggle-ai'), '关闭AI');
    assert.equal(await text(page, '#ai-mode-label'), '未启用');
    assert.deepEqual(await status(page), ['先在这里选择本地 Ollama 或在线 API。', false]);
    assert.equal(await text(page, '#ai-config-status'), 'AI 未启用；阅读功能不受影响。');
    assert.ok(await page.locator('#ai-generate').isDisabled());
    assert.equal(await page.getAttribute('#ai-generate', 'aria-busy'), 'false');
    assert.deepEqual(await page.locator('[data-ai-provider]').evaluateAll((blocks) => blocks.map((b) => b.hidden)), [true, true]);
    assert.deepEqual(await cards(page), DEFAULT_CARDS);
    await page.click('#close-ai-panel');
    assert.ok(!(await hasClass(page, '#ai-panel', 'open')));
    assert.equal(await focusedId(page), 'reader');
    await page.click('#toggle-ai');
    assert.ok(await hasClass(page, '#ai-panel', 'open'));
    await page.keyboard.press('Escape');
    assert.ok(!(await hasClass(page, '#ai-panel', 'open')));
    await page.click('#toggle-ai');
    await page.click('#toggle-settings');
    assert.ok(!(await hasClass(page, '#ai-panel', 'open')));
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('both copies of the settings follow each other and the record, trimmed', async () => {
    const page = await openReader(browser);
    await page.keyboard.press('Control+i');
    await page.selectOption('#ai-mode', 'local');
    assert.equal(await page.inputValue('#setting-ai-mode'), 'local');
    assert.equal(await text(page, '#ai-mode-label'), '本地 Ollama · qwen2.5:7b');
    assert.deepEqual(await status(page), ['本地模式已配置：生成时会使用 Ollama 地址和所选模型。', false]);
    assert.deepEqual(await page.locator('[data-ai-provider]').evaluateAll((blocks) => blocks.map((b) => b.hidden)), [false, true]);
    assert.ok(await page.locator('#ai-local-model-custom').isDisabled());
    assert.equal((await storedRecord(page)).settings.aiMode, 'local');

    await page.selectOption('#ai-local-model-select', 'qwen2.5:14b');
    await page.selectOption('#ai-local-model-select', 'custom');
    assert.equal(await text(page, '#ai-mode-label'), '本地 Ollama · 未选择模型');
    assert.equal(await text(page, '#ai-config-status'), '本地模式：请选择模型，并确认 Ollama 地址。');
    assert.ok(await page.locator('#ai-local-model-custom').isEnabled());
    assert.equal(await page.inputValue('#ai-local-model-custom'), '');
    await page.locator('#ai-local-model-custom').pressSequentially('llama3.1:8b');
    await page.keyboard.press('Tab');
    assert.equal(await page.inputValue('#ai-local-model-select'), 'llama3.1:8b');
    assert.ok(await page.locator('#ai-local-model-custom').isDisabled());
    assert.equal(await page.inputValue('#setting-ai-local-model'), 'llama3.1:8b');
    await openSettingsBeneath(page);
    await page.fill('#setting-ai-local-model', 'deepseek-r1:7b');
    assert.equal(await page.inputValue('#ai-local-model-select'), 'deepseek-r1:7b');
    assert.equal(await text(page, '#ai-mode-label'), '本地 Ollama · deepseek-r1:7b');
    await page.fill('#setting-ai-local-model', 'llama3.1:8b');

    await page.selectOption('#setting-ai-mode', 'online');
    assert.equal(await page.inputValue('#ai-mode'), 'online');
    await page.locator('#ai-online-model').pressSequentially('deepseek-chat');
    assert.equal(await text(page, '#ai-config-status'), '在线模式：还需要填写 API 地址、API Key。');
    await page.locator('#ai-online-endpoint').pressSequentially(' https://api.example.com/v1 ');
    assert.equal(await page.inputValue('#ai-online-endpoint'), ' https://api.example.com/v1 ');
    assert.equal(await page.inputValue('#setting-ai-online-endpoint'), 'https://api.example.com/v1');
    await page.locator('#ai-online-key').pressSequentially(` ${API_KEY} `);
    assert.equal(await page.inputValue('#ai-online-key'), ` ${API_KEY} `);
    assert.equal(await page.inputValue('#setting-ai-online-key'), API_KEY);
    assert.equal(await text(page, '#ai-config-status'), '在线模式已配置：API Key 只在本次运行中使用，不写入本地文件。');
    assert.equal(await text(page, '#ai-mode-label'), '在线 API · deepseek-chat');

    const stored = (await storedRecord(page)).settings;
    assert.deepEqual(
      [stored.aiMode, stored.aiLocalModel, stored.aiOnlineEndpoint, stored.aiOnlineModel],
      ['online', 'llama3.1:8b', 'https://api.example.com/v1', 'deepseek-chat'],
    );
    assert.ok(!JSON.stringify(await page.evaluate(() => ({ ...localStorage }))).includes(API_KEY));
    await page.reload();
    await page.keyboard.press('Control+i');
    assert.deepEqual([await page.inputValue('#ai-online-key'), await page.inputValue('#setting-ai-online-key')], ['', '']);
    assert.equal(await page.inputValue('#ai-online-endpoint'), 'https://api.example.com/v1');
    await page.close();
  });

  test('a custom model name is typed whole; the list follows a preset only once the name is committed', async () => {
    const page = await openReader(browser);
    await page.keyboard.press('Control+i');
    await page.selectOption('#ai-mode', 'local');
    const custom = page.locator('#ai-local-model-custom');
    const choice = async () => [await page.inputValue('#ai-local-model-select'), await custom.isEnabled(), await focusedId(page)];
    // As a reader's click would, the list takes the focus from a field that its commit disabled.
    const chooseCustom = async () => {
      await page.focus('#ai-local-model-select');
      await page.selectOption('#ai-local-model-select', 'custom');
    };
    for (const commit of ['Tab', 'Enter']) {
      await chooseCustom();
      await custom.pressSequentially('qwen2.5:7b');
      assert.deepEqual(await choice(), ['custom', true, 'ai-local-model-custom'], `${commit}: a preset's name while typing`);
      assert.equal(await text(page, '#ai-mode-label'), '本地 Ollama · qwen2.5:7b');
      await page.keyboard.press(commit);
      assert.deepEqual((await choice()).slice(0, 2), ['qwen2.5:7b', false], `${commit} commits the preset's name`);
    }

    await chooseCustom();
    await custom.pressSequentially('qwen2.5:7b-instruct');
    assert.equal(await custom.inputValue(), 'qwen2.5:7b-instruct');
    assert.deepEqual(await choice(), ['custom', true, 'ai-local-model-custom']);
    await page.keyboard.press('Tab');
    assert.deepEqual((await choice()).slice(0, 2), ['custom', true]);
    assert.equal(await page.inputValue('#setting-ai-local-model'), 'qwen2.5:7b-instruct');
    assert.equal(await text(page, '#ai-mode-label'), '本地 Ollama · qwen2.5:7b-instruct');
    assert.equal((await storedRecord(page)).settings.aiLocalModel, 'qwen2.5:7b-instruct');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('generating without a book is refused in the error colour', async () => {
    const page = await openReader(browser);
    await openLocalAssistant(page, service.base);
    service.requests.length = 0;
    await page.click('#ai-generate');
    assert.deepEqual(await status(page), ['导入 TXT 后才能生成阅读理解。', true]);
    assert.equal(service.requests.length, 0);
    await page.close();
  });

  // The panel scrolls in a low window: what a click on 生成 changes is brought into view.
  test('a first open in local mode shows the configuration; a reopened panel keeps its status; results scroll into view', async () => {
    const page = await openReader(browser);
    await page.setViewportSize({ width: 900, height: 330 });
    await page.evaluate(([key, endpoint]) => localStorage.setItem(key, JSON.stringify({ settings: { aiMode: 'local', aiLocalEndpoint: endpoint } })),
      [STORAGE_KEY, service.base]);
    await page.reload();
    await waitForBoot(page);
    await page.keyboard.press('Control+i');
    assert.deepEqual(await status(page), ['本地模式已配置：生成时会使用 Ollama 地址和所选模型。', false]);

    const inView = (selector) => page.evaluate((wanted) => {
      const panel = document.querySelector('#ai-panel').getBoundingClientRect();
      const shown = document.querySelector(wanted).getBoundingClientRect();
      return shown.top >= panel.top && shown.bottom <= panel.bottom;
    }, selector);
    // the click is the page's own, so nothing but the handler scrolls the panel
    const generateFromTheTop = () => page.evaluate(() => {
      const panel = document.querySelector('#ai-panel');
      panel.scrollTop = 0;
      document.querySelector('#ai-generate').click();
    });
    await page.evaluate(() => { document.querySelector('#ai-panel').scrollTop = 0; });
    assert.equal(await inView('#ai-status'), false, 'the low window hides the status at first');
    await generateFromTheTop();
    assert.deepEqual(await status(page), ['导入 TXT 后才能生成阅读理解。', true]);
    assert.ok(await inView('#ai-status'), 'the refusal is scrolled into view');

    await page.click('#close-ai-panel');
    await page.keyboard.press('Control+i');
    assert.deepEqual(await status(page), ['导入 TXT 后才能生成阅读理解。', true], 'reopening keeps the last status');

    await importBook(page, '雨夜.txt', utf8(BOOK));
    await page.keyboard.press('Control+i');
    service.answer(localReply(ANSWERS));
    await generateFromTheTop();
    assert.ok(await inView('#ai-generate'), 'the busy button is scrolled into view');
    await waitForStatus(page, '生成完成');
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a local request sends the stretch just read and fills the four cards; a failure keeps them', async () => {
    const page = await openReader(browser);
    await importBook(page, '雨夜.txt', utf8(BOOK));
    for (let turn = 0; turn < 4; turn++) await page.keyboard.press('ArrowRight');
    await openLocalAssistant(page, service.base);
    service.requests.length = 0;
    service.answer('never');
    await page.click('#ai-generate');
    await waitForStatus(page, '生成中');
    assert.equal(await text(page, '#ai-status'), '生成中，正在读取当前页附近内容...');
    assert.deepEqual(
      [await page.locator('#ai-generate').isDisabled(), await text(page, '#ai-generate'), await page.getAttribute('#ai-generate', 'aria-busy')],
      [true, '生成中...', 'true'],
    );
    assert.ok(await hasClass(page, '#ai-generate', 'loading'));
    await untilRequests(service, 1);
    await page.evaluate(async () => (await import('/assistant/actions.js')).handleAiGenerate());
    await new Promise((resolve) => setTimeout(resolve, 300));
    assert.equal(service.requests.length, 1, 'a second start while busy sends nothing');
    await page.close();

    const second = await openReader(browser);
    await importBook(second, '雨夜.txt', utf8(BOOK));
    for (let turn = 0; turn < 4; turn++) await second.keyboard.press('ArrowRight');
    await openLocalAssistant(second, service.base);
    service.requests.length = 0;
    service.answer(localReply(ANSWERS));
    await second.click('#ai-generate');
    await waitForStatus(second, '生成完成');
    assert.deepEqual(await cards(second), FILLED_CARDS);
    assert.deepEqual(await status(second), ['生成完成。', false]);
    assert.ok(await second.locator('#ai-generate').isEnabled());
    assert.ok(!(await hasClass(second, '#ai-generate', 'loading')));

    const [request] = service.requests;
    const normalized = normalizedReaderText(BOOK);
    const pages = paginate(normalized, defaultSettings);
    const prompt = aiPrompt({ bookName: '雨夜', normalizedText: normalized, pages, pageIndex: 4, chapters: parseChapters(normalized) });
    assert.deepEqual([request.method, request.url, request.headers['content-type']], ['POST', '/api/generate', 'application/json']);
    assert.deepEqual(JSON.parse(request.body), { model: 'qwen2.5:7b', prompt, stream: false, options: { temperature: 0.2 } });
    assert.ok(!prompt.includes('\r') && prompt.endsWith(normalized.slice(0, pages.offsetAt(5)).slice(-200)));

    service.answer({ status: 500, body: 'model crashed' });
    await second.click('#ai-generate');
    await waitForStatus(second, '生成失败');
    assert.deepEqual(await status(second), ['生成失败：请求失败 500：model crashed', true]);
    assert.deepEqual(await cards(second), FILLED_CARDS);

    await second.selectOption('#ai-local-model-select', 'deepseek-r1:7b');
    await importBook(second, '另一本.txt', utf8('另一本书的正文。'));
    await second.keyboard.press('Control+i');
    assert.deepEqual(await cards(second), FILLED_CARDS, 'settings and another book leave the answer');
    await second.close();
  });

  test('an online request carries the bearer key, which is found nowhere in local storage', async () => {
    const page = await openReader(browser);
    await importBook(page, '雨夜.txt', utf8(BOOK));
    await openOnlineAssistant(page, service.base);
    service.requests.length = 0;
    service.answer(chatReply(ANSWERS));
    await page.click('#ai-generate');
    await waitForStatus(page, '生成完成');
    assert.deepEqual(await cards(page), FILLED_CARDS);
    const [request] = service.requests;
    assert.deepEqual([request.url, request.headers.authorization], ['/v1/chat/completions', `Bearer ${API_KEY}`]);
    const body = JSON.parse(request.body);
    assert.deepEqual(Object.keys(body), ['model', 'messages', 'temperature', 'stream']);
    assert.deepEqual(body.messages.map((message) => message.role), ['system', 'user']);
    const storage = await page.evaluate(() => Object.entries(localStorage).flat().join('\n'));
    assert.ok(storage.includes('deepseek-chat') && !storage.includes(API_KEY));
    await page.close();
  });

  test('a service that never answers gives the timeout text; a closed port the connection text', async () => {
    const page = await openReader(browser);
    await importBook(page, '雨夜.txt', utf8(BOOK));
    await page.evaluate(async () => {
      (await import('/assistant/transport.js')).aiFetchLimit.timeoutMs = 500;
    });
    await openLocalAssistant(page, service.base);
    service.answer('never');
    await page.click('#ai-generate');
    await waitForStatus(page, '生成失败');
    assert.deepEqual(await status(page), ['生成失败：生成超时：模型或接口超过 90 秒没有返回。', true]);
    assert.ok(await page.locator('#ai-generate').isEnabled());

    await page.fill('#ai-local-endpoint', `http://127.0.0.1:${await closedPort()}`);
    await page.click('#ai-generate');
    await waitForStatus(page, '生成失败：连接');
    assert.deepEqual(await status(page), ['生成失败：连接失败：请检查 API 地址、本地 Ollama 是否启动，或在线接口是否允许桌面应用访问。', true]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });

  test('a key the browser refuses as a header shows the browser\'s own error; a closed port still the connection text', async () => {
    const page = await openReader(browser);
    await importBook(page, '雨夜.txt', utf8(BOOK));
    await openOnlineAssistant(page, service.base);
    await page.fill('#ai-online-key', 'sk-密钥');
    service.requests.length = 0;
    service.answer(chatReply(ANSWERS));
    await page.click('#ai-generate');
    await waitForStatus(page, '生成失败');
    const [refusal, refusalIsError] = await status(page);
    // Chromium's wording for a header value outside Latin-1
    assert.match(refusal, /^生成失败：.*ISO-8859-1/);
    assert.ok(refusalIsError);
    assert.equal(service.requests.length, 0);

    await page.fill('#ai-online-key', API_KEY);
    await page.fill('#ai-online-endpoint', `http://127.0.0.1:${await closedPort()}/v1`);
    await page.click('#ai-generate');
    await waitForStatus(page, '生成失败：连接');
    assert.deepEqual(await status(page), ['生成失败：连接失败：请检查 API 地址、本地 Ollama 是否启动，或在线接口是否允许桌面应用访问。', true]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

describe('the assistant inside the desktop window, against a stand-in relay', { timeout: 60_000 }, () => {
  let browser;
  before(async () => {
    browser = await startBrowser({ viewport: { width: 900, height: 700 } });
  });
  after(async () => {
    await browser?.close();
  });

  // Answers ai_http_post with window.relayAnswer: { text } to succeed, { error } to refuse.
  const fakeRelay = () => {
    window.relayCalls = [];
    window.hostBridge = {
      invoke: (command, args) => {
        if (command !== 'ai_http_post') return Promise.resolve(null);
        window.relayCalls.push(args);
        const { text, error } = window.relayAnswer;
        return error === undefined ? Promise.resolve(text) : Promise.reject(error);
      },
    };
  };
  const answerRelay = (page, answer) => page.evaluate((next) => (window.relayAnswer = next), answer);

  test('requests leave through ai_http_post and its error text follows 生成失败：', async () => {
    const page = await openReader(browser, { initScript: fakeRelay });
    await importBook(page, '雨夜.txt', utf8(BOOK));
    await openLocalAssistant(page, 'http://127.0.0.1:11434');
    await answerRelay(page, { text: localReply(ANSWERS).body });
    await page.click('#ai-generate');
    await waitForStatus(page, '生成完成');
    assert.deepEqual(await cards(page), FILLED_CARDS);
    const [{ request }] = await page.evaluate(() => window.relayCalls);
    assert.deepEqual(Object.keys(request), ['url', 'apiKey', 'body']);
    assert.deepEqual([request.url, request.apiKey, JSON.parse(request.body).model], ['http://127.0.0.1:11434/api/generate', '', 'qwen2.5:7b']);

    await answerRelay(page, { error: '请求失败 500 Internal Server Error：model crashed' });
    await page.click('#ai-generate');
    await waitForStatus(page, '生成失败');
    assert.deepEqual(await status(page), ['生成失败：请求失败 500 Internal Server Error：model crashed', true]);
    assert.deepEqual(await cards(page), FILLED_CARDS);

    await page.selectOption('#ai-mode', 'online');
    await page.fill('#ai-online-endpoint', 'HTTPS://api.example.com/v1');
    await page.fill('#ai-online-model', 'deepseek-chat');
    await openSettingsBeneath(page);
    await page.fill('#setting-ai-online-key', ` ${API_KEY} `);
    await answerRelay(page, { error: 'AI API 地址需要以 http:// 或 https:// 开头' });
    await page.click('#ai-generate');
    await waitForStatus(page, '生成失败');
    assert.deepEqual(await status(page), ['生成失败：AI API 地址需要以 http:// 或 https:// 开头', true]);
    const online = (await page.evaluate(() => window.relayCalls)).at(-1).request;
    assert.deepEqual([online.url, online.apiKey], ['HTTPS://api.example.com/v1/chat/completions', API_KEY]);
    assert.deepEqual(page.errors, []);
    await page.close();
  });
});

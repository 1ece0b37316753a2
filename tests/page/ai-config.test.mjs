import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  aiConfigMessage,
  aiGenerateRefusal,
  aiModeText,
  chosenLocalModel,
  currentKeyOf,
  defaultAiStatus,
  localModelChoice,
} from '../../src/assistant/config.js';
import { defaultSettings, normalizeAiSettings } from '../../src/state.js';

const settings = (overrides = {}) => ({ ...defaultSettings, ...overrides });
const online = (endpoint, model) => settings({ aiMode: 'online', aiOnlineEndpoint: endpoint, aiOnlineModel: model });

test('normalizeAiSettings keeps three modes and trims the four texts in place', () => {
  const cases = [
    [{ aiMode: 'cloud' }, { aiMode: 'off' }],
    [{ aiMode: undefined }, { aiMode: 'off' }],
    [{ aiMode: 'LOCAL' }, { aiMode: 'off' }],
    [{ aiMode: 'online' }, { aiMode: 'online' }],
    [{ aiLocalModel: '  qwen2.5:7b\t' }, { aiLocalModel: 'qwen2.5:7b' }],
    [{ aiLocalEndpoint: '' }, { aiLocalEndpoint: '' }],
    [{ aiOnlineEndpoint: null, aiOnlineModel: undefined }, { aiOnlineEndpoint: '', aiOnlineModel: '' }],
    [{ aiOnlineModel: 7 }, { aiOnlineModel: '7' }],
    [{ aiOnlineEndpoint: '\u3000https://a.example\n' }, { aiOnlineEndpoint: 'https://a.example' }],
  ];
  for (const [given, expected] of cases) {
    const record = settings(given);
    normalizeAiSettings(record);
    assert.deepEqual(record, settings({ ...given, ...expected }), JSON.stringify(given));
  }
});

test('the current key is the panel field while it holds anything, trimmed', () => {
  const cases = [
    ['', '', ''],
    [' sk-panel ', 'sk-settings', 'sk-panel'],
    ['', ' sk-settings ', 'sk-settings'],
    ['   ', 'sk-settings', ''],
  ];
  for (const [panel, settingsField, expected] of cases) assert.equal(currentKeyOf(panel, settingsField), expected);
});

test('the mode label', () => {
  const cases = [
    [settings(), '未启用'],
    [settings({ aiMode: 'local' }), '本地 Ollama · qwen2.5:7b'],
    [settings({ aiMode: 'local', aiLocalModel: '' }), '本地 Ollama · 未选择模型'],
    [online('', 'deepseek-chat'), '在线 API · deepseek-chat'],
    [online('https://a.example', ''), '在线 API · 未配置模型'],
  ];
  for (const [given, expected] of cases) assert.equal(aiModeText(given), expected);
});

describe('the configuration line and the default status', () => {
  const cases = [
    ['off', settings(), '', 'AI 未启用；阅读功能不受影响。', '先在这里选择本地 Ollama 或在线 API。'],
    ['local, configured', settings({ aiMode: 'local' }), '', '本地模式已配置：生成时会使用 Ollama 地址和所选模型。'],
    ['local without a model', settings({ aiMode: 'local', aiLocalModel: '' }), '', '本地模式：请选择模型，并确认 Ollama 地址。'],
    ['local without an address', settings({ aiMode: 'local', aiLocalEndpoint: '' }), '', '本地模式：请选择模型，并确认 Ollama 地址。'],
    ['online, nothing set', online('', ''), '', '在线模式：还需要填写 API 地址、模型、API Key。'],
    ['online, only the model', online('', 'm'), '', '在线模式：还需要填写 API 地址、API Key。'],
    ['online, only the key missing', online('https://a.example', 'm'), '', '在线模式：还需要填写 API Key。'],
    ['online, only the model missing', online('https://a.example', ''), 'sk', '在线模式：还需要填写 模型。'],
    ['online, configured', online('https://a.example', 'm'), 'sk', '在线模式已配置：API Key 只在本次运行中使用，不写入本地文件。'],
  ];
  for (const [name, given, key, message, status = message] of cases) {
    test(name, () => {
      assert.equal(aiConfigMessage(given, key), message);
      assert.equal(defaultAiStatus(given, key), status);
    });
  }
});

test('the local model choice: four presets, anything else is a custom name', () => {
  for (const preset of ['qwen2.5:7b', 'qwen2.5:14b', 'llama3.1:8b', 'deepseek-r1:7b']) assert.equal(localModelChoice(preset), preset);
  for (const custom of ['', 'qwen2.5:32b', 'QWEN2.5:7B', 'custom']) assert.equal(localModelChoice(custom), 'custom');
  for (const typed of ['qwen2.5:7b', 'qwen2.5:7b-instruct', '']) assert.equal(localModelChoice(typed, true), 'custom', `${typed} while typing`);
  const choices = [
    ['llama3.1:8b', 'qwen2.5:7b', 'llama3.1:8b'],
    ['custom', 'qwen2.5:14b', ''],
    ['custom', 'my-model', 'my-model'],
    ['custom', '', ''],
  ];
  for (const [choice, current, expected] of choices) assert.equal(chosenLocalModel(choice, current), expected);
});

test('generating is refused for the first missing piece, in order', () => {
  const cases = [
    [settings(), '', false, '先在这里选择本地 Ollama 或在线 API。'],
    [settings({ aiMode: 'local' }), '', false, '导入 TXT 后才能生成阅读理解。'],
    [online('', ''), '', false, '导入 TXT 后才能生成阅读理解。'],
    [settings({ aiMode: 'local', aiLocalModel: '' }), '', true, '本地模式还需要选择模型，并确认 Ollama 地址。'],
    [settings({ aiMode: 'local', aiLocalEndpoint: '' }), '', true, '本地模式还需要选择模型，并确认 Ollama 地址。'],
    [settings({ aiMode: 'local' }), '', true, null],
    [online('https://a.example', 'm'), '', true, '在线模式还需要填写 API 地址、模型和 API Key。'],
    [online('', 'm'), 'sk', true, '在线模式还需要填写 API 地址、模型和 API Key。'],
    [online('https://a.example', ''), 'sk', true, '在线模式还需要填写 API 地址、模型和 API Key。'],
    [online('https://a.example', 'm'), 'sk', true, null],
  ];
  for (const [given, key, bookOpen, expected] of cases) {
    assert.equal(aiGenerateRefusal(given, key, bookOpen), expected, JSON.stringify([given.aiMode, key, bookOpen]));
  }
});

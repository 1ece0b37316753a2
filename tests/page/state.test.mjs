import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  STORAGE_KEY,
  defaultSettings,
  hasImportedBook,
  initialState,
  loadState,
  sampleText,
  saveState,
  state,
} from '../../src/state.js';

class MemoryStorage {
  constructor(entries = {}) {
    this.items = new Map(Object.entries(entries));
  }
  getItem(key) {
    return this.items.has(key) ? this.items.get(key) : null;
  }
  setItem(key, value) {
    this.items.set(key, String(value));
  }
  removeItem(key) {
    this.items.delete(key);
  }
}

const storedWith = (record) => new MemoryStorage({ [STORAGE_KEY]: typeof record === 'string' ? record : JSON.stringify(record) });

beforeEach(() => Object.assign(state, initialState()));

describe('loadState', () => {
  test('without a record the defaults hold', () => {
    loadState(new MemoryStorage());
    assert.deepEqual(state.settings, defaultSettings);
    assert.equal(state.fileKey, '');
    assert.equal(state.lastBookName, '');
  });

  for (const [name, text] of [['a record that does not parse', '{"settings":'], ['the JSON null', 'null']]) {
    test(`${name} is removed and the defaults hold`, () => {
      const storage = storedWith(text);
      loadState(storage);
      assert.equal(storage.getItem(STORAGE_KEY), null);
      assert.deepEqual(state.settings, defaultSettings);
    });
  }

  test('stored settings overlay the defaults, unknown keys stay, values are not range-checked', () => {
    loadState(storedWith({ settings: { fontSize: 20, width: 500, futureKey: 'kept' } }));
    assert.deepEqual(state.settings, { ...defaultSettings, fontSize: 20, width: 500, futureKey: 'kept' });
  });

  const aiCases = [
    [{ aiMode: 'cloud' }, { aiMode: 'off' }],
    [{ aiLocalModel: '  qwen2.5:7b  ' }, { aiLocalModel: 'qwen2.5:7b' }],
    [{ aiLocalEndpoint: '' }, { aiLocalEndpoint: '' }],
    [{ aiOnlineModel: null }, { aiOnlineModel: '' }],
  ];
  for (const [stored, expected] of aiCases) {
    test(`assistant settings ${JSON.stringify(stored)} become ${JSON.stringify(expected)}`, () => {
      loadState(storedWith({ settings: stored }));
      assert.deepEqual({ ...state.settings, ...expected }, state.settings);
    });
  }

  const bookCases = [
    ['name and key name the last book', { bookName: '三体', fileKey: '三体.txt:9:1' }, '三体', '三体.txt:9:1'],
    ['a key without a name keeps no name', { bookName: '', fileKey: 'k.txt:1:1' }, '', 'k.txt:1:1'],
    ['a name without a key is ignored', { bookName: '三体', fileKey: '' }, '', ''],
  ];
  for (const [name, record, lastBookName, fileKey] of bookCases) {
    test(name, () => {
      loadState(storedWith(record));
      assert.equal(state.lastBookName, lastBookName);
      assert.equal(state.fileKey, fileKey);
      assert.equal(state.bookName, '未导入 TXT');
      assert.equal(state.text, sampleText);
    });
  }
});

describe('saveState', () => {
  test('writes the four fields in order, as compact JSON', () => {
    const storage = new MemoryStorage();
    Object.assign(state, { bookName: '围城', fileKey: '围城.txt:5:6', text: '正文', pageIndex: 3 });
    saveState(storage);
    assert.equal(
      storage.getItem(STORAGE_KEY),
      JSON.stringify({ bookName: '围城', fileKey: '围城.txt:5:6', pageIndex: 3, settings: state.settings }),
    );
  });

  test('while no book is open the record names the last book, never the no-book title', () => {
    const storage = storedWith({ bookName: '围城', fileKey: '围城.txt:5:6' });
    loadState(storage);
    saveState(storage);
    assert.equal(JSON.parse(storage.getItem(STORAGE_KEY)).bookName, '围城');
    Object.assign(state, initialState());
    loadState(storage);
    assert.equal(state.lastBookName, '围城');
  });

  test('a first start stores an empty key, page 0 and the default settings', () => {
    const storage = new MemoryStorage();
    loadState(storage);
    saveState(storage);
    assert.deepEqual(JSON.parse(storage.getItem(STORAGE_KEY)), { bookName: '', fileKey: '', pageIndex: 0, settings: defaultSettings });
  });
});

test('a book counts as open only with a key and a text other than the sample', () => {
  const cases = [
    [{ fileKey: '', text: 'book' }, false],
    [{ fileKey: 'k', text: sampleText }, false],
    [{ fileKey: 'k', text: '' }, false],
    [{ fileKey: 'k', text: 'book' }, true],
  ];
  for (const [fields, expected] of cases) {
    Object.assign(state, fields);
    assert.equal(hasImportedBook(), expected, JSON.stringify(fields));
  }
});

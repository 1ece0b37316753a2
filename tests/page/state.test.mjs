import { test, describe, beforeEach } from 'node:test';
import assert from 'node:assert/strict';
import {
  STORAGE_KEY,
  defaultSettings,
  hasImportedBook,
  initialState,
  loadState,
  onSaveStateFailure,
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

  // The name written is the one the next start's re-import hint will show with this key.
  const namedCases = [
    ['an open book', { bookName: '围城', fileKey: '围城.txt:5:6', text: '正文' }, '围城'],
    ['an imported empty file', { bookName: '空白', fileKey: '空白.txt:0:6', text: '' }, '空白'],
    ['no book, after an earlier one', { lastBookName: '围城', fileKey: '围城.txt:5:6' }, '围城'],
  ];
  for (const [name, fields, bookName] of namedCases) {
    test(`the record names ${name} as ${bookName}`, () => {
      const storage = new MemoryStorage();
      Object.assign(state, { lastBookName: '三体' }, fields);
      saveState(storage);
      assert.equal(JSON.parse(storage.getItem(STORAGE_KEY)).bookName, bookName);
    });
  }

  test('a first start stores an empty key, page 0 and the default settings', () => {
    const storage = new MemoryStorage();
    loadState(storage);
    saveState(storage);
    assert.deepEqual(JSON.parse(storage.getItem(STORAGE_KEY)), { bookName: '', fileKey: '', pageIndex: 0, settings: defaultSettings });
  });
});

// Blocked storage throws on every call; full storage only when written to.
class FailingStorage extends MemoryStorage {
  constructor(entries, failing) {
    super(entries);
    this.failing = new Set(failing);
  }
  fail(method) {
    if (this.failing.has(method)) throw new DOMException(`${method} refused`, method === 'setItem' ? 'QuotaExceededError' : 'SecurityError');
  }
  getItem(key) {
    this.fail('getItem');
    return super.getItem(key);
  }
  setItem(key, value) {
    this.fail('setItem');
    super.setItem(key, value);
  }
  removeItem(key) {
    this.fail('removeItem');
    super.removeItem(key);
  }
}

describe('a storage that fails', () => {
  const record = JSON.stringify({ bookName: '围城', fileKey: '围城.txt:5:6', settings: { fontSize: 22 } });

  const unreadable = [
    ['reading throws', () => new FailingStorage({ [STORAGE_KEY]: record }, ['getItem', 'setItem', 'removeItem'])],
    ['a broken record cannot be removed', () => new FailingStorage({ [STORAGE_KEY]: '{"settings":' }, ['removeItem'])],
    ['there is no storage at all', () => null],
  ];
  for (const [name, storage] of unreadable) {
    test(`when ${name}, loading keeps the defaults`, () => {
      assert.doesNotThrow(() => loadState(storage()));
      assert.deepEqual(state.settings, defaultSettings);
      assert.deepEqual([state.fileKey, state.lastBookName], ['', '']);
    });
  }

  test('the page-global storage that refuses to be looked at leaves the defaults, and saving reports it', () => {
    const reports = [];
    onSaveStateFailure((error) => reports.push(error));
    saveState(new MemoryStorage());
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get() {
        throw new DOMException('access denied', 'SecurityError');
      },
    });
    try {
      assert.doesNotThrow(() => loadState());
      assert.deepEqual(state.settings, defaultSettings);
      assert.doesNotThrow(() => saveState());
      assert.equal(reports.length, 1);
    } finally {
      delete globalThis.localStorage;
      onSaveStateFailure(() => {});
    }
  });

  test('a write that fails is reported once, until a write succeeds again', () => {
    const reports = [];
    onSaveStateFailure((error) => reports.push(error.name));
    const good = new MemoryStorage();
    const full = new FailingStorage({}, ['setItem']);
    try {
      saveState(good);
      loadState(full);
      for (let i = 0; i < 3; i++) assert.doesNotThrow(() => saveState(full));
      assert.deepEqual(reports, ['QuotaExceededError']);
      state.pageIndex = 4;
      saveState(good);
      assert.equal(JSON.parse(good.getItem(STORAGE_KEY)).pageIndex, 4);
      saveState(full);
      saveState(full);
      assert.deepEqual(reports, ['QuotaExceededError', 'QuotaExceededError']);
    } finally {
      onSaveStateFailure(() => {});
    }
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

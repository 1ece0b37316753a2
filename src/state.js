// The page's one state record, its settings and the record it keeps in local storage.

import { NO_PAGES } from './book/page-list.js';
import { defaultSettings, sampleText } from './defaults.js';

// Its starting values sit on the floor below, where pure modules can reach them too; the
// state's readers take them from here.
export { defaultSettings, sampleText };

export const STORAGE_KEY = 'glimmerleaf-state-v1';

export const NO_BOOK_TITLE = '未导入 TXT';

export function initialState() {
  return {
    bookName: NO_BOOK_TITLE,
    lastBookName: '',
    fileKey: '',
    text: sampleText,
    pages: NO_PAGES,
    chapters: [],
    bookmarks: [],
    searchQuery: '',
    searchMatches: [],
    searchIndex: -1,
    pageIndex: 0,
    settings: { ...defaultSettings },
    settingsOpen: false,
    aiPanelOpen: false,
    mini: false,
    ghost: false,
    windowHidden: false,
    memoryReady: false,
    memoryStatus: '',
    memoryStatusError: false,
    memoryList: [],
    memoryUnreadable: false,
    aiStatus: '',
    aiStatusError: false,
    aiLoading: false,
    aiResult: null,
    aiLocalModelTyping: false,
    autoScrollStatus: '',
    shortcutStatus: '',
    shortcutRecording: false,
  };
}

export const state = initialState();

// The book's text as its file decoded, which a memory save sends whole. An import may leave
// it to be made when first read: a second copy of a long book made at once holds up its
// first page, and only a save reads it. Each new text has a version of its own, so what is
// derived from the text can tell that it is stale without reading it.
let bookText = sampleText;
let makeBookText = null;
let bookTextVersion = 0;

Object.defineProperty(state, 'text', {
  enumerable: true,
  get() {
    if (makeBookText) {
      bookText = makeBookText();
      makeBookText = null;
    }
    return bookText;
  },
  set(text) {
    if (text === bookText && !makeBookText) return;
    bookText = text;
    makeBookText = null;
    bookTextVersion++;
  },
});

// `make` gives an imported book's text, never empty.
export function deferBookText(make) {
  bookText = '';
  makeBookText = make;
  bookTextVersion++;
}

export function textVersion() {
  return bookTextVersion;
}

// Timers and flags kept beside the state; an object, because modules cannot assign each
// other's exported bindings. Only `memorySnapshotDirty` is shared: opening a book
// (book/book.js) and adopting or forgetting one (memory/book.js) set it, and memory/save.js
// reads and clears it. Each of the other four belongs to one module: `memorySaveTimer` to
// memory/save.js, `autoScrollFrame` and `autoScrollLastTime` to reading/auto-scroll.js,
// `windowStateSaveTimer` to window/geometry.js.
export const pageVars = {
  memorySaveTimer: null,
  memorySnapshotDirty: false,
  autoScrollFrame: null,
  autoScrollLastTime: 0,
  windowStateSaveTimer: null,
};

export function hasImportedBook() {
  if (state.fileKey === '') return false;
  return makeBookText !== null || (bookText !== '' && bookText !== sampleText);
}

const AI_MODES = ['off', 'local', 'online'];
const AI_TEXT_KEYS = ['aiLocalEndpoint', 'aiLocalModel', 'aiOnlineEndpoint', 'aiOnlineModel'];

export function normalizeAiSettings(settings = state.settings) {
  if (!AI_MODES.includes(settings.aiMode)) settings.aiMode = 'off';
  for (const key of AI_TEXT_KEYS) settings[key] = String(settings[key] ?? '').trim();
}

function nonEmptyText(value) {
  return typeof value === 'string' && value !== '';
}

export const SETTINGS_NOT_SAVED_HINT = '设置无法保存：本地存储已满或被禁用，本次的改动不会保留。';

// The page's local storage, or null where the web view refuses it even to be looked at.
function pageStorage() {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

// A storage that cannot be read leaves the defaults: the page must still open and read.
export function loadState(storage = pageStorage()) {
  let text;
  try {
    text = storage?.getItem(STORAGE_KEY) ?? '{}';
  } catch {
    return;
  }
  let record;
  try {
    record = JSON.parse(text);
  } catch {
    record = null;
  }
  if (record === null) {
    try {
      storage.removeItem(STORAGE_KEY);
    } catch {
      // a record that cannot be removed is overwritten by the first redraw, or never read again
    }
    return;
  }
  if (record.settings && typeof record.settings === 'object' && !Array.isArray(record.settings)) {
    state.settings = { ...defaultSettings, ...record.settings };
  }
  normalizeAiSettings(state.settings);
  if (nonEmptyText(record.bookName) && nonEmptyText(record.fileKey)) state.lastBookName = record.bookName;
  if (nonEmptyText(record.fileKey)) state.fileKey = record.fileKey;
}

// State draws nothing: whoever shows the page's notices is told when the record could not be
// written, once until a write succeeds again, since every redraw writes it.
let reportSaveFailure = () => {};
let saveFailureReported = false;

export function onSaveStateFailure(report) {
  reportSaveFailure = report;
}

export function saveState(storage = pageStorage()) {
  // While no book is open the record still carries the last book's key, so it names that
  // book too: the next start's re-import hint must never read the no-book title.
  const bookName = state.bookName === NO_BOOK_TITLE ? state.lastBookName : state.bookName;
  const record = { bookName, fileKey: state.fileKey, pageIndex: state.pageIndex, settings: state.settings };
  try {
    if (!storage) throw new Error('no local storage');
    storage.setItem(STORAGE_KEY, JSON.stringify(record));
    saveFailureReported = false;
  } catch (error) {
    if (saveFailureReported) return;
    saveFailureReported = true;
    reportSaveFailure(error);
  }
}

// The open book in the page state: importing a file and re-cutting its pages.

import { state, pageVars } from './state.js';
import { els } from './elements.js';
import {
  bookNameOf,
  decodeText,
  fileKeyOf,
  normalizedReaderText,
  pageForOffset,
  paginate,
  parseChapters,
} from './text-pipeline.js';
import { render, setMemoryStatus } from './reader-surface.js';
import { rebuildSearchMatches } from './search.js';

// The normalised text and its chapters depend on the book text alone; a slider or a search
// keystroke must not redo them for a book of millions of characters.
const derived = { text: null, normalized: '', chapters: [] };

function deriveFromText() {
  if (derived.text !== state.text) {
    derived.normalized = normalizedReaderText(state.text);
    derived.chapters = parseChapters(derived.normalized);
    derived.text = state.text;
  }
  return derived;
}

export function bookText() {
  return deriveFromText().normalized;
}

export function currentPageOffset() {
  return state.pages[state.pageIndex]?.offset ?? 0;
}

export function rebuildPages(offset) {
  const anchor = offset ?? currentPageOffset();
  const { normalized, chapters } = deriveFromText();
  state.chapters = chapters;
  state.pages = paginate(normalized, state.settings);
  state.pageIndex = pageForOffset(state.pages, anchor);
  rebuildSearchMatches(anchor);
  render();
}

export async function importFile(file) {
  if (!file) return;
  els.hint.textContent = '正在读取 TXT...';
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    return; // the open book stays; the hint keeps saying the read did not finish
  }
  state.text = decodeText(bytes);
  state.bookName = bookNameOf(file.name);
  state.fileKey = fileKeyOf(file);
  state.bookmarks = [];
  state.pageIndex = 0;
  pageVars.memorySnapshotDirty = true;
  if (state.settings.memoryMode) setMemoryStatus('已导入，正在记住这本书');
  rebuildPages(0);
  els.hint.textContent = '已导入，方向键可直接阅读';
  els.reader.focus();
}

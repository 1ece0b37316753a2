// The open book in the page state: opening a file, re-cutting its pages and moving through
// them. These change the state and return; the caller asks for the redraw.

import { state, pageVars } from './state.js';
import { bookNameOf, decodeText, fileKeyOf, pageForOffset, paginate } from './text-pipeline.js';
import { currentPageOffset, deriveFromText } from './book-text.js';
import { rebuildSearchMatches } from './search-matches.js';

export function rebuildPages(offset) {
  const anchor = offset ?? currentPageOffset();
  const { normalized, chapters } = deriveFromText();
  state.chapters = chapters;
  state.pages = paginate(normalized, state.settings);
  state.pageIndex = pageForOffset(state.pages, anchor);
  rebuildSearchMatches(anchor);
}

// False when the file could not be read; the open book then stays.
export async function openBookFile(file) {
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch {
    return false;
  }
  state.text = decodeText(bytes);
  state.bookName = bookNameOf(file.name);
  state.fileKey = fileKeyOf(file);
  state.bookmarks = [];
  state.pageIndex = 0;
  pageVars.memorySnapshotDirty = true;
  if (state.settings.memoryMode) {
    state.memoryStatus = '已导入，正在记住这本书';
    state.memoryStatusError = false;
  }
  rebuildPages(0);
  return true;
}

export function clampPageIndex() {
  state.pageIndex = Math.min(Math.max(state.pageIndex, 0), Math.max(state.pages.length - 1, 0));
}

// One page on (1) or back (-1); false at that end of the book, where nothing changes.
export function turnPage(step) {
  const atEnd = step > 0 ? state.pageIndex >= state.pages.length - 1 : state.pageIndex <= 0;
  if (atEnd) return false;
  state.pageIndex += step;
  return true;
}

export function goToOffset(offset) {
  state.pageIndex = pageForOffset(state.pages, offset);
}

// The open book in the page state: opening a file, re-cutting its pages and moving through
// them. These change the state and return; the caller asks for the redraw.

import { deferBookText, state, pageVars } from '../state.js';
import { bookNameOf, fileKeyOf, pageForOffset, paginate, visibleStartOffset } from './text-pipeline.js';
import { readBookFile } from './file-reading.js';
import { anchorAtCurrentPage, bookText, deriveFromNormalized, deriveFromText, holdReadingAnchor, readingAnchor } from './text.js';
import { rebuildSearchMatches } from './search-matches.js';
import { END_OF_BOOK_STATUS } from '../reading/auto-scroll-speed.js';

// Without an offset the pages are re-cut under the reading anchor, which stays where it is.
// An offset (an import, a book opened from memory) is a navigation: the page holding it
// becomes the anchor.
export function rebuildPages(offset) {
  const navigating = offset !== undefined && offset !== null;
  const anchor = navigating ? offset : readingAnchor();
  const { normalized, chapters } = deriveFromText();
  // auto-scroll's end of the book that was open says nothing of another
  if (chapters !== state.chapters && state.autoScrollStatus === END_OF_BOOK_STATUS) state.autoScrollStatus = '';
  state.chapters = chapters;
  state.pages = paginate(normalized, state.settings);
  state.pageIndex = pageForOffset(state.pages, anchor);
  rebuildSearchMatches(anchor);
  if (navigating) anchorAtCurrentPage();
  else holdReadingAnchor(anchor);
}

// The chosen file's book, or null when the file could not be read.
export async function readChosenBook(file) {
  try {
    return await readBookFile(file);
  } catch {
    return null;
  }
}

// A book read from its file becomes the open one. A file the reading memory knows comes with
// its `place` ({ offset, bookmarks }), where it opens with its bookmarks; any other opens at
// its start. Either way its text is stored afresh by its next save.
export function openBook(file, book, place = null) {
  deferBookText(book.textAsDecoded);
  deriveFromNormalized(book.normalized);
  state.bookName = bookNameOf(file.name);
  state.fileKey = fileKeyOf(file);
  state.bookmarks = place ? place.bookmarks : [];
  state.pageIndex = 0;
  pageVars.memorySnapshotDirty = true;
  if (state.settings.memoryMode) {
    state.memoryStatus = '已导入，正在记住这本书';
    state.memoryStatusError = false;
  }
  rebuildPages(place ? place.offset : 0);
}

export function clampPageIndex() {
  state.pageIndex = Math.min(Math.max(state.pageIndex, 0), Math.max(state.pages.length - 1, 0));
}

// One page on (1) or back (-1); false at that end of the book, where nothing changes.
export function turnPage(step) {
  const atEnd = step > 0 ? state.pageIndex >= state.pages.length - 1 : state.pageIndex <= 0;
  if (atEnd) return false;
  state.pageIndex += step;
  anchorAtCurrentPage();
  return true;
}

// Every jump to a place in the book (a chapter, a bookmark) goes through here, so the page
// it opens becomes the reading anchor.
export function goToOffset(offset) {
  state.pageIndex = pageForOffset(state.pages, offset);
  anchorAtCurrentPage();
}

// A chapter opens on the page that shows its heading, the page the chapter line names by its
// first visible character. The chapter's offset may lie in the blank lines before the
// heading, which can end the page before it or close a page of their own that is dropped as
// empty.
export function goToChapter(chapter) {
  goToOffset(visibleStartOffset(bookText(), chapter.offset));
}

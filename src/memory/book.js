// The open book as the reading memory changes it: adopting a stored book, forgetting the open
// one, the recent list and the bookmarks. These change the state and return; the caller
// re-cuts the pages or asks for the redraw.

import { state, pageVars, sampleText, NO_BOOK_TITLE } from '../state.js';
import { currentChapter, currentPageOffset } from '../book/text.js';
import { adoptedBook, bookmarkAt, newBookmark, normalizeBookmarks, withStoredBookmarks } from './records.js';
import { NO_PAGES } from '../book/page-list.js';

// A stored book becomes the open one; answers the offset to open it at. It is stored
// already, so its next save is a progress update.
export function adoptMemoryRecord(record) {
  const { offset, ...book } = adoptedBook(record);
  Object.assign(state, book);
  pageVars.memorySnapshotDirty = false;
  return offset;
}

export function resetCurrentBook() {
  Object.assign(state, {
    bookName: NO_BOOK_TITLE,
    lastBookName: '',
    fileKey: '',
    text: sampleText,
    bookmarks: [],
    chapters: [],
    pages: NO_PAGES,
    pageIndex: 0,
  });
  pageVars.memorySnapshotDirty = false;
}

// The open book's bookmarks and the stored ones of the same book, the open book's kept where
// both mark the same page.
export function keepStoredBookmarks(stored) {
  state.bookmarks = withStoredBookmarks(stored, state.bookmarks);
}

// Only a store that read its file answers with its list.
export function setMemoryList(answer) {
  state.memoryList = Array.isArray(answer) ? answer : [];
  state.memoryUnreadable = false;
}

// The bookmark of the current page: { added } with the new one, or { existing } when the page
// has one already and nothing changed.
export function bookmarkCurrentPage() {
  const pageOffset = currentPageOffset();
  const existing = bookmarkAt(state.bookmarks, pageOffset);
  if (existing) return { existing };
  const added = newBookmark({ chapterTitle: currentChapter().title, pageIndex: state.pageIndex, pageOffset });
  state.bookmarks = normalizeBookmarks([...state.bookmarks, added]);
  return { added };
}

export function removeBookmarkById(id) {
  state.bookmarks = state.bookmarks.filter((mark) => mark.id !== id);
}

// Bookmarks: adding one for the current page (the button or Ctrl+B), following and deleting
// them from the list. Every change is stored with the book at once.

import { state, hasImportedBook } from '../state.js';
import { els } from '../elements.js';
import { goToOffset } from '../book/book.js';
import { bookmarkCurrentPage, removeBookmarkById } from './book.js';
import { queueReaderMemorySave, setMemoryStatus } from './save.js';
import { renderHint } from '../reading/reader-view.js';
import { render } from '../render.js';

// Ctrl+B works with the settings panel closed, where the memory status line cannot be seen:
// its outcome is told in the hint line as well.
function tellBookmarkStatus(message, error = false) {
  setMemoryStatus(message, error);
  if (!state.settingsOpen) renderHint(message);
}

export function addBookmark() {
  if (!hasImportedBook()) {
    tellBookmarkStatus('导入 TXT 后才能添加书签', true);
    return;
  }
  const { added, existing } = bookmarkCurrentPage();
  if (existing) {
    tellBookmarkStatus(`这页已有书签：${existing.title}`);
    return;
  }
  tellBookmarkStatus(`已添加书签：第 ${added.pageIndex + 1} 页`);
  render();
  queueReaderMemorySave(0);
}

// By offset, never by the stored page number: the pages may have been cut anew since.
export function goToBookmark(bookmark) {
  if (!bookmark) return;
  goToOffset(bookmark.pageOffset);
  setMemoryStatus(`已跳到书签：${bookmark.title}`);
  render();
  els.reader.focus();
}

export function removeBookmark(id) {
  removeBookmarkById(id);
  setMemoryStatus('已删除书签');
  render();
  queueReaderMemorySave(0);
}

export function handleBookmarkListClick(event) {
  const button = event.target.closest('button[data-bookmark-index]');
  if (!button) return;
  if (button.classList.contains('bookmark-remove')) removeBookmark(button.dataset.bookmarkId);
  else goToBookmark(state.bookmarks[Number(button.dataset.bookmarkIndex)]);
}

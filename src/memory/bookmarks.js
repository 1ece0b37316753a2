// Bookmarks: adding one for the current page (the button or Ctrl+B), following and deleting
// them from the list. Every change is stored with the book at once.

import { state, hasImportedBook } from '../state.js';
import { els } from '../elements.js';
import { goToOffset } from '../book/book.js';
import { bookmarkCurrentPage, removeBookmarkById } from './book.js';
import { queueReaderMemorySave, setMemoryStatus } from './save.js';
import { render } from '../render.js';

export function addBookmark() {
  if (!hasImportedBook()) {
    setMemoryStatus('导入 TXT 后才能添加书签', true);
    return;
  }
  const { added, existing } = bookmarkCurrentPage();
  if (existing) {
    setMemoryStatus(`这页已有书签：${existing.title}`);
    return;
  }
  setMemoryStatus(`已添加书签：第 ${added.pageIndex + 1} 页`);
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

// The reading memory as the reader meets it: the restore at start, the recent list with its
// switch and remove buttons, the two forget buttons and the memory-mode switch.

import { state, saveState, hasImportedBook } from '../state.js';
import { els } from '../elements.js';
import { errorText, hasHost, hostInvoke } from '../host-bridge.js';
import { rebuildPages } from '../book/book.js';
import { currentPageOffset } from '../book/text.js';
import { adoptedBook, isOpenableRecord } from './records.js';
import { adoptMemoryRecord, resetCurrentBook, setMemoryList } from './book.js';
import { bookOpenedBy, chooseBook, coversOpenBook, forgetTookEffect, forgetting, mayOpen } from './choices.js';
import {
  holdSavesWhileForgetting, queueReaderMemorySave, releaseSavesAfterForgetting, saveReaderMemoryNow, sendQueuedSave,
  setMemoryStatus,
} from './save.js';
import { renderMemoryList } from './view.js';
import { renderHint } from '../reading/reader-view.js';
import { render } from '../render.js';

// The remembered book opens at its place as a switch opens it, unless a book the reader chose
// meanwhile has taken its place.
export async function restoreReaderMemory() {
  if (!state.settings.memoryMode) {
    setMemoryStatus('记忆模式已关闭');
    return;
  }
  if (!hasHost()) {
    setMemoryStatus('当前环境不能读取桌面记忆', true);
    return;
  }
  const choice = chooseBook();
  try {
    const record = await hostInvoke('load_reader_memory');
    if (!isOpenableRecord(record)) {
      if (mayOpen(choice, '')) setMemoryStatus('导入 TXT 后会自动记住');
      return;
    }
    if (!mayOpen(choice, adoptedBook(record).fileKey)) return;
    sendQueuedSave();
    const offset = adoptMemoryRecord(record);
    bookOpenedBy(choice);
    showOpenedBook(offset);
    setMemoryStatus(`已恢复：${state.bookName}`);
    renderHint('已恢复上次阅读进度');
  } catch (reason) {
    state.memoryUnreadable = true;
    if (mayOpen(choice, '')) setMemoryStatus(`记忆读取失败：${errorText(reason)}`, true);
  }
}

// A book opened from the memory is cut into its pages at once, so its page turns and
// bookmarks are saved from the start, not only once the start-up has finished.
function showOpenedBook(offset) {
  rebuildPages(offset);
  state.memoryReady = true;
  render();
}

// Where the reader left a file that is being imported again, so that it opens there with its
// bookmarks, as a switch would open it: null for a file the memory does not know. The store
// is asked while the file is read; the open book, when it is that file, gives its own place
// once the file is read. Call the answer when the file has been read.
export function rememberedPlace(fileKey) {
  const stored = fileKey === state.fileKey ? Promise.resolve(null) : storedPlace(fileKey);
  return async () => {
    if (!state.settings.memoryMode || !hasHost()) return null;
    if (fileKey === state.fileKey && hasImportedBook()) return { offset: currentPageOffset(), bookmarks: state.bookmarks };
    return stored;
  };
}

async function storedPlace(fileKey) {
  if (!state.settings.memoryMode || !hasHost() || !state.memoryList.some((entry) => entry.fileKey === fileKey)) return null;
  try {
    const record = await hostInvoke('load_reader_memory_by_key', { fileKey });
    if (record === null || typeof record !== 'object') return null;
    const { offset, bookmarks } = adoptedBook(record);
    return { offset, bookmarks };
  } catch {
    // the book then opens as a new one, which its first save stores whole
    return null;
  }
}

// Quiet: a failure leaves the list as it was and shows nothing.
export async function refreshMemoryList() {
  if (!hasHost()) return;
  try {
    setMemoryList(await hostInvoke('list_reader_memories'));
    renderMemoryList();
  } catch {
    // the list is a convenience; the next save's answer brings it back
    state.memoryUnreadable = true;
  }
}

// The open book is stored first, so its last position is not lost to the switch; a book that
// cannot be stored stays open, with the failure on screen.
export async function openMemoryBook(fileKey) {
  if (!fileKey || !hasHost()) return;
  const choice = chooseBook();
  if (!(await saveReaderMemoryNow()) || !mayOpen(choice, fileKey)) return;
  try {
    const record = await hostInvoke('load_reader_memory_by_key', { fileKey });
    if (!mayOpen(choice, fileKey)) return;
    if (!isOpenableRecord(record)) {
      setMemoryStatus('这本书的记忆不存在', true);
      await refreshMemoryList();
      return;
    }
    sendQueuedSave();
    const offset = adoptMemoryRecord(record);
    bookOpenedBy(choice);
    showOpenedBook(offset);
    setMemoryStatus(`已切换：${state.bookName}`);
    els.reader.focus();
  } catch (reason) {
    if (mayOpen(choice, fileKey)) setMemoryStatus(`切换失败：${errorText(reason)}`, true);
  }
}

function showNoBook() {
  rebuildPages(0);
  render();
}

// A forget closes the open book only when the reader chose that book before the forget.
export async function removeMemoryByKey(fileKey) {
  if (!fileKey || !hasHost()) return;
  const forget = forgetting(fileKey);
  holdSavesWhileForgetting(forget);
  try {
    setMemoryList(await hostInvoke('remove_reader_memory', { fileKey }));
  } catch (reason) {
    releaseSavesAfterForgetting(forget);
    setMemoryStatus(`删除失败：${errorText(reason)}`, true);
    if (coversOpenBook(forget, state.fileKey)) queueReaderMemorySave();
    return;
  }
  releaseSavesAfterForgetting(forget);
  forgetTookEffect(forget);
  if (coversOpenBook(forget, state.fileKey)) {
    resetCurrentBook();
    setMemoryStatus('已清除当前书籍记忆');
    showNoBook();
  } else {
    setMemoryStatus('已删除这本书的记忆');
    renderMemoryList();
  }
}

export async function clearCurrentMemory() {
  if (!hasImportedBook()) {
    setMemoryStatus('当前没有可清除的书籍');
    return;
  }
  await removeMemoryByKey(state.fileKey);
}

// A book the reader chose after the clear stays open, and its next save stores it.
export async function clearAllMemory() {
  if (!hasHost()) {
    setMemoryStatus('当前环境不能清空桌面记忆', true);
    return;
  }
  const forget = forgetting();
  holdSavesWhileForgetting(forget);
  try {
    await hostInvoke('clear_reader_memories');
  } catch (reason) {
    releaseSavesAfterForgetting(forget);
    setMemoryStatus(`清空失败：${errorText(reason)}`, true);
    if (coversOpenBook(forget, state.fileKey)) queueReaderMemorySave();
    return;
  }
  releaseSavesAfterForgetting(forget);
  forgetTookEffect(forget);
  setMemoryList([]);
  const closesOpenBook = coversOpenBook(forget, state.fileKey);
  if (closesOpenBook) resetCurrentBook();
  setMemoryStatus('已清空全部阅读记忆');
  if (closesOpenBook) showNoBook();
  else renderMemoryList();
}

// Turning memory on stores an open book at once, as a whole book when it was imported while
// memory was off. Turning it off cancels nothing: a pending save finds it off and sends nothing.
export function setMemoryMode(on) {
  state.settings.memoryMode = on;
  saveState();
  if (on) {
    setMemoryStatus(hasImportedBook() ? '已开启，正在记住进度' : '导入 TXT 后会自动记住');
    queueReaderMemorySave(0);
  } else {
    setMemoryStatus('记忆模式已关闭');
  }
}

export function handleMemoryListClick(event) {
  const button = event.target.closest('button[data-file-key]');
  if (!button) return;
  if (button.classList.contains('memory-remove')) removeMemoryByKey(button.dataset.fileKey);
  else openMemoryBook(button.dataset.fileKey);
}

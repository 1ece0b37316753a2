// The reading memory as the reader meets it: the restore at start, the recent list with its
// switch and remove buttons, the two forget buttons and the memory-mode switch.

import { state, saveState, hasImportedBook } from './state.js';
import { els } from './elements.js';
import { errorText, hasHost, hostInvoke } from './host-bridge.js';
import { rebuildPages } from './book.js';
import { isOpenableRecord } from './memory-records.js';
import { adoptMemoryRecord, resetCurrentBook, setMemoryList } from './memory-book.js';
import {
  holdSavesWhileForgetting, queueReaderMemorySave, releaseSavesAfterForgetting, saveReaderMemoryNow, setMemoryStatus,
} from './memory-save.js';
import { renderMemoryList } from './memory-view.js';
import { renderHint } from './reader-view.js';
import { render } from './render.js';

// The offset to open the remembered book at, or null when none was restored. Boot cuts the
// pages and draws them next.
export async function restoreReaderMemory() {
  if (!state.settings.memoryMode) {
    setMemoryStatus('记忆模式已关闭');
    return null;
  }
  if (!hasHost()) {
    setMemoryStatus('当前环境不能读取桌面记忆', true);
    return null;
  }
  try {
    const record = await hostInvoke('load_reader_memory');
    if (!isOpenableRecord(record)) {
      setMemoryStatus('导入 TXT 后会自动记住');
      return null;
    }
    const offset = adoptMemoryRecord(record);
    setMemoryStatus(`已恢复：${state.bookName}`);
    renderHint('已恢复上次阅读进度');
    return offset;
  } catch (reason) {
    state.memoryUnreadable = true;
    setMemoryStatus(`记忆读取失败：${errorText(reason)}`, true);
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

// The open book is stored first, so its last position is not lost to the switch.
export async function openMemoryBook(fileKey) {
  if (!fileKey || !hasHost()) return;
  await saveReaderMemoryNow();
  try {
    const record = await hostInvoke('load_reader_memory_by_key', { fileKey });
    if (!isOpenableRecord(record)) {
      setMemoryStatus('这本书的记忆不存在', true);
      await refreshMemoryList();
      return;
    }
    const offset = adoptMemoryRecord(record);
    setMemoryStatus(`已切换：${state.bookName}`);
    rebuildPages(offset);
    render();
    els.reader.focus();
  } catch (reason) {
    setMemoryStatus(`切换失败：${errorText(reason)}`, true);
  }
}

function showNoBook() {
  rebuildPages(0);
  render();
}

export async function removeMemoryByKey(fileKey) {
  if (!fileKey || !hasHost()) return;
  const forgettingOpenBook = fileKey === state.fileKey;
  if (forgettingOpenBook) holdSavesWhileForgetting(fileKey);
  try {
    setMemoryList(await hostInvoke('remove_reader_memory', { fileKey }));
  } catch (reason) {
    setMemoryStatus(`删除失败：${errorText(reason)}`, true);
    if (forgettingOpenBook) {
      releaseSavesAfterForgetting();
      queueReaderMemorySave();
    }
    return;
  }
  if (forgettingOpenBook) releaseSavesAfterForgetting();
  if (fileKey === state.fileKey) {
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

export async function clearAllMemory() {
  if (!hasHost()) {
    setMemoryStatus('当前环境不能清空桌面记忆', true);
    return;
  }
  holdSavesWhileForgetting(state.fileKey);
  try {
    await hostInvoke('clear_reader_memories');
  } catch (reason) {
    releaseSavesAfterForgetting();
    setMemoryStatus(`清空失败：${errorText(reason)}`, true);
    queueReaderMemorySave();
    return;
  }
  releaseSavesAfterForgetting();
  setMemoryList([]);
  resetCurrentBook();
  setMemoryStatus('已清空全部阅读记忆');
  showNoBook();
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

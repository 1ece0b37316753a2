// The reading memory as the reader meets it: the restore at start, the recent list with its
// switch and remove buttons, the two forget buttons and the memory-mode switch.

import { state, saveState, hasImportedBook } from '../state.js';
import { els } from '../elements.js';
import { errorText, hasHost, hostInvoke } from '../host-bridge.js';
import { rebuildPages } from '../book/book.js';
import { currentPageOffset } from '../book/text.js';
import { adoptedBook, isOpenableRecord } from './records.js';
import { adoptMemoryRecord, keepStoredBookmarks, resetCurrentBook, setMemoryList } from './book.js';
import {
  alreadyOpen, bookClosed, bookOpenedBy, chooseBook, coversOpenBook, currentOpenBook, forgetAnswered, forgetting,
  forgettingOpenBook, isStillOpen, mayOpen, openBookPlaceKnown, placeLookedUp, savedBehind,
} from './owner.js';
import { awaitedByFlush, queueReaderMemorySave, saveReaderMemoryNow, sendQueuedSave, setMemoryStatus } from './save.js';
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
    bookOpenedBy(choice, state.fileKey);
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
// bookmarks, as a switch would open it. The store is asked whatever the recent list holds (it
// may not have come yet), and asked while the file is read, behind every save of that book
// sent so far; the open book, when it is that file, gives its own place once the file is read,
// unless a forget of it is on its way. Call the answer when the file has been read: { place,
// lookedUp }, place null for a file the store does not know, lookedUp false while memory is off.
export function rememberedPlace(fileKey) {
  const asking = () => state.settings.memoryMode && hasHost();
  const ownPlace = () => alreadyOpen(fileKey) && !forgettingOpenBook();
  const ask = () => storedPlace(fileKey);
  const early = asking() && !ownPlace() ? question(ask) : null;
  const own = () => ({ place: { offset: currentPageOffset(), bookmarks: state.bookmarks }, lookedUp: true });
  return async () => {
    if (!asking()) return { place: null, lookedUp: !hasHost() };
    if (ownPlace()) return own();
    const fresh = early !== null && !savedBehind(early.asked, fileKey);
    const place = await latestAnswer(fileKey, fresh ? early : question(ask), ask, ownPlace);
    return ownPlace() ? own() : { place, lookedUp: true };
  };
}

// A question to the store, beside the open book as it was asked.
function question(ask) {
  return { asked: currentOpenBook(), answer: ask() };
}

// The store's answer about a book stands only if no save of that book went behind the
// question: one did where the book was open while it was asked and has been left since. The
// store is then asked again, until its answer stands or `settled()` (the book asked for is open
// by then, or the reader has chosen another).
async function latestAnswer(fileKey, asking, ask, settled) {
  for (;;) {
    const answer = await asking.answer;
    if (!savedBehind(asking.asked, fileKey) || settled()) return answer;
    asking = question(ask);
  }
}

async function storedPlace(fileKey) {
  try {
    const record = await hostInvoke('load_reader_memory_by_key', { fileKey });
    if (!isOpenableRecord(record)) return null;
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
    const ask = () => hostInvoke('load_reader_memory_by_key', { fileKey });
    const record = await latestAnswer(fileKey, question(ask), ask, () => !mayOpen(choice, fileKey) || alreadyOpen(fileKey));
    if (!mayOpen(choice, fileKey)) return;
    if (!isOpenableRecord(record)) {
      setMemoryStatus('这本书的记忆不存在', true);
      await refreshMemoryList();
      return;
    }
    if (alreadyOpen(fileKey)) keepOpenBook(choice, record);
    else {
      sendQueuedSave();
      const offset = adoptMemoryRecord(record);
      bookOpenedBy(choice, fileKey);
      showOpenedBook(offset);
    }
    setMemoryStatus(`已切换：${state.bookName}`);
    els.reader.focus();
  } catch (reason) {
    if (mayOpen(choice, fileKey)) setMemoryStatus(`切换失败：${errorText(reason)}`, true);
  }
}

// The open book's own entry: the book was saved before it was asked for, so the page holds
// all the store holds and whatever the reader did since; only a book opened while memory was
// off takes in the stored bookmarks.
function keepOpenBook(choice, record) {
  const book = currentOpenBook();
  if (!book.placeKnown) keepStoredBookmarks(adoptedBook(record).bookmarks);
  bookOpenedBy(choice, state.fileKey);
  render();
}

// The hint line no longer speaks of the book that was closed.
function showNoBook(message) {
  setMemoryStatus(message);
  renderHint(message);
  rebuildPages(0);
  render();
}

// A save queued for the open book is dropped when the forget covers it: the forget holds it.
function startForget(fileKey) {
  const forget = forgetting(fileKey);
  if (coversOpenBook(forget)) queueReaderMemorySave();
  return forget;
}

export async function removeMemoryByKey(fileKey) {
  if (!fileKey || !hasHost()) return;
  await forgetRemembered(fileKey, {
    ask: () => hostInvoke('remove_reader_memory', { fileKey }),
    refusal: '删除失败',
    closedText: '已清除当前书籍记忆',
    keptText: '已删除这本书的记忆',
  });
}

// One forget, of a book (its key) or of every book (null), from the store's answer to the
// lists and the hint line. It closes the open book only when the reader chose that book before
// the forget; a book chosen after it stays open, and its next save stores it. `ask` answers the
// recent list the store keeps.
async function forgetRemembered(fileKey, { ask, refusal, closedText, keptText }) {
  const forget = startForget(fileKey);
  try {
    setMemoryList(await ask());
  } catch (reason) {
    refusedForget(forget, `${refusal}：${errorText(reason)}`);
    return;
  }
  if (closesOpenBook(forget)) showNoBook(closedText);
  else {
    setMemoryStatus(keptText);
    renderMemoryList();
  }
}

// The open book, no longer held by the refused forget, is saved as it would have been.
function refusedForget(forget, message) {
  const heldOpenBook = coversOpenBook(forget);
  forgetAnswered(forget, false);
  setMemoryStatus(message, true);
  if (heldOpenBook) queueReaderMemorySave();
}

function closesOpenBook(forget) {
  const closes = coversOpenBook(forget);
  forgetAnswered(forget, true);
  if (closes) {
    resetCurrentBook();
    bookClosed();
  }
  return closes;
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
  await forgetRemembered(null, {
    ask: async () => {
      await hostInvoke('clear_reader_memories');
      return [];
    },
    refusal: '清空失败',
    closedText: '已清空全部阅读记忆',
    keptText: '已清空全部阅读记忆',
  });
}

// Turning memory on stores an open book at once, as a whole book when it was imported while
// memory was off. Turning it off cancels nothing: a pending save finds it off and sends nothing.
export function setMemoryMode(on) {
  state.settings.memoryMode = on;
  saveState();
  if (on) {
    setMemoryStatus(hasImportedBook() ? '已开启，正在记住进度' : '导入 TXT 后会自动记住');
    if (hasImportedBook() && !openBookPlaceKnown() && hasHost()) awaitedByFlush(lookUpOpenBook());
    else queueReaderMemorySave(0);
  } else {
    setMemoryStatus('记忆模式已关闭');
  }
}

// A book opened while memory was off may be stored already: its stored bookmarks are kept with
// those made since, at the reader's place, before anything is saved over them.
async function lookUpOpenBook() {
  const book = currentOpenBook();
  const place = await storedPlace(state.fileKey);
  if (!isStillOpen(book) || book.placeKnown) return;
  if (place) keepStoredBookmarks(place.bookmarks);
  placeLookedUp(book);
  render();
  queueReaderMemorySave(0);
}

export function handleMemoryListClick(event) {
  const button = event.target.closest('button[data-file-key]');
  if (!button) return;
  if (button.classList.contains('memory-remove')) removeMemoryByKey(button.dataset.fileKey);
  else openMemoryBook(button.dataset.fileKey);
}

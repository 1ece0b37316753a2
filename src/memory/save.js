// Storing the open book in the reading memory: the memory status line and the debounced save.
// The redraw queues a save after every change, so nothing here asks for the redraw; a
// save's answer redraws only the memory regions it changes.

import { state, pageVars, hasImportedBook } from '../state.js';
import { errorText, hasHost, hostInvoke } from '../host-bridge.js';
import { currentPageOffset } from '../book/text.js';
import { memorySaveCall, progressRecord, retriesAsSnapshot } from './records.js';
import { setMemoryList } from './book.js';
import { currentOpenBook, isStillOpen, maySaveOpenBook } from './owner.js';
import { renderMemoryList, renderMemoryStatusLine } from './view.js';

export const MEMORY_SAVE_DELAY_MS = 450;

export function setMemoryStatus(message, error = false) {
  state.memoryStatus = message;
  state.memoryStatusError = error;
  renderMemoryStatusLine();
}

function savesAllowed() {
  return state.memoryReady && state.settings.memoryMode === true && hasImportedBook() && maySaveOpenBook();
}

function cancelPendingSave() {
  clearTimeout(pageVars.memorySaveTimer);
  pageVars.memorySaveTimer = null;
}

// Each call replaces the pending save: a burst of redraws saves once, after the last.
export function queueReaderMemorySave(delay = MEMORY_SAVE_DELAY_MS) {
  cancelPendingSave();
  if (!savesAllowed()) return;
  pageVars.memorySaveTimer = setTimeout(saveReaderMemoryNow, delay);
}

// Saves sent and not yet answered, so a way out can wait for them.
const savesInFlight = new Set();

// Settles when the save is done, with its outcome in the status line: false when the book
// could not be stored, true otherwise (also when there was nothing to store); never rejects.
// A save may start while an earlier one still waits for its answer: the host answers them in
// the order they were sent.
export function saveReaderMemoryNow() {
  return awaitedByFlush(sendReaderMemorySave());
}

// A way out waits for this work too, as it waits for a save.
export function awaitedByFlush(work) {
  savesInFlight.add(work);
  work.finally(() => savesInFlight.delete(work));
  return work;
}

// For the ways out of the reader (closing, quitting, hiding): the queued save is sent now
// rather than after its delay, and this settles once it and every save already sent have
// their answers. A book that opens meanwhile, say a file whose reading finishes, queues a
// save of its own, which goes too. Never rejects.
export async function flushReaderMemorySave() {
  do {
    sendQueuedSave();
    await Promise.all(savesInFlight);
  } while (pageVars.memorySaveTimer !== null || savesInFlight.size > 0);
}

// For a book about to take the open book's place: a page turned on the open one since its
// last save is sent now, while the state still holds it, rather than replaced by the new
// book's save. Not waited for: the host answers saves in the order they were sent.
export function sendQueuedSave() {
  if (pageVars.memorySaveTimer !== null) saveReaderMemoryNow();
}

async function sendReaderMemorySave() {
  cancelPendingSave();
  if (!savesAllowed()) return true;
  if (!hasHost()) {
    setMemoryStatus('当前环境不能写入桌面记忆', true);
    return false;
  }
  const progress = progressRecord({ ...state, pageOffset: currentPageOffset() });
  const { command, args } = memorySaveCall(pageVars.memorySnapshotDirty, progress, state.text);
  // a book left (or opened anew) while its save was on its way: the answer speaks for the
  // book open now neither in the status line nor in whether it still has to be stored whole;
  // the status names the page this save stored, which the reader may have left since
  const book = currentOpenBook();
  try {
    const answer = await hostInvoke(command, args);
    if (Array.isArray(answer)) setMemoryList(answer);
    renderMemoryList();
    if (!isStillOpen(book)) return true;
    pageVars.memorySnapshotDirty = false;
    setMemoryStatus(`已记住：第 ${progress.pageIndex + 1} 页`);
    return true;
  } catch (reason) {
    const message = errorText(reason);
    const bookOpen = isStillOpen(book) && hasImportedBook();
    if (retriesAsSnapshot({ snapshotPending: pageVars.memorySnapshotDirty, message, bookOpen })) {
      pageVars.memorySnapshotDirty = true;
      return saveReaderMemoryNow();
    }
    setMemoryStatus(`记忆保存失败：${message}`, true);
    return false;
  }
}

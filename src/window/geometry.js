// The frameless window's frame duties on the page: remembering where it stood, moving it by
// the top bar, and closing. Geometry is a convenience, so every failure here is swallowed.

import { pageVars } from '../state.js';
import { els } from '../elements.js';
import { currentHostWindow, hasHost, hostInvoke } from '../host-bridge.js';
import { flushReaderMemorySave } from '../memory/save.js';

const RESIZE_SAVE_DELAY_MS = 600;
const DRAG_SAVE_DELAY_MS = 120;

// The top bar's own controls keep their behaviour; a press on them never moves the window.
const NOT_A_DRAG_HANDLE = 'button, label, input, select';

export async function restoreWindowState() {
  if (!hasHost()) return;
  try {
    await hostInvoke('restore_window_state');
  } catch {
    // the host has already put the window where it was; a second try failing changes nothing
  }
}

function cancelPendingSave() {
  clearTimeout(pageVars.windowStateSaveTimer);
  pageVars.windowStateSaveTimer = null;
}

async function saveWindowState() {
  try {
    await hostInvoke('save_window_state');
  } catch {
    // the previous record stays; the next resize, drag or hide saves again
  }
}

export function queueWindowStateSave(delay = RESIZE_SAVE_DELAY_MS) {
  cancelPendingSave();
  if (!hasHost()) return;
  pageVars.windowStateSaveTimer = setTimeout(() => {
    pageVars.windowStateSaveTimer = null;
    saveWindowState();
  }, delay);
}

export async function saveWindowStateNow() {
  cancelPendingSave();
  if (!hasHost()) return;
  await saveWindowState();
}

// From the second press of a quick run of clicks on, a press belongs to the maximise toggle:
// a move started there would hand the pointer to the window manager, which then swallows
// the double click.
async function startWindowDrag(event) {
  if (event.detail >= 2 || event.target.closest?.(NOT_A_DRAG_HANDLE)) return;
  const current = currentHostWindow();
  if (typeof current?.startDragging !== 'function') return;
  try {
    await current.startDragging();
  } catch {
    // a press released before the shell took it moves nothing
  }
  queueWindowStateSave(DRAG_SAVE_DELAY_MS);
}

// A page turned just before closing is saved with the geometry, not lost with its delay.
function saveBeforeClosing() {
  return Promise.all([flushReaderMemorySave(), saveWindowStateNow()]);
}

// Held once: the reading place and the geometry are saved, then the window is asked to close
// again, and that second request goes through. The tray's quit comes this way too.
function holdCloseRequestForSave(current) {
  let closeRequested = false;
  return async (event) => {
    if (closeRequested) return;
    event.preventDefault();
    closeRequested = true;
    await saveBeforeClosing();
    try {
      await current.close();
    } catch {
      // the user asked to close: a refused second request must not leave the window open
      await current.destroy();
    }
  };
}

export async function closeWindow() {
  await saveBeforeClosing();
  if (hasHost()) {
    await hostInvoke('quit_app');
  } else {
    window.close();
  }
}

export function bindWindowDrag() {
  els.dragRegion.addEventListener('mousedown', startWindowDrag);
  window.addEventListener('resize', () => queueWindowStateSave());
  window.addEventListener('beforeunload', () => {
    saveWindowStateNow();
  });
  const current = currentHostWindow();
  if (typeof current?.onCloseRequested === 'function') {
    current.onCloseRequested(holdCloseRequestForSave(current)).catch(() => {});
  }
}

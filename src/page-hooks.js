// The redraw, boot and the key map call into the reading memory, bookmarks, boss key and
// assistant. Those modules install their operations here from main.js; a slot that is still
// empty means the feature is not on this page yet, and its call is skipped.

export const hooks = {
  // the redraw
  renderMemoryList: null,
  renderBookmarks: null,
  updateAiControls: null,
  displayShortcut: null,
  refreshBossKeyHint: null,
  queueReaderMemorySave: null,
  // boot
  restoreReaderMemory: null,
  refreshMemoryList: null,
  initBossShortcut: null,
  // the key map
  toggleAiPanel: null,
  addBookmark: null,
};

// The one redraw, which an action asks for after changing the state: it draws each region
// from the state, returns the reading area to the top of the page, stores the settings record
// and queues the memory save. An action that changes one region only may draw that region
// alone instead, and the appearance and the hint line are drawn by their actions, never here.
// A region's draw call goes in at the place where the region is drawn; the views it calls
// never import this module.

import { saveState } from './state.js';
import { currentPage } from './book/text.js';
import { clampPageIndex } from './book/book.js';
import {
  renderChapters,
  renderModes,
  renderPageButtons,
  renderPageStatus,
  renderReaderContent,
  renderTitles,
  renderToolbar,
  resetReaderScroll,
} from './reading/reader-view.js';
import { renderBookmarks, renderMemoryButtons, renderMemoryList, renderMemoryStatus } from './memory/view.js';
import { queueReaderMemorySave } from './memory/save.js';
import { renderSearchField, updateSearchStatus } from './book/search-view.js';
import { updateAutoScrollControls } from './reading/auto-scroll-view.js';
import { renderBossShortcut } from './window/boss-key-view.js';
import { renderAiResult, updateAiControls } from './assistant/panel.js';

export function render() {
  clampPageIndex();
  renderModes();
  renderTitles();
  renderReaderContent(currentPage());
  renderPageStatus();
  renderToolbar();
  renderMemoryStatus();
  renderSearchField();
  updateSearchStatus();
  updateAutoScrollControls();
  updateAiControls();
  renderAiResult();
  renderMemoryButtons();
  renderMemoryList();
  renderBookmarks();
  renderBossShortcut();
  renderPageButtons();
  resetReaderScroll();
  renderChapters();
  saveState();
  queueReaderMemorySave();
}

// The one redraw of the page, the reading area with its search marks, the chapter list and
// page turning.

import { state, saveState, hasImportedBook, NO_BOOK_TITLE } from './state.js';
import { els } from './elements.js';
import { hooks } from './page-hooks.js';
import { chapterForOffset, pageForOffset } from './text-pipeline.js';
import { bookText, currentPageOffset } from './book.js';
import { lowerPreservingLength } from './text-search.js';
import { updateSearchStatus } from './search.js';
import { updateAutoScrollControls } from './auto-scroll.js';

const LEADING_WHITE_SPACE = /\s*/y;

function leadingWhiteSpaceLength(text, from) {
  LEADING_WHITE_SPACE.lastIndex = from;
  return LEADING_WHITE_SPACE.exec(text)[0].length;
}

export function setMemoryStatus(message, error = false) {
  state.memoryStatus = message;
  state.memoryStatusError = error;
  if (els.memoryStatus) {
    els.memoryStatus.textContent = message;
    els.memoryStatus.classList.toggle('error', error);
  }
}

export function render() {
  const pageCount = state.pages.length;
  state.pageIndex = Math.min(Math.max(state.pageIndex, 0), Math.max(pageCount - 1, 0));
  const page = state.pages[state.pageIndex];
  const chapter = chapterForOffset(state.chapters, page ? page.offset : 0);

  els.app.classList.toggle('mini', state.mini);
  els.app.classList.toggle('ghost', state.ghost);
  els.settingsPanel.classList.toggle('open', state.settingsOpen);
  els.aiPanel.classList.toggle('open', state.aiPanelOpen);

  els.bookTitle.textContent = state.bookName;
  const showReimportHint = state.bookName === NO_BOOK_TITLE && state.lastBookName !== '';
  els.chapterTitle.textContent = showReimportHint ? `上次：${state.lastBookName}，需重新导入` : chapter.title;

  renderReaderContent(page);
  els.pageStatus.textContent = `${state.pageIndex + 1} / ${pageCount}`;

  els.toggleAi.textContent = state.aiPanelOpen ? '关闭AI' : 'AI';
  els.toggleAi.setAttribute('aria-pressed', String(state.aiPanelOpen));
  els.bossKey.textContent = '老板键';
  els.toggleMini.textContent = state.mini ? '退出迷你' : '迷你';
  els.toggleMini.setAttribute('aria-pressed', String(state.mini));
  els.miniRestore.setAttribute('aria-hidden', String(!state.mini));
  els.bossKey.setAttribute('aria-pressed', String(state.windowHidden));

  els.settingMemoryMode.checked = state.settings.memoryMode === true;
  els.memoryStatus.textContent = state.memoryStatus;
  els.memoryStatus.classList.toggle('error', state.memoryStatusError);

  els.searchInput.value = state.searchQuery;
  updateSearchStatus();
  updateAutoScrollControls();
  hooks.updateAiControls?.();

  els.clearCurrentMemory.disabled = !hasImportedBook();
  els.clearAllMemory.disabled = state.memoryList.length === 0 && !hasImportedBook();

  hooks.renderMemoryList?.();
  hooks.renderBookmarks?.();

  if (hooks.displayShortcut) els.settingBossShortcut.value = hooks.displayShortcut(state.settings.bossShortcut);
  els.shortcutStatus.textContent = state.shortcutStatus;
  hooks.refreshBossKeyHint?.();

  els.prevPage.disabled = state.pageIndex <= 0;
  els.nextPage.disabled = state.pageIndex >= pageCount - 1;
  els.reader.scrollTop = 0;
  renderChapters();

  saveState();
  hooks.queueReaderMemorySave?.();
}

// Book text always goes in as text nodes, never as markup.
export function renderReaderContent(page) {
  const text = page ? page.text : '';
  const query = state.searchQuery.trim();
  els.reader.replaceChildren();
  if (!query) {
    els.reader.append(text);
    return;
  }
  const lowerText = lowerPreservingLength(text);
  const lowerQuery = lowerPreservingLength(query);
  const activeOffset = state.searchIndex >= 0 ? state.searchMatches[state.searchIndex]?.offset : undefined;
  const textStart = page ? page.offset + leadingWhiteSpaceLength(bookText(), page.offset) : 0;
  const content = document.createDocumentFragment();
  let cursor = 0;
  for (let found = lowerText.indexOf(lowerQuery); found !== -1; found = lowerText.indexOf(lowerQuery, cursor)) {
    if (found > cursor) content.append(text.slice(cursor, found));
    const mark = document.createElement('mark');
    mark.className = textStart + found === activeOffset ? 'search-hit active' : 'search-hit';
    mark.textContent = text.slice(found, found + query.length);
    content.append(mark);
    cursor = found + query.length;
  }
  if (cursor < text.length) content.append(text.slice(cursor));
  els.reader.append(content);
}

export function renderChapters() {
  const current = chapterForOffset(state.chapters, currentPageOffset());
  const items = state.chapters.map((chapter) => {
    const item = document.createElement('button');
    item.type = 'button';
    item.className = chapter.title === current.title ? 'chapter-item active' : 'chapter-item';
    item.textContent = chapter.title;
    item.title = chapter.title;
    item.addEventListener('click', () => {
      state.pageIndex = pageForOffset(state.pages, chapter.offset);
      render();
    });
    return item;
  });
  els.chapterList.replaceChildren(...items);
}

export function nextPage() {
  if (state.pageIndex >= state.pages.length - 1) return;
  state.pageIndex += 1;
  render();
}

export function prevPage() {
  if (state.pageIndex <= 0) return;
  state.pageIndex -= 1;
  render();
}

export function scrollReader(delta) {
  els.reader.scrollBy({ top: delta, behavior: 'smooth' });
}

// The reading window's regions: its modes and panels, the titles, the reading area with its
// search marks, the status bar, the tool buttons and the chapter list.

import { state, NO_BOOK_TITLE } from '../state.js';
import { els } from '../elements.js';
import { lowerPreservingLength } from '../book/text-search.js';
import { currentChapter, pageTextOffset } from '../book/text.js';
import { scrollWithin } from './scroll-within.js';

export function renderModes() {
  els.app.classList.toggle('mini', state.mini);
  els.app.classList.toggle('ghost', state.ghost);
  renderPanel(els.settingsPanel, state.settingsOpen);
  renderPanel(els.aiPanel, state.aiPanelOpen);
}

// A closed panel still slides out, but the keyboard must neither stay in it nor enter it: a
// hidden slider holding the focus would take the arrows meant for the pages. The focus it
// held goes back to the reading area, the one place the redraw moves it.
function renderPanel(panel, open) {
  const hadFocus = !open && panel.contains(document.activeElement);
  panel.classList.toggle('open', open);
  if (panel.inert === open) panel.inert = !open;
  if (hadFocus) els.reader.focus();
}

// A text is written only when it changes: WebKit lays out again a text written over with the
// same, which a redraw at each slider step would do for every one.
function showText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

export function renderTitles() {
  showText(els.bookTitle, state.bookName);
  const showReimportHint = state.bookName === NO_BOOK_TITLE && state.lastBookName !== '';
  showText(els.chapterTitle, showReimportHint ? `上次：${state.lastBookName}，需重新导入` : currentChapter().title);
}

// What the reading area shows. It is written again only when that changes: a redraw that
// keeps the page, as at each step of a colour or opacity slider, would otherwise lay its text
// out again for nothing, and lose the reader's selection in it.
const readerShows = { text: null, query: '', activeOffset: undefined, textStart: 0 };

function shownAlready(drawn) {
  return Object.keys(drawn).every((key) => readerShows[key] === drawn[key]);
}

// Book text always goes in as text nodes, never as markup.
export function renderReaderContent(page) {
  const text = page ? page.text : '';
  const query = state.searchQuery.trim();
  const activeOffset = query && state.searchIndex >= 0 ? state.searchMatches[state.searchIndex]?.offset : undefined;
  const textStart = query && page ? pageTextOffset(page) : 0;
  const drawn = { text, query, activeOffset, textStart };
  if (shownAlready(drawn)) return;
  Object.assign(readerShows, drawn);
  els.reader.replaceChildren();
  if (!query) {
    els.reader.append(text);
    return;
  }
  const lowerText = lowerPreservingLength(text);
  const lowerQuery = lowerPreservingLength(query);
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

export function renderPageStatus() {
  showText(els.pageStatus, `${state.pageIndex + 1} / ${state.pages.length}`);
}

export function renderToolbar() {
  showText(els.toggleAi, state.aiPanelOpen ? '关闭AI' : 'AI');
  els.toggleAi.setAttribute('aria-pressed', String(state.aiPanelOpen));
  showText(els.bossKey, '老板键');
  showText(els.toggleMini, state.mini ? '退出迷你' : '迷你');
  els.toggleMini.setAttribute('aria-pressed', String(state.mini));
  els.miniRestore.setAttribute('aria-hidden', String(!state.mini));
  els.bossKey.setAttribute('aria-pressed', String(state.windowHidden));
}

export function renderPageButtons() {
  els.prevPage.disabled = state.pageIndex <= 0;
  els.nextPage.disabled = state.pageIndex >= state.pages.length - 1;
}

export function resetReaderScroll() {
  els.reader.scrollTop = 0;
}

// The items carry no handler: a click on the list finds its chapter by the item's place.
// The list is built again only for new chapters; otherwise only the marks move, which spares
// the style and layout of hundreds of new items on every page turn and slider step.
// `revealed` is the item last scrolled into view while the list was shown, or -1.
const chapterListShows = { chapters: null, revealed: -1 };

export function renderChapters() {
  const current = currentChapter();
  const { chapters } = state;
  const items = els.chapterList.children;
  if (chapterListShows.chapters !== chapters || items.length !== chapters.length) {
    const built = chapters.map((chapter) => {
      const item = document.createElement('button');
      item.type = 'button';
      item.className = chapter.title === current.title ? 'chapter-item active' : 'chapter-item';
      item.textContent = chapter.title;
      item.title = chapter.title;
      return item;
    });
    els.chapterList.replaceChildren(...built);
    chapterListShows.chapters = chapters;
    chapterListShows.revealed = -1;
  } else {
    for (let index = 0; index < chapters.length; index++) {
      items[index].classList.toggle('active', chapters[index].title === current.title);
    }
  }
  revealCurrentChapter(chapters.indexOf(current));
}

// The list scrolls on its own and keeps its scroll while hidden: the current chapter's item
// is brought to its middle when the list is shown and whenever the chapter changes, and left
// where the reader scrolled it otherwise. Only a shown list has a layout to scroll.
function revealCurrentChapter(index) {
  const shown = state.settingsOpen && !state.mini && index !== -1 ? index : -1;
  if (shown !== -1 && shown !== chapterListShows.revealed) {
    const item = els.chapterList.children[shown].getBoundingClientRect();
    scrollWithin(els.chapterList, item.top, item.bottom, { centred: true });
  }
  chapterListShows.revealed = shown;
}

export function renderHint(message) {
  els.hint.textContent = message;
}

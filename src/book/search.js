// Search of the whole book as the user types, with the current match shown in the reader.

import { state } from '../state.js';
import { els } from '../elements.js';
import { currentPageOffset, navigationCount } from './text.js';
import { continueSearch, dropSearch, runningSearch, selectSearchMatch, startSearch } from './search-matches.js';
import { revealSearchField, renderSearchField, scrollActiveSearchHit, updateSearchStatus } from './search-view.js';
import { render } from '../render.js';

export function goToSearchMatch(index) {
  if (!selectSearchMatch(index)) {
    updateSearchStatus();
    return;
  }
  updateSearchStatus();
  render();
  scrollActiveSearchHit();
}

// A keystroke searches for at most this long; a longer search (the first over a whole book,
// or the first with letters, which lower-cases the book) goes on in later tasks, so the
// field keeps up with typing, and the next keystroke starts over.
const SEARCH_SLICE_MS = 5;
const slices = new MessageChannel();
let sliceQueued = false;
slices.port1.onmessage = continueTypedSearch;

function queueSlice() {
  if (sliceQueued) return;
  sliceQueued = true;
  slices.port2.postMessage(null);
}

// The keystroke whose search has not been shown yet, with the navigations made before it.
let typedSearch = null;

export function handleSearchInput() {
  state.searchQuery = els.searchInput.value;
  typedSearch = { navigations: navigationCount() };
  if (startSearch(currentPageOffset()) || continueSearch(performance.now() + SEARCH_SLICE_MS)) {
    showTypedSearch();
    return;
  }
  render();
  queueSlice();
}

// A slice goes on with whatever search is running: a newer keystroke's when one replaced the
// search it was queued for. A re-cut of the pages meanwhile finishes the search in one go,
// and the slice only shows it.
function continueTypedSearch() {
  sliceQueued = false;
  if (!typedSearch) return;
  if (!runningSearch() || continueSearch(performance.now() + SEARCH_SLICE_MS)) showTypedSearch();
  else queueSlice();
}

// Typing jumps to the first match at or after the page being read, as if the search had
// ended with the keystroke; a page turn or another jump made while it ran is the reader's
// later word and stands.
function showTypedSearch() {
  const navigated = typedSearch.navigations !== navigationCount();
  typedSearch = null;
  if (state.searchMatches.length && !navigated) goToSearchMatch(state.searchIndex);
  else render();
}

export function clearSearch() {
  typedSearch = null;
  dropSearch();
  renderSearchField();
  updateSearchStatus();
  render();
  els.searchInput.focus();
}

export function focusSearch() {
  state.settingsOpen = true;
  render();
  els.searchInput.focus({ preventScroll: true });
  els.searchInput.select();
  revealSearchField();
}

// While an input method composes a Chinese query, Enter picks its candidate and Escape
// drops the composition; neither is meant for the search.
export function handleSearchKeydown(event) {
  if (event.isComposing) return;
  if (event.key === 'Enter') {
    event.preventDefault();
    event.stopPropagation();
    goToSearchMatch(event.shiftKey ? state.searchIndex - 1 : state.searchIndex + 1);
  } else if (event.key === 'Escape') {
    event.preventDefault();
    event.stopPropagation();
    clearSearch();
  }
}

// Search of the whole book as the user types, with the current match shown in the reader.

import { state } from './state.js';
import { els } from './elements.js';
import { pageForOffset } from './text-pipeline.js';
import { bookText, currentPageOffset } from './book.js';
import { render } from './reader-surface.js';
import { findMatches, isCaseless, lowerPreservingLength, preferredMatchIndex } from './text-search.js';

const lowered = { source: null, text: '' };

function lowerBookText() {
  const normalized = bookText();
  if (lowered.source !== normalized) {
    lowered.text = lowerPreservingLength(normalized);
    lowered.source = normalized;
  }
  return lowered.text;
}

export function rebuildSearchMatches(preferOffset = currentPageOffset()) {
  state.searchMatches = [];
  state.searchIndex = -1;
  const query = state.searchQuery.trim();
  if (query) {
    const lowerQuery = lowerPreservingLength(query);
    const haystack = isCaseless(lowerQuery) ? bookText() : lowerBookText();
    state.searchMatches = findMatches(haystack, lowerQuery);
    if (state.searchMatches.length) state.searchIndex = preferredMatchIndex(state.searchMatches, preferOffset);
  }
  updateSearchStatus();
}

export function updateSearchStatus() {
  const hasQuery = state.searchQuery.trim() !== '';
  const count = state.searchMatches.length;
  if (!hasQuery) els.searchStatus.textContent = '';
  else els.searchStatus.textContent = count ? `${state.searchIndex + 1} / ${count}` : '没有命中';
  els.searchPrev.disabled = count === 0;
  els.searchNext.disabled = count === 0;
  els.clearSearch.disabled = !hasQuery;
}

export function goToSearchMatch(index) {
  const count = state.searchMatches.length;
  if (!count) {
    updateSearchStatus();
    return;
  }
  state.searchIndex = ((index % count) + count) % count;
  state.pageIndex = pageForOffset(state.pages, state.searchMatches[state.searchIndex].offset);
  updateSearchStatus();
  render();
  scrollActiveSearchHit();
}

export function scrollActiveSearchHit() {
  els.reader.querySelector('.search-hit.active')?.scrollIntoView({ block: 'center', inline: 'nearest', behavior: 'instant' });
}

export function handleSearchInput() {
  state.searchQuery = els.searchInput.value;
  rebuildSearchMatches(currentPageOffset());
  if (state.searchMatches.length) goToSearchMatch(state.searchIndex);
  else render();
}

export function clearSearch() {
  state.searchQuery = '';
  state.searchMatches = [];
  state.searchIndex = -1;
  els.searchInput.value = '';
  updateSearchStatus();
  render();
  els.searchInput.focus();
}

export function focusSearch() {
  state.settingsOpen = true;
  render();
  els.searchInput.focus();
  els.searchInput.select();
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

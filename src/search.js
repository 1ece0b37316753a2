// Search of the whole book as the user types, with the current match shown in the reader.

import { state } from './state.js';
import { els } from './elements.js';
import { pageForOffset } from './text-pipeline.js';
import { bookText, currentPageOffset } from './book.js';
import { render } from './reader-surface.js';

// Lower-cases by the locale's rules, but keeps every character whose lower case would change
// the text's length (such as İ), so that positions in the lower-cased text are positions in
// the book text and marks line up with matches.
export function lowerPreservingLength(text) {
  const lower = text.toLocaleLowerCase();
  if (lower.length === text.length) return lower;
  let kept = '';
  for (const character of text) {
    const lowered = character.toLocaleLowerCase();
    kept += lowered.length === character.length ? lowered : character;
  }
  return kept;
}

export function findMatches(lowerText, lowerQuery) {
  const matches = [];
  const step = Math.max(1, lowerQuery.length);
  for (let found = lowerText.indexOf(lowerQuery); found !== -1; found = lowerText.indexOf(lowerQuery, found + step)) {
    matches.push({ offset: found });
  }
  return matches;
}

// The first match at or after the preferred offset; the book's first match when none is.
export function preferredMatchIndex(matches, preferOffset) {
  let low = 0;
  let high = matches.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (matches[middle].offset < preferOffset) low = middle + 1;
    else high = middle;
  }
  return low < matches.length ? low : 0;
}

// No character lower-cases into a caseless one (Chinese, digits, punctuation), so a caseless
// query matches exactly where it stands in the book text, which then need not be lower-cased.
export function isCaseless(text) {
  return text.toLocaleLowerCase() === text && text.toLocaleUpperCase() === text;
}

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

export function handleSearchKeydown(event) {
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

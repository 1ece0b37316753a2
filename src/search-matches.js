// The search's matches over the whole book and which of them is current.

import { state } from './state.js';
import { pageForOffset } from './text-pipeline.js';
import { findMatches, isCaseless, lowerPreservingLength, preferredMatchIndex } from './text-search.js';
import { anchorAtCurrentPage, bookText, currentPageOffset } from './book-text.js';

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
  if (!query) return;
  const lowerQuery = lowerPreservingLength(query);
  const haystack = isCaseless(lowerQuery) ? bookText() : lowerBookText();
  state.searchMatches = findMatches(haystack, lowerQuery);
  if (state.searchMatches.length) state.searchIndex = preferredMatchIndex(state.searchMatches, preferOffset);
}

// Makes the match at `index` (wrapped around) current and opens its page; false, changing
// nothing, when there is no match.
export function selectSearchMatch(index) {
  const count = state.searchMatches.length;
  if (!count) return false;
  state.searchIndex = ((index % count) + count) % count;
  state.pageIndex = pageForOffset(state.pages, state.searchMatches[state.searchIndex].offset);
  anchorAtCurrentPage();
  return true;
}

export function dropSearch() {
  state.searchQuery = '';
  state.searchMatches = [];
  state.searchIndex = -1;
}

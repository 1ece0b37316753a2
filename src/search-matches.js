// The search's matches over the whole book and which of them is current.

import { state } from './state.js';
import { pageForOffset } from './text-pipeline.js';
import {
  findMatches,
  isCaseless,
  lowerPreservingLength,
  narrowMatches,
  overlapsItself,
  preferredMatchIndex,
} from './text-search.js';
import { bookText, currentPageOffset } from './book-text.js';

const lowered = { source: null, text: '' };

function lowerBookText() {
  const normalized = bookText();
  if (lowered.source !== normalized) {
    lowered.text = lowerPreservingLength(normalized);
    lowered.source = normalized;
  }
  return lowered.text;
}

// Matches depend on the book text and the query alone, so a slider move or a re-cut reuses
// them, and typing one more character only checks the places where the shorter query matched.
const RESULTS_KEPT = 8;
const recent = { book: null, results: [] };

function matchesFor(lowerQuery) {
  const normalized = bookText();
  if (recent.book !== normalized) {
    recent.book = normalized;
    recent.results = [];
  }
  const caseless = isCaseless(lowerQuery);
  let narrowFrom = null;
  for (const result of recent.results) {
    if (result.caseless !== caseless) continue;
    if (result.query === lowerQuery) return result.matches;
    const extendsIt = lowerQuery.startsWith(result.query) && !overlapsItself(result.query);
    if (extendsIt && (!narrowFrom || result.query.length > narrowFrom.query.length)) narrowFrom = result;
  }
  const haystack = caseless ? normalized : lowerBookText();
  const matches = narrowFrom ? narrowMatches(haystack, narrowFrom.matches, lowerQuery) : findMatches(haystack, lowerQuery);
  recent.results.unshift({ caseless, query: lowerQuery, matches });
  recent.results.length = Math.min(recent.results.length, RESULTS_KEPT);
  return matches;
}

// The list of matches is shared with the cache; nobody edits it.
export function rebuildSearchMatches(preferOffset = currentPageOffset()) {
  state.searchMatches = [];
  state.searchIndex = -1;
  const query = state.searchQuery.trim();
  if (!query) return;
  state.searchMatches = matchesFor(lowerPreservingLength(query));
  if (state.searchMatches.length) state.searchIndex = preferredMatchIndex(state.searchMatches, preferOffset);
}

// Makes the match at `index` (wrapped around) current and opens its page; false, changing
// nothing, when there is no match.
export function selectSearchMatch(index) {
  const count = state.searchMatches.length;
  if (!count) return false;
  state.searchIndex = ((index % count) + count) % count;
  state.pageIndex = pageForOffset(state.pages, state.searchMatches[state.searchIndex].offset);
  return true;
}

export function dropSearch() {
  state.searchQuery = '';
  state.searchMatches = [];
  state.searchIndex = -1;
}

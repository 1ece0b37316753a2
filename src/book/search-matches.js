// The search's matches over the whole book and which of them is current.

import { state } from '../state.js';
import { pageForOffset, sameText } from './text-pipeline.js';
import {
  findMatchesInPieces,
  isCaseless,
  lowerInPieces,
  lowerPreservingLength,
  narrowMatches,
  overlapsItself,
  preferredMatchIndex,
} from './text-search.js';
import { anchorAtCurrentPage, bookText, currentPageOffset } from './text.js';

// Lower-casing or scanning a book of millions of characters takes longer than a frame, so it
// goes in pieces; a search that runs past its deadline goes on from where it stopped.
const PIECE_LENGTH = 1 << 18;

const lowered = { source: null, text: '' };

// Matches depend on the book text and the query alone, so a slider move or a re-cut reuses
// them, and typing one more character only checks the places where the shorter query matched.
const RESULTS_KEPT = 8;
const recent = { book: null, results: [] };

let running = null;

function keptResults() {
  const normalized = bookText();
  if (!sameText(recent.book, normalized)) {
    recent.book = normalized;
    recent.results = [];
  }
  return recent.results;
}

// The kept matches of this query, or of the longest kept query it extends that cannot
// overlap itself, narrowed; null when there are none.
function matchesFromKept(lowerQuery, caseless) {
  let narrowFrom = null;
  for (const result of keptResults()) {
    if (result.caseless !== caseless) continue;
    if (result.query === lowerQuery) return result.matches;
    const extendsIt = lowerQuery.startsWith(result.query) && !overlapsItself(result.query);
    if (extendsIt && (!narrowFrom || result.query.length > narrowFrom.query.length)) narrowFrom = result;
  }
  if (!narrowFrom) return null;
  const haystack = caseless ? bookText() : lowered.text;
  return keep(lowerQuery, caseless, narrowMatches(haystack, narrowFrom.matches, lowerQuery));
}

function keep(query, caseless, matches) {
  const results = keptResults();
  results.unshift({ caseless, query, matches });
  results.length = Math.min(results.length, RESULTS_KEPT);
  return matches;
}

function* scanBook(normalized, lowerQuery, caseless) {
  let haystack = normalized;
  if (!caseless) {
    if (!sameText(lowered.source, normalized)) {
      lowered.text = yield* lowerInPieces(normalized, PIECE_LENGTH);
      lowered.source = normalized;
    }
    haystack = lowered.text;
  }
  return yield* findMatchesInPieces(haystack, lowerQuery, PIECE_LENGTH);
}

function settle(matches, preferOffset) {
  // The list of matches is shared with the kept results; nobody edits it.
  state.searchMatches = matches;
  if (matches.length) state.searchIndex = preferredMatchIndex(matches, preferOffset);
}

// Starts the search for the current query, preferring the first match at or after
// `preferOffset`. True when it is done; otherwise the matches stay empty and the search
// waits for continueSearch.
export function startSearch(preferOffset = currentPageOffset()) {
  running = null;
  state.searchMatches = [];
  state.searchIndex = -1;
  const query = state.searchQuery.trim();
  if (!query) return true;
  const lowerQuery = lowerPreservingLength(query);
  const caseless = isCaseless(lowerQuery);
  const kept = matchesFromKept(lowerQuery, caseless);
  if (kept) {
    settle(kept, preferOffset);
    return true;
  }
  running = { lowerQuery, caseless, preferOffset, steps: scanBook(bookText(), lowerQuery, caseless) };
  return false;
}

// Goes on with the started search until it is done (true) or `deadline`, a
// performance.now() time, has passed (false).
export function continueSearch(deadline = Infinity) {
  const search = running;
  if (!search) return true;
  for (;;) {
    const step = search.steps.next();
    if (step.done) {
      running = null;
      settle(keep(search.lowerQuery, search.caseless, step.value), search.preferOffset);
      return true;
    }
    if (performance.now() >= deadline) return false;
  }
}

// The search now going on, to tell a later slice whether it is still the one to continue.
export function runningSearch() {
  return running;
}

export function rebuildSearchMatches(preferOffset = currentPageOffset()) {
  if (!startSearch(preferOffset)) continueSearch();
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
  running = null;
  state.searchQuery = '';
  state.searchMatches = [];
  state.searchIndex = -1;
}

// Search of the whole book as the user types, with the current match shown in the reader.

import { state } from './state.js';
import { els } from './elements.js';
import { currentPageOffset } from './book-text.js';
import { dropSearch, rebuildSearchMatches, selectSearchMatch } from './search-matches.js';
import { renderSearchField, scrollActiveSearchHit, updateSearchStatus } from './search-view.js';
import { render } from './render.js';

export function goToSearchMatch(index) {
  if (!selectSearchMatch(index)) {
    updateSearchStatus();
    return;
  }
  updateSearchStatus();
  render();
  scrollActiveSearchHit();
}

export function handleSearchInput() {
  state.searchQuery = els.searchInput.value;
  rebuildSearchMatches(currentPageOffset());
  if (state.searchMatches.length) goToSearchMatch(state.searchIndex);
  else render();
}

export function clearSearch() {
  dropSearch();
  renderSearchField();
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

// The search section of the settings panel, and the current match in the reading area.

import { state } from '../state.js';
import { els } from '../elements.js';
import { runningSearch } from './search-matches.js';
import { scrollWithin } from '../reading/scroll-within.js';

export function renderSearchField() {
  els.searchInput.value = state.searchQuery;
}

export function updateSearchStatus() {
  const hasQuery = state.searchQuery.trim() !== '';
  const count = state.searchMatches.length;
  if (!hasQuery) els.searchStatus.textContent = '';
  else if (runningSearch()) els.searchStatus.textContent = '正在搜索…';
  else els.searchStatus.textContent = count ? `${state.searchIndex + 1} / ${count}` : '没有命中';
  els.searchPrev.disabled = count === 0;
  els.searchNext.disabled = count === 0;
  els.clearSearch.disabled = !hasQuery;
}

export function scrollActiveSearchHit() {
  els.reader.querySelector('.search-hit.active')?.scrollIntoView({ block: 'center', inline: 'nearest', behavior: 'instant' });
}

// The field with its match count below it, in view in the settings panel, which scrolls: a
// focus's own scrolling leaves the field cut off at the panel's edge, or out of view while
// the panel has only just opened.
export function revealSearchField() {
  scrollWithin(els.settingsPanel, els.searchInput.getBoundingClientRect().top, els.searchStatus.getBoundingClientRect().bottom);
}

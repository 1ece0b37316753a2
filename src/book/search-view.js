// The search section of the settings panel, and the current match in the reading area.

import { state } from '../state.js';
import { els } from '../elements.js';
import { runningSearch } from './search-matches.js';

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

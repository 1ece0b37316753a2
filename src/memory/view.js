// The reading-memory and bookmark sections of the settings panel. The entries carry no
// handler: one click handler on each list finds the entry by the data on its buttons.

import { state, hasImportedBook } from '../state.js';
import { els } from '../elements.js';
import { currentPageOffset } from '../book/text.js';
import { RECENT_LIST_LIMIT, UNNAMED_BOOK_NAME } from './records.js';

// The status line alone, also drawn between redraws; a page without it draws nothing.
export function renderMemoryStatusLine() {
  if (!els.memoryStatus) return;
  els.memoryStatus.textContent = state.memoryStatus;
  els.memoryStatus.classList.toggle('error', state.memoryStatusError);
}

export function renderMemoryStatus() {
  els.settingMemoryMode.checked = state.settings.memoryMode === true;
  renderMemoryStatusLine();
}

// Clearing everything is the one way out of a store that cannot be read, so it is offered then.
export function renderMemoryButtons() {
  els.clearCurrentMemory.disabled = !hasImportedBook();
  els.clearAllMemory.disabled = state.memoryList.length === 0 && !hasImportedBook() && !state.memoryUnreadable;
}

function element(tag, className, text) {
  const node = document.createElement(tag);
  node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// An entry: the open button (a title above a note) and the remove button "删".
function listEntry(kind) {
  const item = element('div', `${kind}-item`);
  const open = element('button', `${kind}-open`);
  const remove = element('button', `${kind}-remove`, '删');
  open.type = 'button';
  remove.type = 'button';
  open.append(element('span', `${kind}-name`), element('span', `${kind}-note`));
  item.append(open, remove);
  return item;
}

function fillEntry(item, kind, { active, title, label, note, removeTip, data }) {
  const [open, remove] = item.children;
  const [name, noteText] = open.children;
  item.className = active ? `${kind}-item active` : `${kind}-item`;
  open.title = title;
  remove.title = removeTip;
  name.textContent = label;
  noteText.textContent = note;
  Object.assign(open.dataset, data);
  Object.assign(remove.dataset, data);
}

// Every redraw and every save answer draws these lists again. When they still hold the same
// entries in the same order, the buttons stay and only their texts and marks change: a
// button replaced between the press and the release of the pointer would lose the click.
// A list that changed is built anew, so a press never ends on another entry's button.
function showEntries(list, kind, entries, key) {
  const items = list.children;
  const sameEntries = items.length === entries.length
    && entries.every((entry, index) => items[index].firstElementChild?.dataset[key] === entry.data[key]);
  if (!sameEntries) list.replaceChildren(...entries.map(() => listEntry(kind)));
  entries.forEach((entry, index) => fillEntry(items[index], kind, entry));
}

export function renderMemoryList() {
  if (!els.memoryList) return;
  const entries = state.memoryList.slice(0, RECENT_LIST_LIMIT);
  if (entries.length === 0) {
    els.memoryList.replaceChildren(element('div', 'memory-empty', '暂无最近阅读'));
    return;
  }
  showEntries(els.memoryList, 'memory', entries.map((entry) => ({
    active: entry.fileKey === state.fileKey,
    title: String(entry.bookName ?? ''),
    label: entry.bookName || UNNAMED_BOOK_NAME,
    note: `第 ${(entry.pageIndex ?? 0) + 1} 页`,
    removeTip: '删除这本书的记忆',
    data: { fileKey: String(entry.fileKey ?? '') },
  })), 'fileKey');
}

// Every stored list is repaired when it comes in, so the list is drawn as it is.
export function renderBookmarks() {
  if (!els.bookmarkList) return;
  const bookOpen = hasImportedBook();
  if (els.addBookmark) els.addBookmark.disabled = !bookOpen;
  if (!bookOpen || state.bookmarks.length === 0) {
    const note = bookOpen ? '当前书还没有书签' : '导入 TXT 后可添加书签';
    els.bookmarkList.replaceChildren(element('div', 'bookmark-empty', note));
    return;
  }
  const pageOffset = currentPageOffset();
  showEntries(els.bookmarkList, 'bookmark', state.bookmarks.map((mark, index) => ({
    active: mark.pageOffset === pageOffset,
    title: mark.title,
    label: mark.title,
    note: `第 ${mark.pageIndex + 1} 页`,
    removeTip: '删除这个书签',
    data: { bookmarkIndex: String(index), bookmarkId: mark.id },
  })), 'bookmarkId');
}

// The page's rules for the records it exchanges with the reading memory: what it sends, how
// it takes a stored book or bookmark list in, and the retry rule of a failed save. Pure:
// values in, values out.

export const RECENT_LIST_LIMIT = 8;
export const RESTORED_BOOK_NAME = '已恢复 TXT';
export const UNNAMED_BOOK_NAME = '未命名 TXT';
export const NO_CHAPTER_TITLE = '正文';
export const NOT_STORED_MARK = '未找到';

const integerOr = (value, fallback) => (Number.isInteger(value) ? value : fallback);
const nonEmptyText = (value) => value !== undefined && value !== null && String(value) !== '';

// The light record of a save while reading, members in the order the host declares them.
export function progressRecord({ bookName, fileKey, pageIndex, pageOffset, bookmarks }) {
  return { bookName, fileKey, pageIndex, pageOffset, bookmarks };
}

// The call that stores the open book: its whole text once, then only where the reader is.
export function memorySaveCall(snapshot, progress, text) {
  return snapshot
    ? { command: 'save_reader_memory', args: { memory: { ...progress, text } } }
    : { command: 'update_reader_progress', args: { progress } };
}

// A progress update of a book the store does not know is answered by one whole-book save.
// Only then: a failed snapshot is reported, and after an import the next save sends the new
// book's text anyway.
export function retriesAsSnapshot({ snapshotPending, message, bookOpen }) {
  return !snapshotPending && bookOpen && message.includes(NOT_STORED_MARK);
}

// Whether an answer of load_reader_memory(_by_key) holds a book that can be opened.
export function isOpenableRecord(record) {
  return typeof record?.text === 'string' && record.text !== '';
}

// The open-book fields of a stored book, and the offset to open it at (0 when the stored one
// is not a whole number). A record without a key is named after its title, so it can be
// stored again as a book of its own. Places and bookmarks past the end of the text are
// brought to its end: the store takes back only what the page can write exactly, and a number
// past 2^53 would come back to it as a fraction and block every save of the book.
export function adoptedBook(record, now = Date.now()) {
  const bookName = nonEmptyText(record.bookName) ? String(record.bookName) : RESTORED_BOOK_NAME;
  const intoText = (value) => Math.min(value, record.text.length);
  return {
    bookName,
    lastBookName: bookName,
    fileKey: nonEmptyText(record.fileKey) ? String(record.fileKey) : `memory:${bookName}`,
    text: record.text,
    pageIndex: intoText(integerOr(record.pageIndex, 0)),
    bookmarks: normalizeBookmarks(record.bookmarks, now).map((mark) => ({
      ...mark,
      pageIndex: intoText(mark.pageIndex),
      pageOffset: intoText(mark.pageOffset),
      createdAt: Math.min(mark.createdAt, Number.MAX_SAFE_INTEGER),
    })),
    offset: intoText(integerOr(record.pageOffset, 0)),
  };
}

// A repaired copy of a stored list, in reading order; equal offsets keep their order (the
// sort is stable).
export function normalizeBookmarks(value, now = Date.now()) {
  if (!Array.isArray(value)) return [];
  return value
    .map((item) => {
      const mark = item !== null && typeof item === 'object' ? item : {};
      const pageIndex = integerOr(mark.pageIndex, 0);
      const createdAt = Number(mark.createdAt);
      return {
        id: nonEmptyText(mark.id) ? String(mark.id) : `${mark.pageOffset || 0}-${mark.createdAt || now}`,
        title: nonEmptyText(mark.title) ? String(mark.title) : `第 ${pageIndex + 1} 页`,
        pageIndex,
        pageOffset: integerOr(mark.pageOffset, 0),
        createdAt: Number.isFinite(createdAt) ? createdAt : now,
      };
    })
    .sort((a, b) => a.pageOffset - b.pageOffset);
}

// Both lists in one, without a second bookmark on a page: the current one's is kept there.
export function withStoredBookmarks(stored, current) {
  const marked = new Set(current.map((mark) => mark.pageOffset));
  return normalizeBookmarks([...stored.filter((mark) => !marked.has(mark.pageOffset)), ...current]);
}

export function bookmarkTitle(chapterTitle, pageIndex) {
  return `${chapterTitle || NO_CHAPTER_TITLE} · 第 ${pageIndex + 1} 页`;
}

// The clock, a hyphen and up to six base-36 characters of a random fraction.
export function bookmarkId(now, random = Math.random()) {
  return `${now}-${random.toString(36).split('.')[1]?.slice(0, 6) ?? ''}`;
}

export function newBookmark({ chapterTitle, pageIndex, pageOffset, now = Date.now(), random = Math.random() }) {
  return { id: bookmarkId(now, random), title: bookmarkTitle(chapterTitle, pageIndex), pageIndex, pageOffset, createdAt: now };
}

export function bookmarkAt(bookmarks, pageOffset) {
  return bookmarks.find((mark) => mark.pageOffset === pageOffset);
}

// A full reading memory for the end-to-end tests: reader-memory.json in a data folder holding
// twenty remembered books of several MB each, as the program writes it, so that every save
// the program makes rewrites the whole large file and takes seconds. The books are made from
// a fixed seed, so every run gets the same bytes. Hand `dataHome` to `desktop.launch`.
import fs from 'node:fs';
import path from 'node:path';
import { APP_IDENTIFIER } from './harness.mjs';

export const MEMORY_FILE_NAME = 'reader-memory.json';
export const FULL_LIBRARY_BOOKS = 20;
export const FULL_LIBRARY_BOOK_BYTES = 6 * 1024 * 1024;

// A book's chapter is about this many UTF-8 bytes, so a book of 6 MB has some 400 headings.
const CHAPTER_BYTES = 15_000;
// The newest book was stored at this time, each later one a minute before the one above it.
const NEWEST_UPDATED_AT = 1_765_000_000_000;
// The book files' modification times, whole seconds, so that the page's key is the same
// whatever precision the file system keeps.
const FILE_MODIFIED_AT = 1_764_000_000_000;

const NAMES = ['长夜', '山河', '归途', '旧城', '雨巷', '远山', '孤舟', '春潮', '寒江', '暮雪'];
const SENTENCES = [
  '他推开院门，看见那棵老槐树还在，风从山口吹过来，叶子沙沙作响。',
  '雨一直没有停，窗外传来远处火车的汽笛声。',
  '她把信折好，放进抽屉最里面，像是藏起了一整个冬天。',
  '河面上起了雾，渡船的灯一明一暗，船夫低声哼着旧曲。',
  '街角的茶馆还开着，掌柜拨着算盘，炉子上的水壶咕嘟作响。',
  '山路越走越窄，石阶上长满青苔，远处隐约有钟声传来。',
  '“明天再说吧。”他笑了笑，转身消失在人群里。',
  '那年秋天，城里来了一个说书人，每晚都讲到三更。',
];

const SENTENCE_BYTES = SENTENCES.map((sentence) => Buffer.byteLength(sentence));
const INDENT = '　　';
const INDENT_BYTES = Buffer.byteLength(INDENT);
const BLOCK_BREAK = '\n\n';

// A fixed linear congruential sequence, one per book; its high bits, since the low ones of
// such a sequence repeat after a few steps.
function seededRandom(seed) {
  let state = seed;
  return (n) => {
    state = (state * 1103515245 + 12345) & 0x7fffffff;
    return (state >>> 16) % n;
  };
}

const bookName = (index) => `${NAMES[index % NAMES.length]}${Math.floor(index / NAMES.length) + 1}`;

/**
 * The text of book `index` (0-based) of about `bookBytes` bytes of UTF-8: chapters headed
 * "第N章 …" on a line of their own, paragraphs of sentences picked from a fixed seed, LF line
 * ends (the page's normalised text is the text itself, so offsets into it are offsets here).
 */
export function fullLibraryBookText(index, bookBytes = FULL_LIBRARY_BOOK_BYTES) {
  const random = seededRandom(index + 1);
  const name = bookName(index);
  const blocks = [];
  let bytes = 0;
  const add = (block, blockBytes) => {
    blocks.push(block);
    bytes += blockBytes + BLOCK_BREAK.length;
  };
  for (let chapter = 1; bytes < bookBytes; chapter++) {
    const heading = `第${chapter}章 ${name}之${chapter}`;
    const chapterEnd = bytes + CHAPTER_BYTES;
    add(heading, Buffer.byteLength(heading));
    while (bytes < chapterEnd) {
      let paragraph = INDENT;
      let paragraphBytes = INDENT_BYTES;
      for (let count = 3 + random(5); count > 0; count--) {
        const pick = random(SENTENCES.length);
        paragraph += SENTENCES[pick];
        paragraphBytes += SENTENCE_BYTES[pick];
      }
      add(paragraph, paragraphBytes);
    }
  }
  return blocks.join(BLOCK_BREAK);
}

// Where each chapter opens, as the page finds its headings: offsets in UTF-16 code units.
function chapterOffsets(text) {
  const offsets = [0];
  for (let at = text.indexOf('\n\n第'); at !== -1; at = text.indexOf('\n\n第', at + 2)) offsets.push(at + 1);
  return offsets;
}

function describedBook(index, bookBytes, text) {
  const fileName = `${bookName(index)}.txt`;
  const size = Buffer.byteLength(text);
  const lastModified = FILE_MODIFIED_AT + index * 1000;
  return {
    bookName: bookName(index), fileName, fileKey: `${fileName}:${size}:${lastModified}`, size, lastModified,
    chapters: chapterOffsets(text), updatedAt: NEWEST_UPDATED_AT - index * 60_000,
    text: () => fullLibraryBookText(index, bookBytes),
  };
}

// A bookmark's members in the host's order.
const bookmarkRecord = ({ id, title, pageIndex, pageOffset, createdAt }) => ({ id, title, pageIndex, pageOffset, createdAt });

/**
 * Writes reader-memory.json with `books` books of about `bookBytes` bytes each into the data
 * folder under `dataHome`, newest first, as the program stores them (compact JSON, members
 * in the host's order). `activeFileKey` defaults to the newest book's key; `place(index,
 * book)` may give a book { pageIndex, pageOffset, bookmarks } (default: the start, none).
 * Returns { dataHome, dataFolder, memoryFile, books }, each book described by its bookName,
 * fileName, fileKey, size, lastModified, chapters (offsets), place, updatedAt and `text()`.
 */
export function makeFullLibrary(dataHome, {
  books = FULL_LIBRARY_BOOKS,
  bookBytes = FULL_LIBRARY_BOOK_BYTES,
  activeFileKey,
  place = () => ({}),
} = {}) {
  const dataFolder = path.join(dataHome, APP_IDENTIFIER);
  fs.mkdirSync(dataFolder, { recursive: true, mode: 0o700 });
  const memoryFile = path.join(dataFolder, MEMORY_FILE_NAME);
  const described = [];
  const fd = fs.openSync(memoryFile, 'w', 0o600);
  try {
    // the active key, the newest book's by default, comes first in the file
    const opening = (newestKey) => `{"activeFileKey":${JSON.stringify(activeFileKey === undefined ? newestKey : activeFileKey)},"books":[`;
    if (books === 0) fs.writeSync(fd, opening(null));
    for (let index = 0; index < books; index++) {
      const text = fullLibraryBookText(index, bookBytes);
      const book = describedBook(index, bookBytes, text);
      const { pageIndex = 0, pageOffset = 0, bookmarks = [] } = place(index, book);
      Object.assign(book, { pageIndex, pageOffset, bookmarks: bookmarks.map(bookmarkRecord) });
      described.push(book);
      fs.writeSync(fd, index === 0 ? opening(book.fileKey) : ',');
      fs.writeSync(fd, JSON.stringify({
        bookName: book.bookName, fileKey: book.fileKey, text,
        pageIndex, pageOffset, bookmarks: book.bookmarks, updatedAt: book.updatedAt,
      }));
    }
    fs.writeSync(fd, ']}');
  } finally {
    fs.closeSync(fd);
  }
  return { dataHome, dataFolder, memoryFile, books: described };
}

/**
 * Writes a remembered book's file into `folder` with the size and modification time its key
 * was made from, so that choosing it in the page finds the book in the store; returns its path.
 */
export function writeFullLibraryBookFile(book, folder) {
  const file = path.join(folder, book.fileName);
  fs.writeFileSync(file, book.text());
  const modified = new Date(book.lastModified);
  fs.utimesSync(file, modified, modified);
  return file;
}

// The one owner of the open book's memory. The reader's acts on it reach it in the order they
// are made: opening a book (an import, a switch or a reload from the recent list, the restore
// at start) and forgetting books (one, or all). The store's answers reach it in the order they
// were asked for, since the store answers one at a time. An answer is judged against the acts
// as they stand when it arrives: it takes effect only where it undoes nothing the reader did
// since; otherwise what the reader did is kept and the answer is dropped. An answer about a
// book saved behind the question (open while it was asked, and left since) is asked again.

import { state, hasImportedBook } from '../state.js';

let actsMade = 0;

// The open book as this owner knows it: the act that opened it (0: none since the page began),
// its key ('' for none) and whether the store has been asked for its place and bookmarks (a
// file opened while memory was off has not). A new object for every opening, so an answer can
// tell whether the book it was asked for is still the one open; each leads to the one opened
// after it, so a question can tell which books were open while it was asked.
let openBook = { act: 0, fileKey: '', placeKnown: true, next: null };

function replaceOpenBook(book) {
  openBook.next = book;
  openBook = book;
}

// Forgets on their way to the store, and forgets answered while an opening made before them
// may still be on its way.
let forgets = [];

const covers = (forget, fileKey) => forget.fileKey === null || forget.fileKey === fileKey;

function dropSettledForgets() {
  forgets = forgets.filter((forget) => !forget.answered || forget.act > openBook.act);
}

// An opening made now.
export function chooseBook() {
  return { act: ++actsMade };
}

// An opening's answer opens its book unless the reader opened another since, or a forget made
// since covered it.
export function mayOpen(opening, fileKey) {
  return opening.act > openBook.act
    && !forgets.some((forget) => forget.answered && opening.act < forget.act && covers(forget, fileKey));
}

export function bookOpenedBy(opening, fileKey, { placeKnown = true } = {}) {
  replaceOpenBook({ act: opening.act, fileKey, placeKnown, next: null });
  dropSettledForgets();
}

// A forget closed the open book: answers about it no longer speak for what is open.
export function bookClosed() {
  replaceOpenBook({ act: openBook.act, fileKey: '', placeKnown: true, next: null });
}

// The book an opening asks for is open: its place and bookmarks in the page are the reader's
// latest, since every save of it goes from the page, and what the store answers is no newer.
export function alreadyOpen(fileKey) {
  return fileKey === state.fileKey && hasImportedBook();
}

// For an answer about the open book: the book it was asked for, to test with `isStillOpen`.
export function currentOpenBook() {
  return openBook;
}

export function isStillOpen(book) {
  return book === openBook;
}

// Whether a save of the book of this key may have gone to the store behind a question asked
// while `book` was open: that book was open then or has been since, and has been left or
// opened anew.
export function savedBehind(book, fileKey) {
  if (book === openBook) return false;
  for (let seen = book; seen !== null; seen = seen.next) if (seen.fileKey === fileKey) return true;
  return false;
}

export function openBookPlaceKnown() {
  return openBook.placeKnown;
}

export function placeLookedUp(book) {
  book.placeKnown = true;
}

// A forget of one book, or of every book (null), made now: it covers that book as opened by
// any act made before it, whether open already or still on its way.
export function forgetting(fileKey = null) {
  const forget = { act: ++actsMade, fileKey, answered: false };
  forgets.push(forget);
  return forget;
}

// A forget on its way closes the open book when its answer comes: the open book's place is no
// longer the reader's to reopen.
export function forgettingOpenBook() {
  return forgets.some((forget) => !forget.answered && coversOpenBook(forget));
}

export function coversOpenBook(forget) {
  return openBook.act < forget.act && covers(forget, state.fileKey);
}

// A refused forget is as if it had not been made.
export function forgetAnswered(forget, tookEffect) {
  if (tookEffect) forget.answered = true;
  else forgets = forgets.filter((other) => other !== forget);
  dropSettledForgets();
}

// While the store forgets the open book, no save of it may go out: the store would run it
// after the forget, and the answer "未找到" would bring the whole book back as a retry. Nor
// may a book whose place the store has not been asked for be saved over the stored one.
export function maySaveOpenBook() {
  return openBook.placeKnown && !forgettingOpenBook();
}

// The open book's normalised text and chapters, and where in it the reader stands.

import { state, textVersion } from '../state.js';
import { chapterForOffset, normalizedReaderText, pageForOffset, parseChapters, visibleStartOffset } from './text-pipeline.js';

// The normalised text and its chapters depend on the book text alone; a slider or a search
// keystroke must not redo them for a book of millions of characters.
const derived = { textVersion: -1, normalized: '', chapters: [] };

export function deriveFromText() {
  if (derived.textVersion !== textVersion()) deriveFromNormalized(normalizedReaderText(state.text));
  return derived;
}

// The normalised text of the book text now in the state. A book whose decoding already made
// it is not normalised again.
export function deriveFromNormalized(normalized) {
  derived.normalized = normalized;
  derived.chapters = parseChapters(normalized);
  derived.textVersion = textVersion();
}

export function bookText() {
  return deriveFromText().normalized;
}

export function currentPage() {
  return state.pages.at(state.pageIndex);
}

export function currentPageOffset() {
  return currentPage()?.offset ?? 0;
}

// Where the page's trimmed text begins in the book.
export function pageTextOffset(page) {
  return visibleStartOffset(bookText(), page.offset);
}

// A page belongs to the chapter of its first visible character. A page break falls on the
// blank line before a heading, one code unit before the chapter's offset, and the page
// that starts there opens the heading's chapter, not the one before it.
export function currentChapter() {
  const page = currentPage();
  return chapterForOffset(state.chapters, page ? pageTextOffset(page) : 0);
}

// The reading anchor: the start of the page the reader last navigated to. Re-cutting the
// pages shows the page that holds it and keeps it, so dragging a layout slider back and forth
// returns to that page instead of sliding back by the start of each intermediate page.
let anchor = 0;
let navigations = 0;

export function anchorAtCurrentPage() {
  anchor = currentPageOffset();
  navigations++;
}

// Goes up with every navigation, so work that ends later can tell whether the reader moved
// on meanwhile.
export function navigationCount() {
  return navigations;
}

// The anchor while the page shown still holds it; a page moved by other means than a
// navigation anchors at its own start.
export function readingAnchor() {
  if (currentPage() && pageForOffset(state.pages, anchor) === state.pageIndex) return anchor;
  return currentPageOffset();
}

export function holdReadingAnchor(offset) {
  anchor = offset;
}

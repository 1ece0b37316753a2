// The open book's normalised text and chapters, and where in it the reader stands.

import { state } from './state.js';
import { chapterForOffset, normalizedReaderText, parseChapters } from './text-pipeline.js';

// The normalised text and its chapters depend on the book text alone; a slider or a search
// keystroke must not redo them for a book of millions of characters.
const derived = { text: null, normalized: '', chapters: [] };

export function deriveFromText() {
  if (derived.text !== state.text) {
    derived.normalized = normalizedReaderText(state.text);
    derived.chapters = parseChapters(derived.normalized);
    derived.text = state.text;
  }
  return derived;
}

export function bookText() {
  return deriveFromText().normalized;
}

export function currentPage() {
  return state.pages[state.pageIndex];
}

export function currentPageOffset() {
  return currentPage()?.offset ?? 0;
}

export function currentChapter() {
  return chapterForOffset(state.chapters, currentPageOffset());
}

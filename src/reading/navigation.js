// Moving through the book: page turning, scrolling the reading area and the chapter list.

import { state } from '../state.js';
import { els } from '../elements.js';
import { goToChapter, turnPage } from '../book/book.js';
import { render } from '../render.js';

const SCROLL_STEP_PX = 92;

export function nextPage() {
  if (turnPage(1)) render();
}

export function prevPage() {
  if (turnPage(-1)) render();
}

export function scrollReader(delta) {
  els.reader.scrollBy({ top: delta, behavior: 'smooth' });
}

export const scrollUp = () => scrollReader(-SCROLL_STEP_PX);
export const scrollDown = () => scrollReader(SCROLL_STEP_PX);

// The list holds one item per chapter, in order, so an item's place names its chapter.
export function openClickedChapter(event) {
  const item = event.target.closest('.chapter-item');
  if (!item) return;
  goToChapter(state.chapters[[...els.chapterList.children].indexOf(item)]);
  render();
}

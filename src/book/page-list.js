// A book's pages as spans of its normalised text: where each page starts, and where its
// trimmed text begins and ends. The spans sit in typed arrays, whose contents the garbage
// collector never walks: a book of ten thousand pages, cut again at every step of a slider
// drag, would otherwise leave ten thousand page objects and strings per step to be copied
// about, in collections long enough to stall the drag. A page's text is cut when asked for.

export const PAGE_FIELDS = 3;

export class PageList {
  #source;
  #spans;
  #count;

  // `spans` holds offset, text start and text end of each of the `count` pages in turn.
  constructor(source, spans, count = spans.length / PAGE_FIELDS) {
    this.#source = source;
    this.#spans = spans;
    this.#count = count;
  }

  get length() {
    return this.#count;
  }

  offsetAt(index) {
    return this.#spans[index * PAGE_FIELDS];
  }

  // `{ text, offset }`, or undefined outside the list.
  at(index) {
    if (!(index >= 0 && index < this.#count)) return undefined;
    const base = index * PAGE_FIELDS;
    return { text: this.#source.slice(this.#spans[base + 1], this.#spans[base + 2]), offset: this.#spans[base] };
  }

  *[Symbol.iterator]() {
    for (let index = 0; index < this.#count; index++) yield this.at(index);
  }
}

// Before a book is cut.
export const NO_PAGES = new PageList('', new Int32Array(0));

// The one page of a book with no text.
export function singlePageList(text) {
  return new PageList(text, Int32Array.of(0, 0, text.length));
}

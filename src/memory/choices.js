// The order of the reader's choices of the open book. Opening one (an import, a switch from
// the recent list, the restore at start) and forgetting books (one, or all) wait for the file
// or the host, so their outcomes may come after a choice made later. Each takes its place in
// the reader's order when made, and its outcome takes effect only where it undoes no later
// choice.

let choicesMade = 0;
// the choice that opened the open book; 0: none since the page began
let openedBy = 0;
// forgets that took effect while an opening made before them may still be on its way
let forgotten = [];

const covers = (forget, fileKey) => forget.fileKey === null || forget.fileKey === fileKey;

// A new opening; its ticket is its place in the reader's order.
export function chooseBook() {
  return ++choicesMade;
}

// An opening takes effect unless a later one has, or a later forget covered its book.
export function mayOpen(ticket, fileKey) {
  return ticket > openedBy && !forgotten.some((forget) => ticket <= forget.upTo && covers(forget, fileKey));
}

export function bookOpenedBy(ticket) {
  openedBy = ticket;
  // every opening still on its way was made after this one, so these can drop none of them
  forgotten = forgotten.filter((forget) => forget.upTo > ticket);
}

// A forget of one book, or of every book (null), made now: it covers that book as opened by
// any choice made before it, whether open already or still on its way.
export function forgetting(fileKey = null) {
  return { fileKey, upTo: choicesMade };
}

export function coversOpenBook(forget, openFileKey) {
  return openedBy <= forget.upTo && covers(forget, openFileKey);
}

export function forgetTookEffect(forget) {
  forgotten.push(forget);
}

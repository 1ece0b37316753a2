// The text rules of search: case folding that keeps positions, and finding every match.

// Lower-cases by the locale's rules, but keeps every character whose lower case would change
// the text's length (such as İ), so that positions in the lower-cased text are positions in
// the book text and marks line up with matches.
export function lowerPreservingLength(text) {
  const lower = text.toLocaleLowerCase();
  return lower.length === text.length ? lower : lowerEachCharacter(text);
}

function lowerEachCharacter(text) {
  let kept = '';
  for (const character of text) {
    const lowered = character.toLocaleLowerCase();
    kept += lowered.length === character.length ? lowered : character;
  }
  return kept;
}

// The same lower case as lowerPreservingLength, a piece at a time, yielding after each piece
// and returning the whole. A piece ends just after a line feed, across which no casing rule
// looks (final sigma, dotted i); where one piece's length would change, every character is
// lowered alone, as the whole text then would be.
export function* lowerInPieces(text, pieceLength) {
  let lowerOne = (piece) => piece.toLocaleLowerCase();
  let pieces = [];
  for (let start = 0; start < text.length; ) {
    let end = Math.min(text.length, start + pieceLength);
    const lineFeed = end < text.length ? text.indexOf('\n', end - 1) : -1;
    end = end < text.length ? (lineFeed === -1 ? text.length : lineFeed + 1) : end;
    const piece = text.slice(start, end);
    const lower = lowerOne(piece);
    if (lower.length !== piece.length) {
      lowerOne = lowerEachCharacter;
      pieces = [];
      start = 0;
      continue;
    }
    pieces.push(lower);
    start = end;
    yield;
  }
  return pieces.join('');
}

export function findMatches(lowerText, lowerQuery) {
  const matches = [];
  const step = Math.max(1, lowerQuery.length);
  for (let found = lowerText.indexOf(lowerQuery); found !== -1; found = lowerText.indexOf(lowerQuery, found + step)) {
    matches.push({ offset: found });
  }
  return matches;
}

// True when the query can overlap a copy of itself (aa, abab): some proper prefix of it is
// also its suffix. A query that cannot is found at every place where it occurs.
export function overlapsItself(query) {
  for (let length = 1; length < query.length; length++) {
    if (query.endsWith(query.slice(0, length))) return true;
  }
  return false;
}

// The matches of `query` among the matches of a query it starts with, which must not overlap
// itself: every occurrence of the longer query starts at one of those. Same rule as
// findMatches: left to right, never overlapping.
export function narrowMatches(text, candidates, query) {
  const matches = [];
  let cursor = 0;
  for (const { offset } of candidates) {
    if (offset >= cursor && text.startsWith(query, offset)) {
      matches.push({ offset });
      cursor = offset + query.length;
    }
  }
  return matches;
}

// The matches of findMatches, a piece of the text at a time, yielding after each piece and
// returning them all. A piece takes the occurrences that start inside it.
export function* findMatchesInPieces(text, query, pieceLength) {
  const matches = [];
  const step = Math.max(1, query.length);
  let cursor = 0;
  for (let start = 0; start < text.length; start += pieceLength) {
    const end = Math.min(text.length, start + pieceLength);
    const window = text.slice(start, end + query.length - 1);
    for (let found = window.indexOf(query, cursor - start); found !== -1 && start + found < end; found = window.indexOf(query, found + step)) {
      matches.push({ offset: start + found });
      cursor = start + found + step;
    }
    yield;
  }
  return matches;
}

// The first match at or after the preferred offset; the book's first match when none is.
export function preferredMatchIndex(matches, preferOffset) {
  let low = 0;
  let high = matches.length;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (matches[middle].offset < preferOffset) low = middle + 1;
    else high = middle;
  }
  return low < matches.length ? low : 0;
}

// No character lower-cases into a caseless one (Chinese, digits, punctuation), so a caseless
// query matches exactly where it stands in the book text, which then need not be lower-cased.
export function isCaseless(text) {
  return text.toLocaleLowerCase() === text && text.toLocaleUpperCase() === text;
}

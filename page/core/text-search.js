// Finding a text in a text: where every match starts and ends. Matches do not overlap; a search
// for nothing finds nothing.

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// A letter, a digit or a joining mark: what a word is made of.
export const WORD_CHARACTER = '[\\p{L}\\p{N}\\p{M}_]';

// The pattern of `query` by the find bar's options.
export function searchPattern(query, { matchCase = false, wholeWord = false } = {}) {
  let source = escapeRegExp(query);
  if (wholeWord) source = `(?<!${WORD_CHARACTER})${source}(?!${WORD_CHARACTER})`;
  return new RegExp(source, matchCase ? 'gu' : 'giu');
}

// [start, end] of each match of `query` in `text`, at most `limit` of them; `total` counts
// them all.
export function findMatches(text, query, options = {}, limit = Infinity) {
  const matches = [];
  let total = 0;
  if (query === '') return { matches, total };
  const pattern = searchPattern(query, options);
  for (const match of text.matchAll(pattern)) {
    if (total++ < limit) matches.push([match.index, match.index + match[0].length]);
  }
  return { matches, total };
}

// A long text kept as the pieces it was read in, read as continueTextSearch reads a string (its
// length and slices): joining tens of megabytes into one string holds the page for a tenth of a
// second or more.
export function piecedText(pieces) {
  const starts = [];
  let length = 0;
  for (const piece of pieces) {
    starts.push(length);
    length += piece.length;
  }
  return {
    length,
    slice(from = 0, to = length) {
      const end = Math.min(to, length);
      let low = 0;
      let high = pieces.length - 1;
      while (low < high) {
        const middle = (low + high + 1) >> 1;
        if (starts[middle] <= from) low = middle;
        else high = middle - 1;
      }
      if (low + 1 >= pieces.length || end <= starts[low + 1])
        return pieces[low].slice(from - starts[low], end - starts[low]);
      const parts = [];
      for (let i = low; i < pieces.length && starts[i] < end; i++) {
        parts.push(pieces[i].slice(Math.max(0, from - starts[i]), end - starts[i]));
      }
      return parts.join('');
    },
  };
}

// A search of a long text in steps, so that a caller can keep the page painting between them:
// each step searches the next `chars` characters for matches that start there. A match may
// run past a step's end, and whole-word matching looks one character beyond either end of a
// match, so each step reads a little past its own stretch; it finds exactly what findMatches
// finds. `text` is a string or a piecedText.
export function startTextSearch(text, query, options = {}, limit = Infinity) {
  return {
    text,
    pattern: searchPattern(query, options),
    // How far a match can reach past its start: case folding keeps a character's length in
    // code units, with a surrogate pair's worth to spare, and the look beyond its end.
    reach: 2 * query.length + 4,
    position: 0,
    lastEnd: 0,
    matches: [],
    total: 0,
    limit,
    done: query === '',
  };
}

// Searches the next stretch; gives whether the whole text has been searched.
export function continueTextSearch(search, chars) {
  if (search.done) return true;
  const { text, pattern } = search;
  const from = search.position;
  const to = Math.min(text.length, from + chars);
  // Two code units back, for the look behind a match at the stretch's start.
  const offset = Math.max(0, from - 2);
  const stretch = text.slice(offset, Math.min(text.length, to + search.reach));
  pattern.lastIndex = Math.max(from, search.lastEnd) - offset;
  for (let match = pattern.exec(stretch); match && match.index + offset < to; match = pattern.exec(stretch)) {
    const start = match.index + offset;
    search.lastEnd = start + match[0].length;
    if (search.total++ < search.limit) search.matches.push([start, search.lastEnd]);
  }
  search.position = to;
  search.done = to >= text.length;
  return search.done;
}

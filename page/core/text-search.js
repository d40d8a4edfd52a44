// Finding a text in a text: where every match starts and ends. Matches do not overlap; a search
// for nothing finds nothing.

function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// A letter, a digit or a joining mark: what a word is made of.
const WORD_CHARACTER = '[\\p{L}\\p{N}\\p{M}_]';

// The pattern of `query` by the find bar's options.
function searchPattern(query, { matchCase = false, wholeWord = false } = {}) {
  let source = escapeRegExp(query);
  if (wholeWord) source = `(?<!${WORD_CHARACTER})${source}(?!${WORD_CHARACTER})`;
  return new RegExp(source, matchCase ? 'gu' : 'giu');
}

// [start, end] of each match of `query` in `text`, at most `limit` of them; `total` counts
// them all.
function findMatches(text, query, options = {}, limit = Infinity) {
  const matches = [];
  let total = 0;
  if (query === '') return { matches, total };
  const pattern = searchPattern(query, options);
  for (const match of text.matchAll(pattern)) {
    if (total++ < limit) matches.push([match.index, match.index + match[0].length]);
  }
  return { matches, total };
}

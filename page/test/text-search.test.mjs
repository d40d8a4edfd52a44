import test from 'node:test';
import assert from 'node:assert/strict';
import { continueTextSearch, findMatches, piecedText, startTextSearch } from '../core/text-search.js';

// The core runs in a context of its own: its arrays are compared as plain values.
const plain = (value) => JSON.parse(JSON.stringify(value));
const findAll = (...args) => plain(findMatches(...args));

function searchInSteps(text, query, options, chars, limit) {
  const search = startTextSearch(text, query, options, limit);
  while (!continueTextSearch(search, chars));
  return plain({ matches: search.matches, total: search.total });
}

test('a search in steps finds what one search finds, whatever the steps', () => {
  const text = 'Red red, redder; "RED"\nre\u0301d r\u00e9d\u{1F600}red\u{1F600} aaaa ßred reDred';
  const cases = [
    ['red', {}],
    ['red', { matchCase: true }],
    ['red', { wholeWord: true }],
    ['RED', { matchCase: true, wholeWord: true }],
    ['aa', {}],
    ['r\u00e9d', { wholeWord: true }],
    ['\u{1F600}', {}],
    ['d\n', {}],
    ['zebra', {}],
  ];
  // The text also as pieces, cut inside matches, words and surrogate pairs.
  const pieced = (size) => {
    const pieces = [];
    for (let at = 0; at < text.length; at += size) pieces.push(text.slice(at, at + size));
    return piecedText(pieces);
  };
  for (const [query, options] of cases) {
    const whole = findAll(text, query, options);
    for (const chars of [1, 2, 3, 5, 8, 1000]) {
      for (const [form, read] of [
        ['a string', text],
        ['pieces of 1', pieced(1)],
        ['pieces of 7', pieced(7)],
      ]) {
        assert.deepEqual(
          searchInSteps(read, query, options, chars),
          whole,
          `${query} ${JSON.stringify(options)} in steps of ${chars}, ${form}`,
        );
      }
    }
  }
  assert.deepEqual(
    searchInSteps(text, 'red', {}, 4, 2),
    findAll(text, 'red', {}, 2),
    'places kept up to the limit, all counted',
  );
  assert.deepEqual(searchInSteps('', 'x', {}, 4), { matches: [], total: 0 });
  assert.deepEqual(searchInSteps('abc', '', {}, 4), { matches: [], total: 0 });
});

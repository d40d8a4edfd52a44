// Sorting rows by one column: numbers compare as numbers and come before text, text compares by
// the user's locale, empty cells come last either way, and rows that compare equal keep their
// order. A million rows sort in steps, so that the page can show progress between them.
//
// Each row gets a rank (its value's place among the column's distinct values), computed once:
// numbers are read once into a typed array, and only distinct texts go through the locale's
// comparison, in runs merged step by step. The rows are then placed by rank in one counting
// pass, which keeps equal rows in order without comparing them.

import { gridCellText } from './grid-model.js';
import { usedCellCount } from './delimited-writer.js';

const GRID_SORT_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const GRID_SORT_RUN = 1 << 14;
const GRID_SORT_KEY_STEP = 1 << 17;
const NUMBER_ROW = -1;
const EMPTY_ROW = -2;
// Powers of ten that a double holds exactly, so that a mantissa of at most 15 digits divided by
// one gives the same number as Number() does.
const GRID_SORT_TENS = Array.from({ length: 23 }, (_, k) => 10 ** k);

// 0: a number, 1: text, 2: empty.
function gridSortKind(text) {
  const trimmed = text.trim();
  if (trimmed === '') return 2;
  return GRID_SORT_NUMBER.test(trimmed) ? 0 : 1;
}

// The number a cell's text (text[start, end)) reads as, NaN for text, or undefined when empty:
// what gridSortKind and Number() of the trimmed text say, read from the characters without new
// strings for the usual decimals (a sign, up to 15 digits with a point, no exponent).
export function gridSortNumber(text, start = 0, end = text.length) {
  if (start >= end) return undefined;
  const first = text.charCodeAt(start);
  const last = text.charCodeAt(end - 1);
  // Only characters that trim() keeps at both ends leave the text as the pattern sees it.
  if (first <= 32 || last <= 32 || first >= 127 || last >= 127) return gridSortNumberOf(text.slice(start, end));
  let i = start;
  let negative = false;
  if (first === 43 || first === 45) {
    negative = first === 45;
    i++;
  }
  let mantissa = 0;
  let digits = 0;
  let decimals = 0;
  let point = false;
  for (; i < end; i++) {
    const code = text.charCodeAt(i);
    if (code >= 48 && code <= 57) {
      mantissa = mantissa * 10 + (code - 48);
      digits++;
      if (point) decimals++;
    } else if (code === 46 && !point) point = true;
    else break;
  }
  if (i < end) {
    // Past a character the pattern has no place for here, it is text; an exponent goes the slow way.
    const code = text.charCodeAt(i);
    return code === 101 || code === 69 ? gridSortNumberOf(text.slice(start, end)) : NaN;
  }
  if (digits === 0 || digits > 15) return gridSortNumberOf(text.slice(start, end));
  const value = mantissa / GRID_SORT_TENS[decimals];
  return negative ? -value : value;
}

function gridSortNumberOf(text) {
  const kind = gridSortKind(text);
  return kind === 2 ? undefined : kind === 0 ? Number(text.trim()) : NaN;
}

// The new order of `count` rows sorted by their texts (cellAt(i)): sources[k] is the row that
// goes to place k. `compareText` is the locale's comparison; `pause(fraction)` is awaited
// between steps. `visitCells(visit, pause)`, when given, reads the cells in place of cellAt, in
// whatever order is cheapest for the store: it calls visit(i, text, start, end) once for every
// row, the cell being text[start, end) (a part of a larger text, which then needs no string of
// its own unless the cell is not a number), and awaits pause(fraction of the rows read) between
// its steps.
export async function sortedGridRowSources(
  count,
  cellAt,
  { descending = false, compareText, pause = async () => {}, visitCells = null },
) {
  // Each row's key, by row: a number (id NUMBER_ROW), empty (EMPTY_ROW), or the id of its text.
  const numbers = new Float64Array(count);
  const ids = new Int32Array(count).fill(EMPTY_ROW);
  const textIds = new Map();
  const texts = [];
  const visit = (i, whole, start = 0, end = whole.length) => {
    const number = gridSortNumber(whole, start, end);
    if (number === undefined) ids[i] = EMPTY_ROW;
    else if (number === number) {
      numbers[i] = number + 0; // -0 is 0, and sorts as one
      ids[i] = NUMBER_ROW;
    } else {
      const text = start === 0 && end === whole.length ? whole : whole.slice(start, end);
      let id = textIds.get(text);
      if (id === undefined) {
        id = texts.length;
        textIds.set(text, id);
        texts.push(text);
      }
      ids[i] = id;
    }
  };
  if (visitCells) await visitCells(visit, (fraction) => pause(0.4 * fraction));
  else {
    for (let from = 0; from < count; from += GRID_SORT_KEY_STEP) {
      const to = Math.min(count, from + GRID_SORT_KEY_STEP);
      for (let i = from; i < to; i++) visit(i, cellAt(i));
      await pause((0.4 * to) / count);
    }
  }
  const { numberRows, numberCount, textRows, textCount, emptyRows, emptyCount } = rowsByKind(numbers, ids);
  const byNumber = rowsByNumber(numberRows.subarray(0, numberCount), numbers.subarray(0, numberCount), descending);
  await pause(0.5);
  // Distinct texts in the locale's order; equal ones (by the locale) share a rank.
  const textOrder = await sortedByComparison(
    Int32Array.from(texts.keys()),
    (a, b) => compareText(texts[a], texts[b]),
    (fraction) => pause(0.5 + 0.4 * fraction),
  );
  const textRanks = new Int32Array(texts.length);
  let rank = -1;
  for (let k = 0; k < textOrder.length; k++) {
    if (k === 0 || compareText(texts[textOrder[k - 1]], texts[textOrder[k]]) !== 0) rank++;
    textRanks[textOrder[k]] = rank;
  }
  if (descending) for (let id = 0; id < textRanks.length; id++) textRanks[id] = rank - textRanks[id];
  const byText = rowsByRank(textRows.subarray(0, textCount), ids.subarray(0, textCount), textRanks, rank + 1);
  // Numbers before text, or text before numbers going down; empty cells last either way.
  const sources = new Int32Array(count);
  sources.set(descending ? byText : byNumber, 0);
  sources.set(descending ? byNumber : byText, descending ? textCount : numberCount);
  sources.set(emptyRows.subarray(0, emptyCount), numberCount + textCount);
  await pause(1);
  return sources;
}

// Rows of each kind in their order, which keeps equal rows in order: the numbers and text ids
// move down in place, to the places of their kind's rows. A plain function, out of the async
// caller, as the store's loops are (visitCompactColumn).
function rowsByKind(numbers, ids) {
  const count = ids.length;
  const numberRows = new Int32Array(count);
  let numberCount = 0;
  const textRows = new Int32Array(count);
  let textCount = 0;
  const emptyRows = new Int32Array(count);
  let emptyCount = 0;
  for (let i = 0; i < count; i++) {
    const id = ids[i];
    if (id === NUMBER_ROW) {
      numbers[numberCount] = numbers[i];
      numberRows[numberCount++] = i;
    } else if (id === EMPTY_ROW) emptyRows[emptyCount++] = i;
    else {
      ids[textCount] = id;
      textRows[textCount++] = i;
    }
  }
  return { numberRows, numberCount, textRows, textCount, emptyRows, emptyCount };
}

// Rows ordered by their numbers, stably: a radix sort on the bits of each number, arranged so
// that they order as unsigned integers do (the sign bit set on positive numbers, every bit
// flipped on negative ones; flipped once more for descending), 16 bits a pass from the lowest.
function rowsByNumber(rows, numbers, descending) {
  const count = rows.length;
  const bits = new Uint32Array(numbers.buffer, numbers.byteOffset, count * 2);
  // Which half of each number is the high one depends on the machine's byte order.
  const high = new Uint8Array(new Float64Array([-0]).buffer)[7] === 0x80 ? 1 : 0;
  const keys = [new Uint32Array(count), new Uint32Array(count)];
  const flip = descending ? 0xffffffff : 0;
  for (let i = 0; i < count; i++) {
    const hi = bits[2 * i + high];
    const lo = bits[2 * i + 1 - high];
    const negative = hi >>> 31 === 1;
    keys[1][i] = ((negative ? ~hi : hi | 0x80000000) ^ flip) >>> 0;
    keys[0][i] = ((negative ? ~lo : lo) ^ flip) >>> 0;
  }
  // The order is of places in `rows`; ties keep their place, which is their order.
  let order = new Int32Array(count);
  for (let i = 0; i < count; i++) order[i] = i;
  let spare = new Int32Array(count);
  const counts = new Int32Array(65537);
  for (let pass = 0; pass < 4; pass++) {
    const key = keys[pass >> 1];
    const shift = (pass & 1) * 16;
    counts.fill(0);
    for (let i = 0; i < count; i++) counts[((key[i] >>> shift) & 0xffff) + 1]++;
    // A pass where every number has the same digit moves nothing.
    if (counts.includes(count)) continue;
    for (let d = 1; d < counts.length; d++) counts[d] += counts[d - 1];
    for (let i = 0; i < count; i++) {
      const place = order[i];
      spare[counts[(key[place] >>> shift) & 0xffff]++] = place;
    }
    [order, spare] = [spare, order];
  }
  for (let i = 0; i < count; i++) order[i] = rows[order[i]];
  return order;
}

// Rows ordered by the rank of their value (`ranks[ids[i]]`, from 0 to rankCount - 1), stably:
// one counting pass.
function rowsByRank(rows, ids, ranks, rankCount) {
  const counts = new Int32Array(rankCount + 1);
  for (let i = 0; i < rows.length; i++) counts[ranks[ids[i]] + 1]++;
  for (let r = 1; r < counts.length; r++) counts[r] += counts[r - 1];
  const sorted = new Int32Array(rows.length);
  for (let i = 0; i < rows.length; i++) sorted[counts[ranks[ids[i]]]++] = rows[i];
  return sorted;
}

// `items` sorted by `compare`, stably: runs sorted natively, then merged pairwise, a pass a step.
async function sortedByComparison(items, compare, pause) {
  const count = items.length;
  let from = items;
  for (let start = 0; start < count; start += GRID_SORT_RUN) {
    from.subarray(start, Math.min(count, start + GRID_SORT_RUN)).sort(compare);
  }
  const passes = Math.max(1, Math.ceil(Math.log2(count / GRID_SORT_RUN)));
  let pass = 0;
  await pause(0.25);
  let to = new Int32Array(count);
  for (let width = GRID_SORT_RUN; width < count; width *= 2) {
    for (let left = 0; left < count; left += 2 * width) {
      mergeRuns(from, to, left, Math.min(count, left + width), Math.min(count, left + 2 * width), compare);
    }
    [from, to] = [to, from];
    await pause(0.25 + (0.75 * ++pass) / passes);
  }
  return from;
}

function mergeRuns(from, to, left, middle, right, compare) {
  let i = left;
  let j = middle;
  let k = left;
  while (i < middle && j < right) to[k++] = compare(from[j], from[i]) < 0 ? from[j++] : from[i++];
  while (i < middle) to[k++] = from[i++];
  while (j < right) to[k++] = from[j++];
}

// How many rows under the first one tell whether it is a header; and how many texts of one
// length make a column of codes (two names of three letters do not).
export const GRID_HEADER_SAMPLE_ROWS = 50;
const GRID_HEADER_LENGTH_ROWS = 3;

// Whether a grid's first row reads as a header over the rows below it, for a sort to leave it in
// place unless the user says otherwise. `rows` is the first row, then the rows under it (empty
// ones are passed over; at most GRID_HEADER_SAMPLE_ROWS are read). Each column votes by how its
// first cell differs from the cells below:
// - a text over numbers, or a number over texts, is a label (+1); a number over numbers is data
//   (-1), unless it counts up by one along the first row with a neighbour (years, weeks) and lies
//   outside the numbers under it, as labels do;
// - a text over texts is data when it recurs below it (a value the column takes, -1), a label when
//   the texts below (three or more) all have one length and it another (codes, dates: +1), else
//   it says nothing;
// - a column with an empty first cell, nothing below, or numbers and texts mixed below says
//   nothing.
// The first row is a header when the votes come out above zero: with no sign either way (a list
// of names, one row, an empty grid) it is sorted with the rest, as data.
export function gridFirstRowIsHeader(rows) {
  if (rows.length === 0 || usedCellCount(rows[0]) === 0) return false;
  const first = Array.from({ length: usedCellCount(rows[0]) }, (_, c) => gridCellText(rows[0][c]).trim());
  const below = [];
  for (let r = 1; r < rows.length && below.length < GRID_HEADER_SAMPLE_ROWS; r++) {
    if (usedCellCount(rows[r]) > 0) below.push(rows[r]);
  }
  if (below.length === 0) return false;
  const numbers = first.map((text) => (gridSortKind(text) === 0 ? Number(text) : NaN));
  const countsUp = (c) =>
    Number.isInteger(numbers[c]) &&
    ((c > 0 && numbers[c] - numbers[c - 1] === 1) || (c + 1 < numbers.length && numbers[c + 1] - numbers[c] === 1));
  let votes = 0;
  for (let c = 0; c < first.length; c++) {
    const kind = gridSortKind(first[c]);
    if (kind === 2) continue;
    const cells = [];
    for (const row of below) {
      const text = Array.isArray(row) ? gridCellText(row[c]).trim() : c === 0 ? gridCellText(row).trim() : '';
      if (text !== '') cells.push(text);
    }
    if (cells.length === 0) continue;
    const kinds = new Set(cells.map(gridSortKind));
    if (kinds.size > 1) continue;
    if (kinds.has(0)) {
      if (kind === 1) votes++;
      else {
        const values = cells.map(Number);
        const outside = numbers[c] < Math.min(...values) || numbers[c] > Math.max(...values);
        votes += countsUp(c) && outside ? 1 : -1;
      }
    } else if (kind === 0) votes++;
    else if (cells.includes(first[c])) votes--;
    else if (
      cells.length >= GRID_HEADER_LENGTH_ROWS &&
      cells.every((text) => text.length === cells[0].length) &&
      first[c].length !== cells[0].length
    )
      votes++;
  }
  return votes > 0;
}

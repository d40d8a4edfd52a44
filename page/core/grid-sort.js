// Sorting rows by one column: numbers compare as numbers and come before text, text compares by
// the user's locale, empty cells come last either way, and rows that compare equal keep their
// order. A million rows sort in steps, so that the page can show progress between them.
//
// Each row gets a rank (its value's place among the column's distinct values); the rows then
// sort by rank and place, packed into one number each, which the engine sorts natively. Only
// distinct texts go through the locale's comparison, in runs merged step by step.
const GRID_SORT_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
const GRID_SORT_RUN = 1 << 14;
const GRID_SORT_KEY_STEP = 1 << 17;

// 0: a number, 1: text, 2: empty.
function gridSortKind(text) {
  const trimmed = text.trim();
  if (trimmed === '') return 2;
  return GRID_SORT_NUMBER.test(trimmed) ? 0 : 1;
}

// The new order of `count` rows sorted by their texts (cellAt(i)): sources[k] is the row that
// goes to place k. `compareText` is the locale's comparison; `pause(fraction)` is awaited
// between steps.
async function sortedGridRowSources(count, cellAt, { descending = false, compareText, pause = async () => {} }) {
  const ids = new Int32Array(count);
  const kinds = new Uint8Array(count);
  const numbers = new Float64Array(count);
  let numberCount = 0;
  const sortedNumbers = new Float64Array(count);
  const textIds = new Map();
  const texts = [];
  for (let from = 0; from < count; from += GRID_SORT_KEY_STEP) {
    const to = Math.min(count, from + GRID_SORT_KEY_STEP);
    for (let i = from; i < to; i++) {
      const text = cellAt(i);
      const kind = gridSortKind(text);
      kinds[i] = kind;
      if (kind === 0) {
        numbers[i] = Number(text.trim());
        sortedNumbers[numberCount++] = numbers[i];
      } else if (kind === 1) {
        let id = textIds.get(text);
        if (id === undefined) {
          id = texts.length;
          textIds.set(text, id);
          texts.push(text);
        }
        ids[i] = id;
      }
    }
    await pause((0.2 * to) / count);
  }
  // Distinct numbers in order; a row's rank is its number's place among them.
  sortedNumbers.subarray(0, numberCount).sort();
  let distinctNumbers = 0;
  for (let i = 0; i < numberCount; i++) {
    if (i === 0 || sortedNumbers[i] !== sortedNumbers[i - 1]) sortedNumbers[distinctNumbers++] = sortedNumbers[i];
  }
  await pause(0.3);
  // Distinct texts in the locale's order; equal ones (by the locale) share a rank.
  const textOrder = await sortedByComparison(
    Int32Array.from(texts.keys()),
    (a, b) => compareText(texts[a], texts[b]),
    (fraction) => pause(0.3 + 0.5 * fraction),
  );
  const textRanks = new Int32Array(texts.length);
  let rank = -1;
  for (let k = 0; k < textOrder.length; k++) {
    if (k === 0 || compareText(texts[textOrder[k - 1]], texts[textOrder[k]]) !== 0) rank++;
    textRanks[textOrder[k]] = rank;
  }
  const ranked = distinctNumbers + rank + 1;
  // Rank and place in one number: place takes the low bits.
  const placeBits = Math.max(1, Math.ceil(Math.log2(count + 1)));
  const scale = 2 ** placeBits;
  const packed = new Float64Array(count);
  for (let i = 0; i < count; i++) {
    const kind = kinds[i];
    let r;
    if (kind === 2) r = ranked;
    else {
      r = kind === 0 ? rankIn(sortedNumbers, distinctNumbers, numbers[i]) : distinctNumbers + textRanks[ids[i]];
      if (descending) r = ranked - 1 - r;
    }
    packed[i] = r * scale + i;
  }
  await pause(0.85);
  packed.sort();
  const sources = new Int32Array(count);
  for (let k = 0; k < count; k++) sources[k] = packed[k] % scale;
  await pause(1);
  return sources;
}

// The place of `value` among the first `length` (distinct, ascending) numbers of `sorted`.
function rankIn(sorted, length, value) {
  let low = 0;
  let high = length - 1;
  while (low < high) {
    const middle = (low + high) >> 1;
    if (sorted[middle] < value) low = middle + 1;
    else high = middle;
  }
  return low;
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

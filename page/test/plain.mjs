// A copy of a value as plain lists and records, for comparing: a grid is read row by row, so a
// compact grid gives its rows as decoded.
export function plain(value) {
  if (Array.isArray(value)) return Array.from({ length: value.length }, (_, i) => plain(value[i]));
  if (value === null || typeof value !== 'object') return value;
  const copy = {};
  for (const key of Object.keys(value)) copy[key] = plain(value[key]);
  return copy;
}

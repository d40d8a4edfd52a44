export const RECENT_KEPT = 20;

// Stored text comes from an earlier run or from anyone who can write the store:
// whatever is not a list of entries with a name is dropped rather than trusted.
export function parseStoredRecent(text) {
  if (!text) return [];
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  const names = new Set();
  const entries = [];
  for (const item of value) {
    if (item === null || typeof item !== 'object' || typeof item.name !== 'string' || names.has(item.name)) continue;
    names.add(item.name);
    entries.push({
      name: item.name,
      type: typeof item.type === 'string' ? item.type : '',
      size: Number.isSafeInteger(item.size) && item.size >= 0 ? item.size : 0,
      date: typeof item.date === 'string' ? item.date : '',
    });
    if (entries.length === RECENT_KEPT) break;
  }
  return entries;
}

const NATIVE_FORMAT = 'nlx';
const NATIVE_VERSION = '1.0';
export const INVALID_NATIVE_MESSAGE = 'Invalid .nlx file';

function ownMember(value, key) {
  return value !== null && typeof value === 'object' && Object.hasOwn(value, key) ? value[key] : undefined;
}

// A spreadsheet tab can show any content it would replace by a default grid, or a list
// of rows; a non-empty text or a list holding a non-list cannot be drawn.
export function isShowableSheetContent(content) {
  if (typeof content === 'string') return content === '';
  if (Array.isArray(content)) return content.every((row) => Array.isArray(row));
  return true;
}

// No record the page writes nests deeper than a few levels (a grid's rows in its content); a
// deeper one would overflow the stack of whatever walks it later (drawing, saving, drafts).
const NATIVE_MAX_DEPTH = 64;

// Whether JSON text nests lists and objects deeper than `limit`. Read before parsing, it stops at
// the first level too deep, so a file of a hundred thousand open brackets costs no more than its
// first few, and no parser or later walk of the value meets such depth.
function jsonNestsDeeperThan(text, limit) {
  let depth = 0;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    if (code === 34) {
      // Past the string: its closing quote is the next one not escaped by a backslash.
      let end = text.indexOf('"', i + 1);
      while (end > 0) {
        let backslashes = 0;
        while (text.charCodeAt(end - 1 - backslashes) === 92) backslashes++;
        if (backslashes % 2 === 0) break;
        end = text.indexOf('"', end + 1);
      }
      if (end < 0) return false;
      i = end;
    } else if (code === 91 || code === 123) {
      if (++depth > limit) return true;
    } else if (code === 93 || code === 125) {
      depth--;
    }
  }
  return false;
}

// Everything is checked before a tab exists, so a rejected file leaves no tab behind
// and uses no tab id. Gives null for a record that cannot be opened: not JSON, not an object
// at its top level, nested too deep, or of a type or content no tab can show.
export function nativeDocumentToTab(text) {
  if (jsonNestsDeeperThan(text, NATIVE_MAX_DEPTH)) return null;
  let value;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return null;
  const storedType = ownMember(value, 'type');
  let type = 'doc';
  if (storedType) {
    if (typeof storedType !== 'string') return null;
    type = storedType;
  }
  const content = ownMember(value, 'content');
  if ((type === 'sheet' || type === 'csv') && !isShowableSheetContent(content)) return null;
  return { type, content, entryType: NATIVE_FORMAT };
}

// An absent content stays absent: JSON.stringify leaves out undefined members.
export function nativeDocumentText(tab) {
  return JSON.stringify({
    format: NATIVE_FORMAT,
    version: NATIVE_VERSION,
    type: tab.type,
    name: tab.name,
    content: tab.content,
    savedAt: new Date().toISOString(),
  });
}

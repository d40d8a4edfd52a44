// Reads a workbook (.xlsx) into one comma-separated text per worksheet, each cell as the text
// the workbook shows: numbers and dates through their number format (by numfmt, passed in as
// `formats`), shared and inline strings, booleans and error values as written.
//
// The sheets are walked over their bytes rather than parsed into a document: a sheet of a million
// cells is some forty megabytes of XML, which as a tree (or even as text) would cost far more
// time and memory than the grid made from it.

import { csvField } from './delimited-writer.js';
import {
  UnreadableFileError,
  readPackageParts,
  readPackagePartsInflated,
  readRelationships,
  unescapeXml,
  xmlAttribute,
} from './office-package.js';

export const WORKBOOK_KIND = 'a .xlsx workbook';
// A long read pauses once a step has taken this long, looking at the clock every so many rows:
// a count of rows alone made steps of a quarter second on a busy machine, and much shorter steps
// spent more time in pauses (each lets the page paint) than in reading.
const WORKBOOK_STEP_MS = 80;
const WORKBOOK_ROWS_PER_CLOCK = 250;
// Excel's General format shows at most eleven significant characters; below that a number is
// shown as JavaScript writes it, which is much faster than formatting it.
const GENERAL_PLAIN_LENGTH = 11;
// Values kept per number format, of those formatted already.
const FORMATTED_VALUES_KEPT = 65536;
// Serial day numbers of the 1904 date system are this many days behind those of 1900.
const DATE_1904_OFFSET_DAYS = 1462;

function isWorkbookPart(name) {
  return name.endsWith('.xml') || name.endsWith('.rels');
}

function isWorksheetPart(name) {
  return /\/worksheets\/[^/]*\.xml$/.test(name);
}

// Resolves to [{ name, csv }] in the workbook's order of sheets (each line of csv ends with a
// line break), or null once `isCancelled()`.
// `inflate`, when given, inflates the parts (see readPackagePartsInflated). Worksheets are kept
// as bytes, which sheetToCsv reads.
export async function readWorkbook(
  bytes,
  { unzip, inflate, formats, pause = async () => {}, isCancelled = () => false },
) {
  const parts = inflate
    ? await readPackagePartsInflated(bytes, unzip, inflate, isWorkbookPart, WORKBOOK_KIND, isWorksheetPart)
    : readPackageParts(bytes, unzip, isWorkbookPart, WORKBOOK_KIND, isWorksheetPart);
  const workbookPath = parts.has('xl/workbook.xml')
    ? 'xl/workbook.xml'
    : Array.from(parts.keys()).find((name) => /(^|\/)workbook\.xml$/.test(name));
  if (!workbookPath) throw new UnreadableFileError('The file is not ' + WORKBOOK_KIND + ': it holds no workbook.');
  const folder = workbookPath.slice(0, workbookPath.lastIndexOf('/') + 1).replace(/\/$/, '');
  const workbookXml = parts.get(workbookPath);
  const relationships = readRelationships(parts.get(folder + '/_rels/workbook.xml.rels'), folder);
  const cells = cellFieldReader({
    sharedStrings: readSharedStrings(parts.get(folder + '/sharedStrings.xml')),
    styles: readCellFormats(parts.get(folder + '/styles.xml'), formats),
    date1904: /<(?:\w+:)?workbookPr\b[^>]*\bdate1904="(?:1|true)"/.test(workbookXml),
    formats,
  });
  const sheets = [];
  const listed = Array.from(workbookXml.matchAll(/<(?:\w+:)?sheet\b([^>]*)>/g), (match) => ({
    name: xmlAttribute(match[1], 'name') || 'Sheet' + (sheets.length + 1),
    path: relationships.get(match[1].match(/\s[\w]+:id="([^"]*)"/)?.[1]),
  }));
  for (const [index, sheet] of listed.entries()) {
    const data = sheet.path && parts.get(sheet.path);
    // A chart sheet, or a part the package lacks, has no cells to show.
    if (!data || typeof data === 'string' || sheetDataStart(data) < 0) continue;
    const sheetPause = (fraction) => pause((index + fraction) / listed.length);
    const csv = await sheetToCsv(data, cells, sheetPause, isCancelled);
    if (csv === null) return null;
    sheets.push({ name: sheet.name, csv });
  }
  if (!sheets.length) throw new UnreadableFileError('The workbook holds no worksheet.');
  return sheets;
}

function readSharedStrings(xml) {
  if (!xml) return [];
  // Items written without prefixes are found by indexOf, and those of plain text (one t element,
  // the kind of nearly all of them) read without a pattern: a workbook can hold a million.
  if (/<\w+:si\b/.test(xml)) {
    return Array.from(xml.matchAll(/<(?:\w+:)?si\b[^>]*>([\s\S]*?)<\/(?:\w+:)?si>/g), (match) => runText(match[1]));
  }
  const strings = [];
  for (let at = xml.indexOf('<si'); at >= 0; at = xml.indexOf('<si', at + 3)) {
    const next = xml[at + 3];
    if (next !== '>' && next !== ' ' && next !== '/' && next !== '\t' && next !== '\n' && next !== '\r') continue;
    const bodyStart = xml.indexOf('>', at) + 1;
    if (xml[bodyStart - 2] === '/') {
      strings.push('');
      continue;
    }
    const bodyEnd = xml.indexOf('</si>', bodyStart);
    if (bodyStart === 0 || bodyEnd < 0) break;
    const tagEnd = xml.startsWith('<t>', bodyStart) ? bodyStart + 3 : -1;
    if (tagEnd > 0 && xml.indexOf('<', tagEnd) === bodyEnd - 4 && xml.startsWith('</t>', bodyEnd - 4)) {
      strings.push(unescapeXml(xml.slice(tagEnd, bodyEnd - 4)));
    } else strings.push(runText(xml.slice(bodyStart, bodyEnd)));
    at = bodyEnd;
  }
  return strings;
}

// The text of a string item or an inline string: its runs, without phonetic guides.
function runText(xml) {
  const shown = xml.replace(/<(?:\w+:)?rPh\b[\s\S]*?<\/(?:\w+:)?rPh>/g, '');
  let text = '';
  for (const match of shown.matchAll(/<(?:\w+:)?t\b[^>]*>([^<]*)<\/(?:\w+:)?t>/g)) text += match[1];
  return unescapeXml(text);
}

// The number format of each cell style, by the style's index.
function readCellFormats(xml, formats) {
  if (!xml) return [];
  const custom = new Map();
  for (const match of xml.matchAll(/<(?:\w+:)?numFmt\b([^>]*)>/g)) {
    custom.set(xmlAttribute(match[1], 'numFmtId'), xmlAttribute(match[1], 'formatCode'));
  }
  const cellXfs = xml.match(/<(?:\w+:)?cellXfs\b[^>]*>([\s\S]*?)<\/(?:\w+:)?cellXfs>/);
  if (!cellXfs) return [];
  return Array.from(cellXfs[1].matchAll(/<(?:\w+:)?xf\b([^>]*)>/g), (match) => {
    const id = xmlAttribute(match[1], 'numFmtId') || '0';
    const code = custom.get(id) ?? formats.getFormatFromId(Number(id));
    return code || 'General';
  });
}

// Number formats of a fixed count of decimals, grouped or not, percent or not ("0.00", "#,##0",
// "0.0%"): the formats of most amounts, whose values seldom repeat. They are written here, as
// numfmt writes them, for a fraction of its cost.
const FIXED_NUMBER_FORMAT = /^(#,##0|0)(?:\.(0{1,10}))?(%?)$/;
// Scaled values from here on are formatted by numfmt: their integers are no longer exact.
const FIXED_FORMAT_MAX_SCALED = 2 ** 52;
// A scaled value this close to a half (at least, or this share of it) is rounded by numfmt, which
// rounds the number's decimal digits rather than the binary value (1.005 shows as 1.01 with two
// decimals, though 1.005 × 100 is 100.49999999999999).
const FIXED_FORMAT_HALF_MARGIN = 1e-6;
const FIXED_FORMAT_HALF_SHARE = 1e-13;

// (value → text) for a fixed number format, or null for any other format.
function fixedNumberFormatter(code, formats) {
  const parts = FIXED_NUMBER_FORMAT.exec(code);
  if (!parts) return null;
  const grouped = parts[1] === '#,##0';
  const decimals = parts[2] ? parts[2].length : 0;
  const percent = parts[3] === '%';
  const scale = 10 ** (decimals + (percent ? 2 : 0));
  const fraction = 10 ** decimals;
  return (value) => {
    const scaled = Math.abs(value) * scale;
    const rounded = Math.round(scaled);
    const margin = Math.max(FIXED_FORMAT_HALF_MARGIN, scaled * FIXED_FORMAT_HALF_SHARE);
    if (!(scaled < FIXED_FORMAT_MAX_SCALED) || Math.abs(scaled - Math.floor(scaled) - 0.5) < margin) {
      return formats.format(code, value);
    }
    const whole = Math.floor(rounded / fraction);
    let text = String(whole);
    if (grouped && whole >= 1000) text = text.replace(/\B(?=(\d{3})+$)/g, ',');
    if (decimals) text += '.' + String(rounded - whole * fraction).padStart(decimals, '0');
    if (percent) text += '%';
    return value < 0 && rounded !== 0 ? '-' + text : text;
  };
}

// (value → CSV field) of one number format.
function numberFieldFormatter(code, formats, date1904) {
  const fixed = fixedNumberFormatter(code, formats);
  const general = code === 'General' || code === '@';
  const dated = date1904 && !fixed && !general && formats.isDateFormat(code);
  // Value → field, of those formatted already: a column of dates or of a few amounts repeats its
  // values, and formatting one costs far more than finding it again.
  const kept = new Map();
  return (value) => {
    if (general) {
      const plain = String(value);
      if (plain.length <= GENERAL_PLAIN_LENGTH || code === '@') return plain;
    }
    if (fixed) return csvField(fixed(value));
    // A map takes -0 for 0: it is formatted each time.
    let field = Object.is(value, -0) ? undefined : kept.get(value);
    if (field === undefined) {
      let text;
      try {
        text = formats.format(code, dated ? value + DATE_1904_OFFSET_DAYS : value);
      } catch {
        text = String(value);
      }
      field = csvField(text);
      if (kept.size >= FORMATTED_VALUES_KEPT) kept.clear();
      kept.set(value, field);
    }
    return field;
  };
}

// How a sheet's cells become CSV fields: cellField(start tag's attributes, body) for any cell,
// and for the cells read from bytes the fields of the shared strings and a formatter of numbers
// by style (see sheetToCsv).
function cellFieldReader({ sharedStrings, styles, date1904, formats }) {
  const sharedFields = sharedStrings.map((text) => csvField(text));
  const byCode = new Map();
  const formatterOf = (code) => {
    let formatter = byCode.get(code);
    if (!formatter) byCode.set(code, (formatter = numberFieldFormatter(code, formats, date1904)));
    return formatter;
  };
  const styleFormatters = styles.map(formatterOf);
  const generalFormatter = formatterOf('General');
  const cellField = (attributes, body) => {
    const type = xmlAttribute(attributes, 't');
    if (type === 'inlineStr') {
      const inline = body.match(/<(?:\w+:)?is\b[^>]*>([\s\S]*?)<\/(?:\w+:)?is>/);
      return inline ? csvField(runText(inline[1])) : '';
    }
    const valueMatch = body.match(/<(?:\w+:)?v\b[^>]*>([^<]*)</);
    if (!valueMatch) return '';
    const value = unescapeXml(valueMatch[1]);
    if (type === 's') return sharedFields[Number(value)] ?? '';
    if (type === 'b') return value === '1' || value === 'true' ? 'TRUE' : 'FALSE';
    if (type === 'str' || type === 'e' || type === 'd') return csvField(value);
    const number = Number(value);
    if (value.trim() === '' || !Number.isFinite(number)) return csvField(value);
    const style = xmlAttribute(attributes, 's');
    return ((style !== null && styleFormatters[Number(style)]) || generalFormatter)(number);
  };
  return { cellField, sharedFields, styleFormatters, generalFormatter };
}

// Whether a character code may be part of an element's name (letters, digits, - . _ :).
function isXmlNameCode(code) {
  return (
    (code >= 97 && code <= 122) ||
    (code >= 65 && code <= 90) ||
    (code >= 48 && code <= 58) ||
    code === 45 ||
    code === 46 ||
    code === 95 ||
    code > 127
  );
}

const XML_LT = 60;
const XML_GT = 62;
const XML_SLASH = 47;
const XML_COLON = 58;
const XML_EQUALS = 61;
const XML_QUOTE = 34;
const XML_APOSTROPHE = 39;
const XML_AMPERSAND = 38;
// Values longer than this are decoded as UTF-8 rather than read byte by byte.
const PLAIN_VALUE_MAX_BYTES = 64;

// Where the ASCII text `pattern` is in `data` from `from` on, or -1.
function indexOfAscii(data, pattern, from = 0) {
  const first = pattern.charCodeAt(0);
  const length = pattern.length;
  for (let at = data.indexOf(first, from); at >= 0 && at + length <= data.length; at = data.indexOf(first, at + 1)) {
    let i = 1;
    while (i < length && data[at + i] === pattern.charCodeAt(i)) i++;
    if (i === length) return at;
  }
  return -1;
}

// Where a sheet's cells start (its sheetData element), or -1 for a sheet without cells.
function sheetDataStart(data) {
  for (let at = indexOfAscii(data, 'sheetData'); at > 0; at = indexOfAscii(data, 'sheetData', at + 1)) {
    const before = data[at - 1];
    const after = data[at + 9];
    if ((before === XML_LT || before === XML_COLON) && !isXmlNameCode(after)) return at;
  }
  return -1;
}

function isXmlSpaceCode(code) {
  return code === 32 || code === 9 || code === 10 || code === 13;
}

// Where the value of the one-letter attribute `code` starts between `from` and `to` (a start
// tag's attributes), or -1. The value ends at the next quote of its kind.
function oneLetterAttributeAt(data, from, to, code) {
  for (let at = from + 1; at + 2 < to; at++) {
    if (data[at] !== code || data[at + 1] !== XML_EQUALS || !isXmlSpaceCode(data[at - 1])) continue;
    const quote = data[at + 2];
    if (quote === XML_QUOTE || quote === XML_APOSTROPHE) return at + 3;
  }
  return -1;
}

// A decimal number of ASCII digits from `start` to `end`, or -1.
function digitsValue(data, start, end) {
  if (end <= start || end - start > 15) return -1;
  let value = 0;
  for (let at = start; at < end; at++) {
    const digit = data[at] - 48;
    if (digit < 0 || digit > 9) return -1;
    value = value * 10 + digit;
  }
  return value;
}

// The sheet is walked over its bytes, tag by tag, and a cell's text is made only from what it
// shows: a pattern run per row and per cell, over the sheet as text, cost most of the time of
// reading a large sheet. Cells of rarer kinds (inline strings, booleans, formula text, values
// with entities) go through `cellField` as text.
async function sheetToCsv(data, { cellField, sharedFields, styleFormatters, generalFormatter }, pause, isCancelled) {
  const decoder = new TextDecoder();
  const text = (start, end) => decoder.decode(data.subarray(start, end));
  const length = data.length;
  const lines = [];
  let fields = null;
  let rowsSinceStep = 0;
  let stepStart = Date.now();
  const start = sheetDataStart(data);
  let pos = start < 0 ? length : start;
  const startRow = (from, to) => {
    const at = oneLetterAttributeAt(data, from, to, 114);
    const number = at < 0 ? -1 : digitsValue(data, at, data.indexOf(data[at - 1], at));
    // Rows the sheet leaves out are empty rows of the grid.
    const row = number > lines.length ? number - 1 : lines.length;
    while (lines.length < row) lines.push('');
    fields = [];
  };
  const endRow = async () => {
    lines.push(fields.join(','));
    fields = null;
    if (++rowsSinceStep >= WORKBOOK_ROWS_PER_CLOCK) {
      rowsSinceStep = 0;
      if (Date.now() - stepStart < WORKBOOK_STEP_MS) return true;
      await pause(pos / length);
      stepStart = Date.now();
      return !isCancelled();
    }
    return true;
  };
  const putCell = (from, to, field) => {
    const at = oneLetterAttributeAt(data, from, to, 114);
    let column = at < 0 ? fields.length : -1;
    if (at >= 0) {
      let index = 0;
      let i = at;
      for (let code = data[i]; code >= 65 && code <= 90; code = data[++i]) index = index * 26 + (code - 64);
      column = i === at ? (data[at] === data[at - 1] ? fields.length : -1) : index - 1;
    }
    while (fields.length < column) fields.push('');
    if (column >= 0 && column < fields.length) fields[column] = field;
    else fields.push(field);
  };
  // The cell's field from its bytes, or undefined when the cell is of a rarer kind.
  const plainField = (from, to, bodyStart, bodyEnd) => {
    const typeAt = oneLetterAttributeAt(data, from, to, 116);
    let type = 0;
    if (typeAt >= 0) {
      const typeEnd = data.indexOf(data[typeAt - 1], typeAt);
      if (typeEnd === typeAt + 1 && data[typeAt] === 115) type = 115;
      else if (!(typeEnd === typeAt + 1 && data[typeAt] === 110)) return undefined;
    }
    const valueAt = indexOfAscii(data, '<v>', bodyStart);
    if (valueAt < 0 || valueAt >= bodyEnd) return undefined;
    const valueStart = valueAt + 3;
    const valueEnd = data.indexOf(XML_LT, valueStart);
    if (type === 115) {
      const index = digitsValue(data, valueStart, valueEnd);
      return index < 0 ? undefined : (sharedFields[index] ?? '');
    }
    if (valueEnd - valueStart > PLAIN_VALUE_MAX_BYTES || valueEnd === valueStart) return undefined;
    for (let at = valueStart; at < valueEnd; at++) if (data[at] >= 128 || data[at] === XML_AMPERSAND) return undefined;
    const value = String.fromCharCode.apply(null, data.subarray(valueStart, valueEnd));
    const number = Number(value);
    if (value.trim() === '' || !Number.isFinite(number)) return undefined;
    const styleAt = oneLetterAttributeAt(data, from, to, 115);
    let formatter = generalFormatter;
    if (styleAt >= 0) {
      const style = digitsValue(data, styleAt, data.indexOf(data[styleAt - 1], styleAt));
      if (style < 0) return undefined;
      formatter = styleFormatters[style] || generalFormatter;
    }
    return formatter(number);
  };
  while (pos < length) {
    const open = data.indexOf(XML_LT, pos);
    if (open < 0) break;
    const closing = data[open + 1] === XML_SLASH;
    const nameStart = closing ? open + 2 : open + 1;
    let nameEnd = nameStart;
    let localStart = nameStart;
    for (let code = data[nameEnd]; isXmlNameCode(code); code = data[++nameEnd]) {
      if (code === XML_COLON) localStart = nameEnd + 1;
    }
    const end = data.indexOf(XML_GT, nameEnd);
    if (end < 0) break;
    pos = end + 1;
    const localLength = nameEnd - localStart;
    const isRow =
      localLength === 3 && data[localStart] === 114 && data[localStart + 1] === 111 && data[localStart + 2] === 119;
    const isCell = localLength === 1 && data[localStart] === 99;
    if (closing) {
      if (isRow && fields) {
        if (!(await endRow())) return null;
      } else if (localLength === 9 && text(localStart, nameEnd) === 'sheetData') break;
      continue;
    }
    const empty = data[end - 1] === XML_SLASH;
    const attributesEnd = empty ? end - 1 : end;
    if (isRow) {
      if (fields && !(await endRow())) return null;
      startRow(nameEnd, attributesEnd);
      if (empty && !(await endRow())) return null;
    } else if (isCell && fields) {
      if (empty) {
        putCell(nameEnd, attributesEnd, '');
        continue;
      }
      const close = localStart === nameStart ? '</c>' : '</' + text(nameStart, nameEnd) + '>';
      const found = indexOfAscii(data, close, pos);
      const bodyEnd = found < 0 ? length : found;
      let field = plainField(nameEnd, attributesEnd, pos, bodyEnd);
      if (field === undefined) field = cellField(text(nameEnd, attributesEnd), text(pos, bodyEnd));
      pos = found < 0 ? length : found + close.length;
      putCell(nameEnd, attributesEnd, field);
    }
  }
  if (fields) lines.push(fields.join(','));
  // Empty cells at the end of rows and empty rows at the end of the sheet carry no text.
  while (lines.length && /^,*$/.test(lines[lines.length - 1])) lines.pop();
  // Every line ends with a line break, the last too, as in a file the grid saves.
  return lines.length ? lines.join('\n') + '\n' : '';
}

// TEMPORARY, for the test bridge of app.js: lets a test replace readWorkbook.
export function replaceReadWorkbookForTests(value) {
  // eslint-disable-next-line no-func-assign
  readWorkbook = value;
}

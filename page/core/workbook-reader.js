// Reads a workbook (.xlsx) into one comma-separated text per worksheet, each cell as the text
// the workbook shows: numbers and dates through their number format (by numfmt, passed in as
// `formats`), shared and inline strings, booleans and error values as written.
//
// The sheets are scanned as text rather than parsed into a document: a sheet of a million cells
// is some forty megabytes of XML, which as a tree would cost far more time and memory than the
// grid made from it.

const WORKBOOK_KIND = 'a .xlsx workbook';
// Rows scanned between two pauses of a long read.
const WORKBOOK_ROWS_PER_STEP = 5000;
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

// Resolves to [{ name, csv }] in the workbook's order of sheets (each line of csv ends with a
// line break), or null once `isCancelled()`.
// `inflateText`, when given, inflates the parts (see readPackagePartsInflated).
async function readWorkbook(bytes, { unzip, inflateText, formats, pause = async () => {}, isCancelled = () => false }) {
  const parts = inflateText
    ? await readPackagePartsInflated(bytes, unzip, inflateText, isWorkbookPart, WORKBOOK_KIND)
    : readPackageParts(bytes, unzip, isWorkbookPart, WORKBOOK_KIND);
  const workbookPath = parts.has('xl/workbook.xml')
    ? 'xl/workbook.xml'
    : Array.from(parts.keys()).find((name) => /(^|\/)workbook\.xml$/.test(name));
  if (!workbookPath) throw new UnreadableFileError('The file is not ' + WORKBOOK_KIND + ': it holds no workbook.');
  const folder = workbookPath.slice(0, workbookPath.lastIndexOf('/') + 1).replace(/\/$/, '');
  const workbookXml = parts.get(workbookPath);
  const relationships = readRelationships(parts.get(folder + '/_rels/workbook.xml.rels'), folder);
  const cellField = cellFieldReader({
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
    const xml = sheet.path && parts.get(sheet.path);
    // A chart sheet, or a part the package lacks, has no cells to show.
    if (!xml || !/<(?:\w+:)?sheetData\b/.test(xml)) continue;
    const sheetPause = (fraction) => pause((index + fraction) / listed.length);
    const csv = await sheetToCsv(xml, cellField, sheetPause, isCancelled);
    if (csv === null) return null;
    sheets.push({ name: sheet.name, csv });
  }
  if (!sheets.length) throw new UnreadableFileError('The workbook holds no worksheet.');
  return sheets;
}

function readSharedStrings(xml) {
  if (!xml) return [];
  return Array.from(xml.matchAll(/<(?:\w+:)?si\b[^>]*>([\s\S]*?)<\/(?:\w+:)?si>/g), (match) => runText(match[1]));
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

// (start tag's attributes, body) → the cell's CSV field.
function cellFieldReader({ sharedStrings, styles, date1904, formats }) {
  const sharedFields = sharedStrings.map((text) => csvField(text));
  const byCode = new Map();
  const formatterOf = (code) => {
    let formatter = byCode.get(code);
    if (!formatter) byCode.set(code, (formatter = numberFieldFormatter(code, formats, date1904)));
    return formatter;
  };
  const byStyle = styles.map(formatterOf);
  return (attributes, body) => {
    const type = xmlAttribute(attributes, 't');
    if (type === 'inlineStr') {
      const inline = body.match(/<(?:\w+:)?is\b[^>]*>([\s\S]*?)<\/(?:\w+:)?is>/);
      return inline ? csvField(runText(inline[1])) : '';
    }
    let raw;
    const at = body.indexOf('<v>');
    if (at >= 0) {
      const end = body.indexOf('<', at + 3);
      raw = body.slice(at + 3, end < 0 ? body.length : end);
    } else {
      const valueMatch = body.match(/<(?:\w+:)?v\b[^>]*>([^<]*)</);
      if (!valueMatch) return '';
      raw = valueMatch[1];
    }
    const value = unescapeXml(raw);
    if (type === 's') return sharedFields[Number(value)] ?? '';
    if (type === 'b') return value === '1' || value === 'true' ? 'TRUE' : 'FALSE';
    if (type === 'str' || type === 'e' || type === 'd') return csvField(value);
    const number = Number(value);
    if (value.trim() === '' || !Number.isFinite(number)) return csvField(value);
    const style = xmlAttribute(attributes, 's');
    const formatter = style !== null ? byStyle[Number(style)] : undefined;
    return (formatter || formatterOf('General'))(number);
  };
}

// A column's index from a cell reference ("C7" → 2), or -1.
function columnIndexOf(reference) {
  let index = 0;
  let i = 0;
  for (; i < reference.length; i++) {
    const code = reference.charCodeAt(i);
    if (code < 65 || code > 90) break;
    index = index * 26 + (code - 64);
  }
  return i === 0 ? -1 : index - 1;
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

// The sheet is walked tag by tag with indexOf rather than matched by patterns: a pattern run per
// row and per cell cost most of the time of reading a large sheet.
async function sheetToCsv(xml, cellField, pause, isCancelled) {
  const lines = [];
  let fields = null;
  let rowsSinceStep = 0;
  const length = xml.length;
  const sheetData = /<(?:\w+:)?sheetData\b/.exec(xml);
  let pos = sheetData ? sheetData.index + 1 : length;
  const startRow = (attributes) => {
    const number = Number(xmlAttribute(attributes, 'r'));
    // Rows the sheet leaves out are empty rows of the grid.
    const at = Number.isInteger(number) && number > lines.length ? number - 1 : lines.length;
    while (lines.length < at) lines.push('');
    fields = [];
  };
  const endRow = async () => {
    lines.push(fields.join(','));
    fields = null;
    if (++rowsSinceStep >= WORKBOOK_ROWS_PER_STEP) {
      rowsSinceStep = 0;
      await pause(pos / length);
      return !isCancelled();
    }
    return true;
  };
  const putCell = (attributes, field) => {
    const reference = xmlAttribute(attributes, 'r');
    const column = reference ? columnIndexOf(reference) : fields.length;
    while (fields.length < column) fields.push('');
    if (column >= 0 && column < fields.length) fields[column] = field;
    else fields.push(field);
  };
  while (pos < length) {
    const open = xml.indexOf('<', pos);
    if (open < 0) break;
    const closing = xml.charCodeAt(open + 1) === 47;
    const nameStart = closing ? open + 2 : open + 1;
    let nameEnd = nameStart;
    let localStart = nameStart;
    for (let code = xml.charCodeAt(nameEnd); isXmlNameCode(code); code = xml.charCodeAt(++nameEnd)) {
      if (code === 58) localStart = nameEnd + 1;
    }
    const end = xml.indexOf('>', nameEnd);
    if (end < 0) break;
    pos = end + 1;
    const local = xml.slice(localStart, nameEnd);
    if (closing) {
      if (local === 'row' && fields) {
        if (!(await endRow())) return null;
      } else if (local === 'sheetData') break;
      continue;
    }
    const empty = xml.charCodeAt(end - 1) === 47;
    const attributes = xml.slice(nameEnd, empty ? end - 1 : end);
    if (local === 'row') {
      if (fields && !(await endRow())) return null;
      startRow(attributes);
      if (empty && !(await endRow())) return null;
    } else if (local === 'c' && fields) {
      if (empty) {
        putCell(attributes, '');
        continue;
      }
      const close = '</' + xml.slice(nameStart, nameEnd) + '>';
      const bodyEnd = xml.indexOf(close, pos);
      const body = xml.slice(pos, bodyEnd < 0 ? length : bodyEnd);
      pos = bodyEnd < 0 ? length : bodyEnd + close.length;
      putCell(attributes, cellField(attributes, body));
    }
  }
  if (fields) lines.push(fields.join(','));
  // Empty cells at the end of rows and empty rows at the end of the sheet carry no text.
  while (lines.length && /^,*$/.test(lines[lines.length - 1])) lines.pop();
  // Every line ends with a line break, the last too, as in a file the grid saves.
  return lines.length ? lines.join('\n') + '\n' : '';
}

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

// Resolves to [{ name, csv }] in the workbook's order of sheets, or null once `isCancelled()`.
async function readWorkbook(bytes, { unzip, formats, pause = async () => {}, isCancelled = () => false }) {
  const parts = readPackageParts(bytes, unzip, isWorkbookPart, WORKBOOK_KIND);
  const workbookPath = parts.has('xl/workbook.xml')
    ? 'xl/workbook.xml'
    : Array.from(parts.keys()).find((name) => /(^|\/)workbook\.xml$/.test(name));
  if (!workbookPath) throw new UnreadableFileError('The file is not ' + WORKBOOK_KIND + ': it holds no workbook.');
  const folder = workbookPath.slice(0, workbookPath.lastIndexOf('/') + 1).replace(/\/$/, '');
  const workbookXml = parts.get(workbookPath);
  const relationships = readRelationships(parts.get(folder + '/_rels/workbook.xml.rels'), folder);
  const cellText = cellTextReader({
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
    const csv = await sheetToCsv(xml, cellText, sheetPause, isCancelled);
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

function cellTextReader({ sharedStrings, styles, date1904, formats }) {
  const isDate = new Map();
  // Format code → (value → text): a column of dates or of a few amounts repeats its values, and
  // formatting one costs far more than finding it again.
  const formatted = new Map();
  const formatNumber = (value, code) => {
    if (code === 'General' || code === '@') {
      const plain = String(value);
      if (plain.length <= GENERAL_PLAIN_LENGTH || code === '@') return plain;
    }
    if (date1904) {
      if (!isDate.has(code)) isDate.set(code, formats.isDateFormat(code));
      if (isDate.get(code)) value += DATE_1904_OFFSET_DAYS;
    }
    let shown = formatted.get(code);
    if (!shown) formatted.set(code, (shown = new Map()));
    // A map takes -0 for 0: it is formatted each time.
    let text = Object.is(value, -0) ? undefined : shown.get(value);
    if (text === undefined) {
      try {
        text = formats.format(code, value);
      } catch {
        text = String(value);
      }
      if (shown.size >= FORMATTED_VALUES_KEPT) shown.clear();
      shown.set(value, text);
    }
    return text;
  };
  return (attributes, body) => {
    const type = xmlAttribute(attributes, 't');
    if (type === 'inlineStr') {
      const inline = body.match(/<(?:\w+:)?is\b[^>]*>([\s\S]*?)<\/(?:\w+:)?is>/);
      return inline ? runText(inline[1]) : '';
    }
    const valueMatch = body.match(/<(?:\w+:)?v\b[^>]*>([^<]*)</);
    if (!valueMatch) return '';
    const value = unescapeXml(valueMatch[1]);
    if (type === 's') return sharedStrings[Number(value)] ?? '';
    if (type === 'b') return value === '1' || value === 'true' ? 'TRUE' : 'FALSE';
    if (type === 'str' || type === 'e' || type === 'd') return value;
    const number = Number(value);
    if (value.trim() === '' || !Number.isFinite(number)) return value;
    const style = xmlAttribute(attributes, 's');
    return formatNumber(number, (style !== null && styles[Number(style)]) || 'General');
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

async function sheetToCsv(xml, cellText, pause, isCancelled) {
  const lines = [];
  // No back-reference to the opening tag's prefix: the engine's regular expression compiler
  // leaves a pattern with one to its interpreter, many times slower over a sheet of megabytes.
  const rowPattern = /<(\w+:)?row\b([^>]*?)(?:\/>|>([\s\S]*?)<\/(?:\w+:)?row>)/g;
  const cellPattern = /<(\w+:)?c\b([^>]*?)(?:\/>|>([\s\S]*?)<\/(?:\w+:)?c>)/g;
  let rowsSinceStep = 0;
  for (let row = rowPattern.exec(xml); row; row = rowPattern.exec(xml)) {
    const number = Number(xmlAttribute(row[2], 'r'));
    // Rows the sheet leaves out are empty rows of the grid.
    const at = Number.isInteger(number) && number > lines.length ? number - 1 : lines.length;
    while (lines.length < at) lines.push('');
    const fields = [];
    cellPattern.lastIndex = 0;
    const body = row[3] || '';
    for (let cell = cellPattern.exec(body); cell; cell = cellPattern.exec(body)) {
      const reference = xmlAttribute(cell[2], 'r');
      const column = reference ? columnIndexOf(reference) : fields.length;
      while (fields.length < column) fields.push('');
      const text = cellText(cell[2], cell[3] || '');
      if (column >= 0 && column < fields.length) fields[column] = csvField(text);
      else fields.push(csvField(text));
    }
    lines.push(fields.join(','));
    if (++rowsSinceStep >= WORKBOOK_ROWS_PER_STEP) {
      rowsSinceStep = 0;
      await pause(rowPattern.lastIndex / xml.length);
      if (isCancelled()) return null;
    }
  }
  // Empty cells at the end of rows and empty rows at the end of the sheet carry no text.
  while (lines.length && /^,*$/.test(lines[lines.length - 1])) lines.pop();
  return lines.join('\n');
}

// Markup the page makes for documents.
const MAX_TABLE_ROWS = 500;
const MAX_TABLE_COLUMNS = 50;
const EMPTY_EDITOR_MARKUP = '<p><br></p>';
// The parser drops one line break directly after <pre>: this one, so that a text starting with
// a line break keeps it.
const PREFORMATTED_OPEN = '<pre style="white-space:pre-wrap">\n';
const PREFORMATTED_CLOSE = '</pre>';

function preformattedHtml(text) {
  return PREFORMATTED_OPEN + escapeHtml(text) + PREFORMATTED_CLOSE;
}

// preformattedHtml of a large text given as pieces (the text is their join), escaped in steps of
// at most this many characters, awaiting `pause(fraction done)` after each; null once
// `isCancelled()` says so. Joining the markup of tens of megabytes takes a step of its own, after
// which the last pause comes.
const PREFORMATTED_STEP_CHARS = 1024 * 1024;

async function preformattedHtmlInSteps(pieces, pause, isCancelled) {
  const escaped = [PREFORMATTED_OPEN];
  const length = pieces.reduce((sum, piece) => sum + piece.length, 0);
  let done = 0;
  for (const piece of pieces) {
    for (let at = 0; at < piece.length; at += PREFORMATTED_STEP_CHARS) {
      const part = piece.length <= PREFORMATTED_STEP_CHARS ? piece : piece.slice(at, at + PREFORMATTED_STEP_CHARS);
      escaped.push(escapeHtml(part));
      done += part.length;
      await pause(done / (length + 1));
      if (isCancelled()) return null;
    }
  }
  escaped.push(PREFORMATTED_CLOSE);
  const markup = escaped.join('');
  await pause(1);
  return isCancelled() ? null : markup;
}

// The text preformattedHtml was given, back from its markup.
function preformattedText(html) {
  return unescapeHtml(html.slice(PREFORMATTED_OPEN.length, html.length - PREFORMATTED_CLOSE.length));
}

// The text of preformattedHtml's markup as the editor shows it (line ends as LF, no NUL
// characters, as the parser reads them), in stretches of about `size` characters, one at a time.
// A stretch ends after a line end that no other line end follows, so no stretch but the first
// starts with one (the parser would drop it after <pre>), and an escape is never cut.
function* preformattedTextStretches(html, size) {
  const end = html.length - PREFORMATTED_CLOSE.length;
  for (let at = PREFORMATTED_OPEN.length; at < end;) {
    let cut = end;
    if (end - at > 2 * size) {
      cut = html.indexOf('\n', at + size);
      while (cut >= 0 && cut + 1 < end && (html.charCodeAt(cut + 1) === 10 || html.charCodeAt(cut + 1) === 13)) {
        cut = html.indexOf('\n', cut + 1);
      }
      cut = cut < 0 || cut + 1 >= end ? end : cut + 1;
    }
    let text = unescapeHtml(html.slice(at, cut));
    if (text.includes('\r')) text = text.replace(/\r\n?/g, '\n');
    if (text.includes('\0')) text = text.replaceAll('\0', '');
    yield text;
    at = cut;
  }
}

// What opening a text file makes, unedited: one preformatted block holding text without a
// single tag, so there is nothing to clean. Sanitizing 20 MB of it would take most of a second.
function isPlainPreformatted(html) {
  return (
    html.startsWith(PREFORMATTED_OPEN) &&
    html.endsWith(PREFORMATTED_CLOSE) &&
    html.indexOf('<', PREFORMATTED_OPEN.length) === html.length - PREFORMATTED_CLOSE.length
  );
}

// Whether markup is an opened text file's, escaped here and nothing else: its text can be read
// back without the parser (preformattedTextStretches).
function isOpenedText(html) {
  return isPlainPreformatted(html) && !/&(?!(?:amp|lt|gt);)/.test(html);
}

function placeholderHtml(file) {
  return '<h2>' + escapeHtml(file.name) + '</h2><p>File loaded (' + formatSize(file.size) + '). Editing ready.</p>';
}

function unreadableFileHtml(file, reason) {
  return '<h2>' + escapeHtml(file.name) + '</h2><p>This file could not be opened. ' + escapeHtml(reason) + '</p>';
}

// An answer reads like parseInt ("3 abc" is 3, "0x10" is 16); no number or one below 1 gives 0,
// and answers above the bound take the bound, so the page stays responsive.
function readTableSize(answer, max) {
  const n = parseInt(answer);
  return Number.isNaN(n) || n < 1 ? 0 : Math.min(n, max);
}

function tableMarkup(rows, columns) {
  const headerRow = '<tr>' + '<th>Header</th>'.repeat(columns) + '</tr>';
  const dataRow = '<tr>' + '<td>&nbsp;</td>'.repeat(columns) + '</tr>';
  const body = rows > 0 ? headerRow + dataRow.repeat(rows - 1) : '';
  return '<table>' + body + '</table>' + EMPTY_EDITOR_MARKUP;
}

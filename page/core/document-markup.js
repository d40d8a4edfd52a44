// Markup the page makes for documents.

import { escapeHtml, formatSize, unescapeHtml } from './text.js';
import { piecedText } from './text-search.js';

export const MAX_TABLE_ROWS = 500;
export const MAX_TABLE_COLUMNS = 50;
export const EMPTY_EDITOR_MARKUP = '<p><br></p>';
// The parser drops one line break directly after <pre>: this one, so that a text starting with
// a line break keeps it.
const PREFORMATTED_OPEN = '<pre style="white-space:pre-wrap">\n';
const PREFORMATTED_CLOSE = '</pre>';
// A new plain-text note: an empty preformatted block, with a line break for the caret to stand at.
export const EMPTY_TEXT_NOTE_MARKUP = '<pre style="white-space:pre-wrap"><br></pre>';

export function preformattedHtml(text) {
  return PREFORMATTED_OPEN + escapeHtml(text) + PREFORMATTED_CLOSE;
}

// preformattedHtml of a large text given as pieces (the text is their join), escaped in steps of
// at most this many characters, awaiting `pause(fraction done)` after each; null once
// `isCancelled()` says so. The markup is put together by concatenation, which the engine keeps
// as its pieces until something reads the string's characters: joining tens of megabytes into
// one string held the page for a tenth of a second, and an open reads only its length (the
// document is shown from the text's pieces, see preformattedPieceStretches).
export const PREFORMATTED_STEP_CHARS = 1024 * 1024;

export async function preformattedHtmlInSteps(pieces, pause, isCancelled) {
  let markup = PREFORMATTED_OPEN;
  const length = pieces.reduce((sum, piece) => sum + piece.length, 0);
  let done = 0;
  for (const piece of pieces) {
    for (let at = 0; at < piece.length; at += PREFORMATTED_STEP_CHARS) {
      const part = piece.length <= PREFORMATTED_STEP_CHARS ? piece : piece.slice(at, at + PREFORMATTED_STEP_CHARS);
      markup += escapeHtml(part);
      done += part.length;
      await pause(done / length);
      if (isCancelled()) return null;
    }
  }
  return markup + PREFORMATTED_CLOSE;
}

// The text preformattedHtml was given, back from its markup.
export function preformattedText(html) {
  return unescapeHtml(html.slice(PREFORMATTED_OPEN.length, html.length - PREFORMATTED_CLOSE.length));
}

// The text of preformattedHtml's markup as the editor shows it (line ends as LF, no NUL
// characters, as the parser reads them), in stretches of about `size` characters, one at a time.
// A stretch ends after a line end that no other line end (nor a NUL character) follows, so no
// stretch but the first starts with one (the parser would drop it after <pre>), and an escape is
// never cut.
export function* preformattedTextStretches(html, size) {
  const end = html.length - PREFORMATTED_CLOSE.length;
  for (let at = PREFORMATTED_OPEN.length; at < end;) {
    let cut = end;
    if (end - at > 2 * size) {
      cut = html.indexOf('\n', at + size);
      while (cut >= 0 && cut + 1 < end && startsLineEnd(html.charCodeAt(cut + 1))) {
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

// Whether a stretch starting with this character could start with a line end once shown: a line
// end, or a NUL character, which the parser drops.
function startsLineEnd(code) {
  return code === 10 || code === 13 || code === 0;
}

// The text of `pieces` (their join) as preformattedTextStretches gives it from the text's
// markup, in stretches of about `size` characters cut by the same rule.
export function* preformattedPieceStretches(pieces, size) {
  const text = piecedText(pieces);
  const end = text.length;
  for (let at = 0; at < end;) {
    const cut = end - at > 2 * size ? preformattedStretchCut(text, at + size, end) : end;
    let stretch = text.slice(at, cut);
    if (stretch.includes('\r')) stretch = stretch.replace(/\r\n?/g, '\n');
    if (stretch.includes('\0')) stretch = stretch.replaceAll('\0', '');
    yield stretch;
    at = cut;
  }
}

// Where a stretch that may end from `from` on ends: after the first LF that no line end follows,
// else at `end`. `text` is a piecedText, read a window at a time.
const STRETCH_CUT_WINDOW_CHARS = 64 * 1024;

function preformattedStretchCut(text, from, end) {
  for (let at = from; at < end; at += STRETCH_CUT_WINDOW_CHARS) {
    // One character more than the window, to see what follows an LF at its end.
    const window = text.slice(at, Math.min(end, at + STRETCH_CUT_WINDOW_CHARS + 1));
    for (let lf = window.indexOf('\n'); lf >= 0 && lf < STRETCH_CUT_WINDOW_CHARS; lf = window.indexOf('\n', lf + 1)) {
      if (at + lf + 1 >= end) return end;
      if (!startsLineEnd(window.charCodeAt(lf + 1))) return at + lf + 1;
    }
  }
  return end;
}

// What opening a text file makes, unedited: one preformatted block holding text without a
// single tag, so there is nothing to clean. Sanitizing 20 MB of it would take most of a second.
export function isPlainPreformatted(html) {
  return (
    html.startsWith(PREFORMATTED_OPEN) &&
    html.endsWith(PREFORMATTED_CLOSE) &&
    html.indexOf('<', PREFORMATTED_OPEN.length) === html.length - PREFORMATTED_CLOSE.length
  );
}

// Whether markup is an opened text file's, escaped here and nothing else: its text can be read
// back without the parser (preformattedTextStretches).
export function isOpenedText(html) {
  return isPlainPreformatted(html) && !/&(?!(?:amp|lt|gt);)/.test(html);
}

export function placeholderHtml(file) {
  return '<h2>' + escapeHtml(file.name) + '</h2><p>File loaded (' + formatSize(file.size) + '). Editing ready.</p>';
}

export function unreadableFileHtml(file, reason) {
  return '<h2>' + escapeHtml(file.name) + '</h2><p>This file could not be opened. ' + escapeHtml(reason) + '</p>';
}

// An answer reads like parseInt ("3 abc" is 3, "0x10" is 16); no number or one below 1 gives 0,
// and answers above the bound take the bound, so the page stays responsive.
export function readTableSize(answer, max) {
  const n = parseInt(answer);
  return Number.isNaN(n) || n < 1 ? 0 : Math.min(n, max);
}

export function tableMarkup(rows, columns) {
  const headerRow = '<tr>' + '<th>Header</th>'.repeat(columns) + '</tr>';
  const dataRow = '<tr>' + '<td>&nbsp;</td>'.repeat(columns) + '</tr>';
  const body = rows > 0 ? headerRow + dataRow.repeat(rows - 1) : '';
  return '<table>' + body + '</table>' + EMPTY_EDITOR_MARKUP;
}

// TEMPORARY, for the test bridge of app.js: lets a test replace preformattedHtmlInSteps.
export function replacePreformattedHtmlInStepsForTests(value) {
  // eslint-disable-next-line no-func-assign
  preformattedHtmlInSteps = value;
}

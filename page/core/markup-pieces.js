// Long markup cut into pieces that the HTML parser reads, each alone, as it reads them within the
// whole, so that they can be sanitized and parsed a piece per step. A cut goes only after a tag
// that closes the last open element, where the parser is back in the body with nothing open.
// The walk follows tags the way well-formed markup nests them; at the first thing it cannot be
// sure of (a close tag that does not close the last open element, foreign content that closes
// itself, an unclosed comment), it cuts no more and the rest is one piece.

// Elements that have no end tag.
const VOID_ELEMENTS = new Set([
  'area',
  'base',
  'br',
  'col',
  'embed',
  'hr',
  'img',
  'input',
  'link',
  'meta',
  'param',
  'source',
  'track',
  'wbr',
]);
// Elements whose content is text up to their end tag.
const RAW_TEXT_ELEMENTS = new Set([
  'script',
  'style',
  'textarea',
  'title',
  'xmp',
  'iframe',
  'noembed',
  'noframes',
  'noscript',
]);
const TAG_NAME = /[a-zA-Z][^\s/>]*/y;
// Elements the parser puts in place whatever their tags say: no cut depends on them.
const PLACED_ELEMENTS = new Set(['html', 'body']);

// The pieces of `html`, each about `size` characters or more, one at a time (the walk over tens
// of megabytes takes a while itself); joined, they are `html`.
export function* markupPieces(html, size) {
  const open = [];
  let pieceStart = 0;
  let pos = 0;
  while (pos < html.length) {
    const lt = html.indexOf('<', pos);
    if (lt < 0) break;
    const end = markupTagEnd(html, lt, open);
    if (end < 0) break;
    pos = end;
    if (open.length === 0 && pos - pieceStart >= size && html.charCodeAt(pos - 1) === 62) {
      yield html.slice(pieceStart, pos);
      pieceStart = pos;
    }
  }
  if (pieceStart < html.length || pieceStart === 0) yield html.slice(pieceStart);
}

// Reads the tag (or comment, or text) at `lt` and keeps `open` up to date; gives where it ends,
// or -1 where the walk cannot be sure of what the parser does.
function markupTagEnd(html, lt, open) {
  if (html.startsWith('<!--', lt)) {
    const close = html.indexOf('-->', lt + 4);
    return close < 0 ? -1 : close + 3;
  }
  const next = html.charCodeAt(lt + 1);
  if (next === 33 || next === 63) {
    // A doctype, a declaration or a processing instruction.
    const close = html.indexOf('>', lt);
    return close < 0 ? -1 : close + 1;
  }
  const closing = next === 47;
  TAG_NAME.lastIndex = lt + (closing ? 2 : 1);
  const nameMatch = TAG_NAME.exec(html);
  if (!nameMatch && closing) {
    // "</" and no name: the parser reads up to the next ">" as a comment.
    const end = html.indexOf('>', lt);
    return end < 0 ? -1 : end + 1;
  }
  if (!nameMatch) return lt + 1; // a "<" that starts no tag is text
  const name = nameMatch[0].toLowerCase();
  const close = tagClose(html, lt + (closing ? 2 : 1) + nameMatch[0].length);
  if (close < 0) return -1;
  if (PLACED_ELEMENTS.has(name)) return close + 1;
  if (closing) {
    if (open[open.length - 1] !== name) return -1;
    open.pop();
    return close + 1;
  }
  if (VOID_ELEMENTS.has(name)) return close + 1;
  if (name === 'plaintext' || name === 'svg' || name === 'math') return -1;
  if (RAW_TEXT_ELEMENTS.has(name)) {
    const endTag = new RegExp(`</${name}[\\s/>]`, 'ig');
    endTag.lastIndex = close + 1;
    const found = endTag.exec(html);
    const endClose = found ? tagClose(html, found.index + 2 + name.length) : -1;
    return endClose < 0 ? -1 : endClose + 1;
  }
  open.push(name);
  return close + 1;
}

// Where the tag whose attributes start at `from` ends: its ">", outside quoted values. A quote
// starts a value only after "=" (and spaces); elsewhere it is part of a name.
function tagClose(html, from) {
  let afterEquals = false;
  for (let at = from; at < html.length; at++) {
    const code = html.charCodeAt(at);
    if (code === 62) return at;
    if ((code === 34 || code === 39) && afterEquals) {
      at = html.indexOf(html[at], at + 1);
      if (at < 0) return -1;
      afterEquals = false;
    } else if (code === 61) afterEquals = true;
    else if (!(code === 32 || code === 9 || code === 10 || code === 12 || code === 13)) afterEquals = false;
  }
  return -1;
}

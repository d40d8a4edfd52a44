// The text of a document's markup as a reader sees it on screen: every block starts on a line of
// its own, <br> breaks the line, table cells are apart, and preformatted text keeps its line
// breaks. Works on any tree of nodes with nodeType, localName, childNodes and data, so that it
// needs no live page.

export const BLOCK_ELEMENTS = new Set([
  'address',
  'article',
  'aside',
  'blockquote',
  'dd',
  'details',
  'dialog',
  'div',
  'dl',
  'dt',
  'fieldset',
  'figcaption',
  'figure',
  'footer',
  'form',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'header',
  'hgroup',
  'hr',
  'li',
  'main',
  'nav',
  'ol',
  'p',
  'pre',
  'section',
  'summary',
  'table',
  'tr',
  'ul',
  'listing',
  'plaintext',
  'xmp',
  'caption',
  'thead',
  'tbody',
  'tfoot',
]);
const CELL_ELEMENTS = new Set(['td', 'th']);
// Text that is not shown.
const HIDDEN_ELEMENTS = new Set(['script', 'style', 'template', 'head', 'title', 'noscript']);
const PREFORMATTED_ELEMENTS = new Set(['pre', 'textarea', 'listing', 'plaintext', 'xmp']);
const NO_BREAK_SPACE = /\u00a0/g;
const COLLAPSIBLE_SPACE = /[ \t\n\r\f]+/g;

export function documentText(root) {
  const pieces = [];
  // Whether what was written so far ends a line (or nothing was written): a block then needs no
  // line break of its own.
  let atLineStart = true;
  // Collapsed white space seen after the last text, written only if more text follows on the line.
  let spacePending = false;
  let cellsInRow = 0;
  const push = (text) => {
    if (spacePending) pieces.push(' ');
    spacePending = false;
    pieces.push(text);
    atLineStart = text.charCodeAt(text.length - 1) === 10;
  };
  // Outside preformatted text, runs of white space in the markup read as one space, and none at
  // the start or end of a line, as the screen shows them.
  const writeCollapsed = (data) => {
    const text = data.replace(COLLAPSIBLE_SPACE, ' ');
    const leading = text.startsWith(' ');
    const trailing = text.length > 1 && text.endsWith(' ');
    const inner = text.slice(leading ? 1 : 0, trailing ? -1 : undefined);
    if (leading && !atLineStart) spacePending = true;
    if (inner !== '' && inner !== ' ') push(inner.replace(NO_BREAK_SPACE, ' '));
    if (trailing || (inner === ' ' && !atLineStart)) spacePending = true;
  };
  const breakLine = () => {
    spacePending = false;
    if (!atLineStart) push('\n');
  };
  // Depth-first with an explicit stack: documents can nest deeper than the call stack allows.
  const stack = [{ node: root, preformatted: false, leaving: false }];
  while (stack.length > 0) {
    const { node, preformatted, leaving } = stack.pop();
    if (node.nodeType === 3) {
      // Typed spaces arrive as no-break spaces outside preformatted text; they are spaces.
      if (preformatted) {
        if (node.data !== '') push(node.data);
      } else {
        writeCollapsed(node.data);
      }
      continue;
    }
    if (node.nodeType !== 1 && node.nodeType !== 9 && node.nodeType !== 11) continue;
    const name = node.nodeType === 1 ? node.localName : '';
    if (leaving) {
      if (BLOCK_ELEMENTS.has(name)) breakLine();
      continue;
    }
    if (HIDDEN_ELEMENTS.has(name)) continue;
    if (name === 'br') {
      spacePending = false;
      push('\n');
      continue;
    }
    if (name === 'tr') cellsInRow = 0;
    if (CELL_ELEMENTS.has(name) && cellsInRow++ > 0) {
      spacePending = false;
      push('\t');
    }
    if (BLOCK_ELEMENTS.has(name)) breakLine();
    const inside = preformatted || PREFORMATTED_ELEMENTS.has(name) || isPreformattedStyle(node);
    stack.push({ node, preformatted, leaving: true });
    const children = node.childNodes;
    for (let i = children.length - 1; i >= 0; i--) {
      stack.push({ node: children[i], preformatted: inside, leaving: false });
    }
  }
  // Lines joined by line breaks: the break that ends the last line is not part of the text (a
  // file's final line break is the file's business, see layOutLines).
  const text = pieces.join('');
  return text.endsWith('\n') ? text.slice(0, -1) : text;
}

function isPreformattedStyle(node) {
  const style = node.getAttribute ? node.getAttribute('style') : null;
  return style !== null && /white-space\s*:\s*(pre|break-spaces)/i.test(style);
}

// The editor's markup written back as Markdown (turndown, with the GitHub-flavoured tables and
// strikethrough of turndown-plugin-gfm), in the forms markdownToHtml reads back: # headings,
// fenced code, '-' bullets, ** strong, * emphasis, --- rules, pipe tables and ~~ strikethrough.
// The markup may come from the editor after edits, as WebKit makes it: <div> blocks, <b>, <i>,
// <strike>, no-break spaces that keep typed spaces visible, and <br> placeholders in empty lines.
// What Markdown has no form for (underline, keyboard keys, a centred paragraph, a sized image)
// stays as HTML, which markdownToHtml reads back as it is.

import { getMarkdownReader } from './markdown.js';

const HTML_BLOCK_NAMES = new Set([
  'ADDRESS',
  'ARTICLE',
  'ASIDE',
  'BLOCKQUOTE',
  'BODY',
  'DD',
  'DETAILS',
  'DIV',
  'DL',
  'DT',
  'FIGCAPTION',
  'FIGURE',
  'FOOTER',
  'H1',
  'H2',
  'H3',
  'H4',
  'H5',
  'H6',
  'HEADER',
  'HR',
  'LI',
  'MAIN',
  'NAV',
  'OL',
  'P',
  'PRE',
  'SECTION',
  'SUMMARY',
  'TABLE',
  'TD',
  'TH',
  'TR',
  'UL',
]);

// Elements that Markdown has no syntax for, kept as HTML.
const ELEMENTS_KEPT_AS_HTML = new Set([
  'ABBR',
  'AUDIO',
  'DETAILS',
  'DFN',
  'DL',
  'FIGURE',
  'FONT',
  'IFRAME',
  'INS',
  'KBD',
  'MARK',
  'PICTURE',
  'Q',
  'SAMP',
  'SMALL',
  'SUB',
  'SUP',
  'U',
  'VAR',
  'VIDEO',
]);
const IMAGE_ATTRIBUTES_IN_MARKDOWN = new Set(['src', 'alt', 'title']);

function keepsItsHtmlInMarkdown(node) {
  if (ELEMENTS_KEPT_AS_HTML.has(node.nodeName)) return true;
  if (node.nodeName === 'IMG') {
    return Array.from(node.attributes).some((attribute) => !IMAGE_ATTRIBUTES_IN_MARKDOWN.has(attribute.name));
  }
  // A centred paragraph or heading.
  return /^(?:P|DIV|H[1-6])$/.test(node.nodeName) && node.hasAttribute('align');
}

// A line break inside a paragraph's text (a wrapped line of the Markdown it was read from) shows
// as a space; the writer keeps it as the line break it was, through turndown, which would make it
// a space, as this stand-in.
const MARKDOWN_SOFT_BREAK = '\uFDD0';

const HTML_INLINE_ELEMENT =
  '(?:a|abbr|b|code|del|em|i|ins|kbd|mark|q|s|samp|small|span|strike|strong|sub|sup|u|var)\\b';
const HTML_INLINE_START = new RegExp(`^<(?:${HTML_INLINE_ELEMENT}|img\\b)`, 'i');
const HTML_INLINE_END = new RegExp(`^<(?:/${HTML_INLINE_ELEMENT}|img\\b)`, 'i');

// Only a line break between two pieces of text is one, where an inline element before it has
// ended and one after it has not yet begun: a line feed between blocks is the markup's own
// layout, and one just inside an inline element is white space at its edge.
function markSoftBreaks(html) {
  const parts = html.split(/(<[^>]*>)/);
  return parts
    .map((part, i) => {
      if (i % 2 === 1) return part;
      return part.replace(/\n/g, (lineFeed, at) => {
        const textBefore = at > 0 ? /\S/.test(part[at - 1]) : HTML_INLINE_END.test(parts[i - 1] ?? '');
        const textAfter = at < part.length - 1 ? /\S/.test(part[at + 1]) : HTML_INLINE_START.test(parts[i + 1] ?? '');
        return textBefore && textAfter ? MARKDOWN_SOFT_BREAK : lineFeed;
      });
    })
    .join('');
}

// In text (code aside), the characters that would otherwise read as Markdown get a backslash,
// and only those: a snake_case name, a lone "a * b" or a "[1]" stays as typed.
const MARKDOWN_WORD_CHARACTER = /[\p{L}\p{N}]/u;
const MARKDOWN_ASCII_PUNCTUATION = /[!-/:-@[-`{-~]/;
// Character references, and the starts of raw HTML and autolinks, which markdown-it reads as markup.
const MARKDOWN_CHARACTER_REFERENCE = /^&(?:#\d{1,7}|#[xX][\da-fA-F]{1,6}|[A-Za-z][A-Za-z\d]{0,31});/;
const HTML_TAG_START = /^<[A-Za-z/!?]/;

function needsMarkdownEscape(text, i) {
  const before = text[i - 1] ?? '';
  const after = text[i + 1] ?? '';
  switch (text[i]) {
    case '\\':
      return after === '' || MARKDOWN_ASCII_PUNCTUATION.test(after);
    case '!':
      return after === MARKDOWN_LINK_FOLLOWS;
    case '`':
      return true;
    case '*':
      return !(before === ' ' && after === ' ');
    case '_':
      return !(MARKDOWN_WORD_CHARACTER.test(before) && MARKDOWN_WORD_CHARACTER.test(after));
    case '~':
      return before === '~' || after === '~';
    case ']':
      // A link or image needs "](", a link definition "]:".
      return after === '(' || after === ':';
    case '<':
      return HTML_TAG_START.test(text.slice(i, i + 2));
    case '&':
      return MARKDOWN_CHARACTER_REFERENCE.test(text.slice(i, i + 40));
    case '#':
      // Closing hashes of a heading.
      return /^#*$/.test(text.slice(i)) && (before === '' || before === ' ' || before === '#');
    default:
      return false;
  }
}

// A text's start may be a line's start, where a marker would begin a block.
const MARKDOWN_LINE_START_ESCAPES = [
  [/^(#{1,6})(?=[ \t]|$)/, '\\$1'],
  [/^([-+])(?=[ \t]|$)/, '\\$1'],
  [/^(\d{1,9})([.)])(?=[ \t]|$)/, '$1\\$2'],
  [/^>/, '\\>'],
  // A heading's underline, or a rule.
  [/^(=+|-+)(?=[ \t]*$)/, '\\$1'],
];

function escapeMarkdownLine(text) {
  let escaped = '';
  for (let i = 0; i < text.length; i++) {
    if (needsMarkdownEscape(text, i)) escaped += '\\';
    escaped += text[i];
  }
  return MARKDOWN_LINE_START_ESCAPES.reduce(
    (result, [pattern, replacement]) => result.replace(pattern, replacement),
    escaped,
  );
}

function escapeMarkdownText(text) {
  return text.split(MARKDOWN_SOFT_BREAK).map(escapeMarkdownLine).join('\n').replaceAll(MARKDOWN_LINK_FOLLOWS, '');
}

// A "!" right before a link would make it an image: the text ending in it learns, by this
// stand-in, that a link follows.
const MARKDOWN_LINK_FOLLOWS = '\uFDD1';

function markLinksAfterBang(html) {
  return html.replace(/!(?=<a[\s>])/gi, '!' + MARKDOWN_LINK_FOLLOWS);
}

// WebKit keeps typed runs of spaces, and spaces at an edge of a text, visible with no-break
// spaces; in Markdown they are plain spaces. A no-break space between two characters is the
// user's and stays.
function plainSpacesForEditorSpaces(html) {
  return html
    .replace(/&nbsp;|&#0*160;|&#x0*a0;/gi, '\u00a0')
    .replace(/[ \u00a0]*\u00a0[ \u00a0]*/g, (run, offset, whole) => {
      const edge = /^$|[<>\s]/;
      const atEdge = edge.test(whole.charAt(offset - 1)) || edge.test(whole.charAt(offset + run.length));
      return run.length > 1 || atEdge ? ' '.repeat(run.length) : run;
    });
}

// A list is loose, its items apart by blank lines, when an item holds a paragraph, or a <div>
// line of WebKit's, which only a paragraph keeps apart from the next. Asked for every item and
// block of the list, the answer is kept.
const looseHtmlLists = new WeakMap();

function isLooseHtmlList(list) {
  if (!looseHtmlLists.has(list)) {
    const items = Array.from(list.children);
    looseHtmlLists.set(
      list,
      items.some((item) =>
        Array.from(item.children).some((child) => child.nodeName === 'P' || child.nodeName === 'DIV'),
      ),
    );
  }
  return looseHtmlLists.get(list);
}

// Blocks stand apart by a blank line, except inside an item of a tight list, where a blank line
// would make the list loose.
function markdownBlock(node, text) {
  const parent = node.parentNode;
  const gap = parent?.nodeName === 'LI' && !isLooseHtmlList(parent.parentNode) ? '\n' : '\n\n';
  return gap + text + gap;
}

// A list right after another of its kind is told apart from it by the other bullet, or the
// other number delimiter.
function followsHtmlListOfItsKind(list) {
  let count = 0;
  for (let before = list.previousSibling; before?.nodeName === list.nodeName; before = before.previousSibling) count++;
  return count % 2 === 1;
}

// Each item's number in its list, counted once for the whole list.
const htmlListItemNumbers = new WeakMap();

function htmlListItemNumber(item) {
  const list = item.parentNode;
  if (!htmlListItemNumbers.has(list)) {
    const start = Number.parseInt(list.getAttribute('start') ?? '1', 10);
    const numbers = new Map(Array.from(list.children, (child, i) => [child, (Number.isNaN(start) ? 1 : start) + i]));
    htmlListItemNumbers.set(list, numbers);
  }
  return htmlListItemNumbers.get(list).get(item);
}

function markdownListMarker(item, options) {
  const list = item.parentNode;
  if (list.nodeName !== 'OL') {
    if (!followsHtmlListOfItsKind(list)) return options.bulletListMarker;
    return options.bulletListMarker === '*' ? '-' : '*';
  }
  return htmlListItemNumber(item) + (followsHtmlListOfItsKind(list) ? ')' : '.');
}

// "- item" and "1. item", the item's further lines indented under its text.
function markdownListItem(content, node, options) {
  const marker = markdownListMarker(node, options);
  const text = content.replace(/^\n+|\n+$/g, '').replace(/\n(?=[^\n])/g, '\n' + ' '.repeat(marker.length + 1));
  const after = !node.nextSibling ? '' : isLooseHtmlList(node.parentNode) ? '\n\n' : '\n';
  return (text ? marker + ' ' + text : marker) + after;
}

// A code block's text: WebKit may end its lines with <br> rather than a line feed.
function htmlCodeBlockText(node) {
  let text = '';
  for (const child of node.childNodes) {
    if (child.nodeType === 3) text += child.nodeValue.replaceAll(MARKDOWN_SOFT_BREAK, '\n');
    else if (child.nodeName === 'BR') text += '\n';
    else if (child.nodeType === 1) text += htmlCodeBlockText(child);
  }
  return text;
}

function markdownCodeBlock(node) {
  const code = node.firstChild?.nodeName === 'CODE' && !node.firstChild.nextSibling ? node.firstChild : node;
  const language = /(?:^|\s)language-(\S+)/.exec(code.getAttribute('class') ?? '')?.[1] ?? '';
  const text = htmlCodeBlockText(node).replace(/\n$/, '');
  const fences = text.match(/^ {0,3}`{3,}/gm) ?? [];
  const fence = '`'.repeat(Math.max(3, ...fences.map((run) => run.trim().length + 1)));
  return markdownBlock(node, fence + language + '\n' + (text ? text + '\n' : '') + fence);
}

// A <br> with nothing after it in its block but more breaks ends no line the user sees: WebKit
// puts one in every empty line and at the end of a block. Written as a break, it would leave a
// backslash at the paragraph's end.
function isTrailingHtmlBreak(node) {
  for (let current = node; current && !HTML_BLOCK_NAMES.has(current.nodeName); current = current.parentNode) {
    for (let sibling = current.nextSibling; sibling; sibling = sibling.nextSibling) {
      if (sibling.nodeName === 'BR') continue;
      if (sibling.nodeType === 3 && !/\S/.test(sibling.nodeValue)) continue;
      return sibling.nodeType === 1 && HTML_BLOCK_NAMES.has(sibling.nodeName);
    }
  }
  return true;
}

// Brackets in a link's text must pair up, or the first "]" would end the text; code spans and
// escaped brackets do not count.
const MARKDOWN_LINK_TEXT_PIECE = /\\[\s\S]|(`+)[\s\S]*?[^`]\1(?!`)|[[\]]|[^\\`[\]]+|`+/g;

function markdownLinkText(content) {
  let depth = 0;
  for (const [piece] of content.matchAll(MARKDOWN_LINK_TEXT_PIECE)) {
    if (piece === '[') depth++;
    else if (piece === ']' && --depth < 0) break;
  }
  if (depth === 0) return content;
  return content.replace(MARKDOWN_LINK_TEXT_PIECE, (piece) => (piece === '[' || piece === ']' ? '\\' + piece : piece));
}

function markdownLinkDestination(address) {
  if (address === '' || /[\s<>]/.test(address))
    return '<' + address.replace(/[\\<>]/g, '\\$&').replace(/\n/g, '%0A') + '>';
  return address.replace(/[\\()]/g, '\\$&');
}

function markdownLinkTitle(title) {
  return title ? ' "' + title.replace(/\n\s*\n/g, '\n').replace(/["\\]/g, '\\$&') + '"' : '';
}

// A link that shows its own address is written as <address>, as markdown-it reads it.
const MARKDOWN_AUTOLINK_ADDRESS = /^[A-Za-z][A-Za-z\d+.-]{1,31}:[^\s<>]*$/;
const MARKDOWN_AUTOLINK_EMAIL =
  /^[\w.!#$%&'*+/=?^`{|}~-]+@[A-Za-z\d](?:[A-Za-z\d-]{0,61}[A-Za-z\d])?(?:\.[A-Za-z\d](?:[A-Za-z\d-]{0,61}[A-Za-z\d])?)*$/;

function markdownAutolinkText(node) {
  if (node.hasAttribute('title') || node.childNodes.length !== 1 || node.firstChild.nodeType !== 3) return null;
  const text = node.firstChild.nodeValue;
  const reader = getMarkdownReader();
  const address = node.getAttribute('href');
  if (MARKDOWN_AUTOLINK_ADDRESS.test(text) && reader.normalizeLink(text) === address) return text;
  if (MARKDOWN_AUTOLINK_EMAIL.test(text) && reader.normalizeLink('mailto:' + text) === address) return text;
  return null;
}

function markdownLink(content, node) {
  const autolink = markdownAutolinkText(node);
  if (autolink) return '<' + autolink + '>';
  return (
    '[' +
    markdownLinkText(content) +
    '](' +
    markdownLinkDestination(node.getAttribute('href')) +
    markdownLinkTitle(node.getAttribute('title')) +
    ')'
  );
}

function markdownImage(content, node) {
  const alt = markdownLinkText(escapeMarkdownText(node.getAttribute('alt') ?? ''));
  return (
    '![' +
    alt +
    '](' +
    markdownLinkDestination(node.getAttribute('src') ?? '') +
    markdownLinkTitle(node.getAttribute('title')) +
    ')'
  );
}

// A pipe ends a cell and a line ends the row: both are kept inside the cell's text.
function markdownTableCell(content, node, options) {
  const text = content
    .trim()
    .replaceAll(options.br + '\n', '<br>')
    .replace(/\n\n+/g, '<br>')
    .replace(/\n/g, ' ')
    .replace(/(^|[^\\])\|/g, '$1\\|');
  return (node.parentNode.firstElementChild === node ? '| ' : ' ') + text + ' |';
}

function markdownHeading(content, node, options = MARKDOWN_WRITER_OPTIONS) {
  const text = content.replaceAll(options.br + '\n', '<br>').replace(/\n+/g, ' ');
  return markdownBlock(node, '#'.repeat(Number(node.nodeName.charAt(1))) + (text ? ' ' + text : ''));
}

function markdownBlockquote(content, node) {
  const lines = content.replace(/^\n+|\n+$/g, '').split('\n');
  return markdownBlock(node, lines.map((line) => (line ? '> ' + line : '>')).join('\n'));
}

const MARKDOWN_WRITER_OPTIONS = {
  headingStyle: 'atx',
  hr: '---',
  bulletListMarker: '-',
  codeBlockStyle: 'fenced',
  fence: '```',
  emDelimiter: '*',
  strongDelimiter: '**',
  linkStyle: 'inlined',
  // Spaces inside inline code are the code's.
  preformattedCode: true,
  // A backslash before the line end: two trailing spaces would be lost to any editor that trims
  // lines, and would read as a blank line where two breaks follow each other.
  br: '\\',
  // Empty blocks that Markdown can still write stay.
  blankReplacement: (content, node, options) => {
    if (node.nodeName === 'LI') return markdownListItem('', node, options);
    if (node.nodeName === 'UL' || node.nodeName === 'OL') {
      return markdownBlock(node, Array.from(node.children, (item) => markdownListItem('', item, options)).join(''));
    }
    if (node.nodeName === 'PRE') return markdownCodeBlock(node);
    if (/^H[1-6]$/.test(node.nodeName)) return markdownHeading('', node);
    if (node.nodeName === 'BLOCKQUOTE') return markdownBlock(node, '>');
    if (node.nodeName === 'CODE' && node.textContent) return '`' + node.textContent.replace(/\n/g, ' ') + '`';
    return node.isBlock ? '\n\n' : '';
  },
  keepReplacement: (content, node) => (node.isBlock ? markdownBlock(node, node.outerHTML) : node.outerHTML),
  defaultReplacement: (content, node) => (node.isBlock ? markdownBlock(node, content) : content),
};

const MARKDOWN_WRITER_RULES = {
  trailingBreak: { filter: (node) => node.nodeName === 'BR' && isTrailingHtmlBreak(node), replacement: () => '' },
  strikethrough: {
    filter: ['del', 's', 'strike'],
    replacement: (content) => (content.trim() ? '~~' + content + '~~' : content),
  },
  tableCell: { filter: ['th', 'td'], replacement: markdownTableCell },
  // Emphasis right inside emphasis takes the other delimiter: "**" would read as strong.
  emphasis: {
    filter: ['em', 'i'],
    replacement: (content, node, options) => {
      if (!content.trim()) return content;
      const nested = /^(?:EM|I)$/.test(node.parentNode.nodeName) && node.parentNode.childNodes.length === 1;
      const delimiter = markdownDelimiterAt(node, options.emDelimiter);
      return nested
        ? otherEmphasisDelimiter(delimiter) + content + otherEmphasisDelimiter(delimiter)
        : delimiter + content + delimiter;
    },
  },
  strong: {
    filter: ['strong', 'b'],
    replacement: (content, node, options) => {
      if (!content.trim()) return content;
      const delimiter = markdownDelimiterAt(node, options.strongDelimiter);
      return delimiter + content + delimiter;
    },
  },
  heading: { filter: ['h1', 'h2', 'h3', 'h4', 'h5', 'h6'], replacement: markdownHeading },
  blockquote: { filter: 'blockquote', replacement: markdownBlockquote },
  list: { filter: ['ul', 'ol'], replacement: (content, node) => markdownBlock(node, content) },
  listItem: { filter: 'li', replacement: markdownListItem },
  codeBlock: { filter: 'pre', replacement: (content, node) => markdownCodeBlock(node) },
  // Inside a list item, "- ---" would read as a rule in place of the item.
  horizontalRule: {
    filter: 'hr',
    replacement: (content, node) => markdownBlock(node, node.parentNode.nodeName === 'LI' ? '***' : '---'),
  },
  link: { filter: (node) => node.nodeName === 'A' && node.hasAttribute('href'), replacement: markdownLink },
  image: { filter: 'img', replacement: markdownImage },
  // Checked first, being added last.
  keptAsHtml: {
    filter: keepsItsHtmlInMarkdown,
    replacement: (content, node, options) => options.keepReplacement(content, node),
  },
};

const otherEmphasisDelimiter = (delimiter) => (delimiter === '_' ? '*' : '_');

// Underscores inside a word are no emphasis: there, the asterisks are.
function markdownDelimiterAt(node, delimiter) {
  if (delimiter[0] !== '_') return delimiter;
  const before = node.previousSibling?.textContent ?? '';
  const after = node.nextSibling?.textContent ?? '';
  const inWord = MARKDOWN_WORD_CHARACTER.test(before.slice(-1)) || MARKDOWN_WORD_CHARACTER.test(after.charAt(0));
  return inWord ? delimiter.replaceAll('_', '*') : delimiter;
}

// Made on first use, one for each style asked for: most sessions never save Markdown.
const markdownWriters = new Map();

// `style` may name the markers a file uses: emDelimiter ('*' or '_'), strongDelimiter ('**' or
// '__'), bulletListMarker ('-', '*' or '+'), br ('\\' or two spaces).
function getMarkdownWriter(style = {}) {
  const options = { ...MARKDOWN_WRITER_OPTIONS, ...style };
  const key = JSON.stringify([options.emDelimiter, options.strongDelimiter, options.bulletListMarker, options.br]);
  if (!markdownWriters.has(key)) {
    const writer = new TurndownService(options);
    writer.use(turndownPluginGfm.gfm);
    for (const [name, rule] of Object.entries(MARKDOWN_WRITER_RULES)) writer.addRule(name, rule);
    writer.escape = escapeMarkdownText;
    markdownWriters.set(key, writer);
  }
  return markdownWriters.get(key);
}

// The Markdown text of a document's markup, ending with a line break unless it is empty.
export function htmlToMarkdown(html, style = {}) {
  const markup = markLinksAfterBang(markSoftBreaks(plainSpacesForEditorSpaces(html)));
  const markdown = getMarkdownWriter(style).turndown(markup);
  return markdown ? markdown.replaceAll(MARKDOWN_SOFT_BREAK, '\n').replaceAll(MARKDOWN_LINK_FOLLOWS, '') + '\n' : '';
}

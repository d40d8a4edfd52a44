// Markdown files read as CommonMark with GitHub's tables and strikethrough (markdown-it). Raw
// HTML in the text stays markup, as CommonMark reads it: the sanitizer cleans whatever is shown.
// Addresses are not turned into links and quotes stay as typed, so the text reads back as
// written.
const MARKDOWN_READER_OPTIONS = { html: true, linkify: false, typographer: false };

// Made on first use: most sessions never open a Markdown file.
let markdownReader = null;

// A table column's alignment as the cells' align attribute rather than markdown-it's inline
// style, so that writing Markdown back finds it.
function alignTableCellsByAttribute(state) {
  for (const token of state.tokens) {
    if (token.type !== 'th_open' && token.type !== 'td_open') continue;
    const style = token.attrGet('style');
    const alignment = style && /^text-align:(left|right|center)$/.exec(style);
    if (!alignment) continue;
    token.attrs = token.attrs.filter(([name]) => name !== 'style');
    token.attrSet('align', alignment[1]);
  }
}

export function getMarkdownReader() {
  if (!markdownReader) {
    markdownReader = markdownit(MARKDOWN_READER_OPTIONS);
    markdownReader.core.ruler.push('table_alignment', alignTableCellsByAttribute);
  }
  return markdownReader;
}

export function markdownToHtml(text) {
  return getMarkdownReader().render(text);
}

import { escapeHtml } from './text.js';
import { forEachGridRow, gridCellText } from './grid-model.js';

const EXPORT_STYLE_LINES = [
  '<style>body{font-family:-apple-system,sans-serif;max-width:800px;margin:40px auto;padding:20px;line-height:1.6;}',
  'table{border-collapse:collapse;width:100%}td,th{border:1px solid #ddd;padding:8px}th{background:#f5f5f5}</style>',
];

export function arrayToHtmlTable(data) {
  if (!Array.isArray(data) || data.length === 0) return '';
  const html = [];
  forEachGridRow(data, (value) => {
    const row = Array.isArray(value) ? value : [value];
    if (row.every((cell) => cell === '')) return;
    const tag = html.length === 0 ? 'th' : 'td';
    html.push(
      '<tr>' +
        row.map((cell) => '<' + tag + '>' + escapeHtml(gridCellText(cell)) + '</' + tag + '>').join('') +
        '</tr>',
    );
  });
  return '<table>' + html.join('') + '</table>';
}

// The page of a tab as the editor shows it: text documents go through `sanitize`, the same
// cleaning the editor applies, so an exported page carries no script, handler, refresh or frame.
export function exportPageHtml(tab, sanitize) {
  const content = tab.content;
  let body = '';
  if (typeof content === 'string') body = sanitize(content);
  else if (content !== undefined && content !== null) body = arrayToHtmlTable(content);
  return [
    '<!DOCTYPE html>',
    '<html><head><meta charset="UTF-8"><title>' + escapeHtml(tab.name) + '</title>',
    ...EXPORT_STYLE_LINES,
    '</head><body>' + body + '</body></html>',
  ].join('\n');
}

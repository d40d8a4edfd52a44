// Documents and their parts: native records, exported pages, the markup the page makes, the
// recent list, word counts, names and sizes. Markdown files have markdown.test.mjs.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  PREFORMATTED_STEP_CHARS,
  isPlainPreformatted,
  placeholderHtml,
  preformattedHtml,
  preformattedHtmlInSteps,
  preformattedText,
  readTableSize,
  tableMarkup,
} from '../core/document-markup.js';
import { columnLabel, gridCellText } from '../core/grid-model.js';
import { arrayToHtmlTable, exportPageHtml } from '../core/html-export.js';
import { isShowableSheetContent, nativeDocumentText, nativeDocumentToTab } from '../core/native-format.js';
import { parseStoredRecent } from '../core/recent-list.js';
import { escapeHtml, fileExtension, formatSize, nameStem } from '../core/text.js';
import { countWordsInText } from '../core/word-count.js';
import { plain } from './plain.mjs';

const emptyGrid = () => Array.from({ length: 50 }, () => Array(20).fill(''));

test('native records open as the tab their type and content name', () => {
  const grid = [['a', 'b'], ['c']];
  const cases = [
    ['empty object', '{}', 'doc', undefined],
    ['unknown type', '{"type":"pptx","content":"<p>slide</p>"}', 'pptx', '<p>slide</p>'],
    ['sheet with a grid', JSON.stringify({ type: 'sheet', content: grid }), 'sheet', grid],
    ['sheet with empty text', '{"type":"sheet","content":""}', 'sheet', ''],
    ['csv with no content', '{"type":"csv"}', 'csv', undefined],
    ['text record, other members ignored', '{"type":"txt","content":"<p>x</p>","version":"9.9"}', 'txt', '<p>x</p>'],
    ['falsy type', '{"type":0,"content":"<p>z</p>"}', 'doc', '<p>z</p>'],
    ['empty type', '{"type":"","content":"c"}', 'doc', 'c'],
    ['null content', '{"content":null}', 'doc', null],
    [
      'content as deep as allowed',
      '{"content":' + '['.repeat(63) + ']'.repeat(63) + '}',
      'doc',
      JSON.parse('['.repeat(63) + ']'.repeat(63)),
    ],
    ['members only of its own', '{"__proto__":{"type":"sheet","content":"a,b"}}', 'doc', undefined],
  ];
  for (const [label, text, type, content] of cases) {
    const tab = nativeDocumentToTab(text);
    assert.deepEqual(plain(tab), { type, content, entryType: 'nlx' }, label);
  }
});

test('a native record that cannot be opened gives null', () => {
  const cases = [
    ['not JSON', '{"type": "doc",'],
    ['empty text', ''],
    ['a byte-order mark (decoding drops it before)', '\ufeff{}'],
    ['JSON null', 'null'],
    ['numeric type', '{"type":5,"content":"<p>x</p>"}'],
    ['boolean type', '{"type":true}'],
    ['object type', '{"type":{"name":"doc"}}'],
    ['sheet holding text', '{"type":"sheet","content":"a,b"}'],
    ['csv with a row that is not a list', '{"type":"csv","content":[["a"],"b"]}'],
    ['a list at the top', ' [1, 2] '],
    ['a number at the top', '7'],
    ['a text at the top', '"doc"'],
    ['lists 100,000 deep', '['.repeat(100000) + ']'.repeat(100000)],
    ['content 100,000 deep', '{"content":' + '[{"a":'.repeat(50000) + '0' + '}]'.repeat(50000) + '}'],
    ['content just too deep', '{"content":' + '['.repeat(64) + ']'.repeat(64) + '}'],
  ];
  for (const [label, text] of cases) assert.equal(nativeDocumentToTab(text), null, label);
});

test('a spreadsheet shows empty text, nothing, or a list of lists', () => {
  const cases = [
    ['', true],
    ['a,b', false],
    [[], true],
    [[['a'], []], true],
    [[['a'], 'b'], false],
    [[null], false],
    [null, true],
    [undefined, true],
    [0, true],
    [{ rows: 1 }, true],
  ];
  for (const [content, showable] of cases)
    assert.equal(isShowableSheetContent(content), showable, JSON.stringify(content));
});

test('a native record holds the six members in order, compact, and absent content stays absent', () => {
  const started = Date.now();
  const text = nativeDocumentText({
    type: 'doc',
    name: 'report.nlx',
    content: '<p>"q" \\ é\u0001\n</p>',
    modified: true,
  });
  const record = JSON.parse(text);
  assert.deepEqual(Object.keys(record), ['format', 'version', 'type', 'name', 'content', 'savedAt']);
  assert.equal(
    text.replace(/"savedAt":"[^"]*"/, '"savedAt":"…"'),
    '{"format":"nlx","version":"1.0","type":"doc","name":"report.nlx","content":"<p>\\"q\\" \\\\ é\\u0001\\n</p>","savedAt":"…"}',
  );
  assert.match(record.savedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.ok(Math.abs(Date.parse(record.savedAt) - started) < 60000);

  assert.deepEqual(Object.keys(JSON.parse(nativeDocumentText({ type: 'pptx', name: 'bare' }))), [
    'format',
    'version',
    'type',
    'name',
    'savedAt',
  ]);
  assert.equal(JSON.parse(nativeDocumentText({ type: 'doc', name: 'n', content: null })).content, null);

  const grid = [['a', 7], []];
  assert.deepEqual(plain(nativeDocumentToTab(nativeDocumentText({ type: 'sheet', name: 's', content: grid }))), {
    type: 'sheet',
    content: grid,
    entryType: 'nlx',
  });
});

test('a grid exports as a table of its non-empty rows, the first as the header', () => {
  const cases = [
    ['empty list', [], ''],
    ['not a list', 'a,b', ''],
    ['only empty rows', emptyGrid(), '<table></table>'],
    ['escaped cells', [['<b>', 'a&b']], '<table><tr><th>&lt;b&gt;</th><th>a&amp;b</th></tr></table>'],
    [
      'empty rows skipped, ragged rows kept',
      [[''], ['h1', 'h2'], ['', ''], ['x'], [' ']],
      '<table><tr><th>h1</th><th>h2</th></tr><tr><td>x</td></tr><tr><td> </td></tr></table>',
    ],
    [
      'values as their text, a lone value as a row',
      [[1, null, { k: 1 }], 'solo'],
      '<table><tr><th>1</th><th>null</th><th>{"k":1}</th></tr><tr><td>solo</td></tr></table>',
    ],
  ];
  for (const [label, grid, html] of cases) assert.equal(arrayToHtmlTable(grid), html, label);
});

test('the export page is five lines around the sanitized text or the table', () => {
  const page = (title, body) =>
    [
      '<!DOCTYPE html>',
      `<html><head><meta charset="UTF-8"><title>${title}</title>`,
      '<style>body{font-family:-apple-system,sans-serif;max-width:800px;margin:40px auto;padding:20px;line-height:1.6;}',
      'table{border-collapse:collapse;width:100%}td,th{border:1px solid #ddd;padding:8px}th{background:#f5f5f5}</style>',
      `</head><body>${body}</body></html>`,
    ].join('\n');
  const sanitized = [];
  const sanitize = (html) => {
    sanitized.push(html);
    return `[clean ${html}]`;
  };
  const cases = [
    [
      'text goes through the sanitizer',
      { name: 'a<b>.doc', content: '<p>x</p>' },
      page('a&lt;b&gt;.doc', '[clean <p>x</p>]'),
    ],
    ['a blank grid', { name: 'blank', content: emptyGrid() }, page('blank', '<table></table>')],
    [
      'a grid',
      { name: 'g', content: [['h'], ['<v>']] },
      page('g', '<table><tr><th>h</th></tr><tr><td>&lt;v&gt;</td></tr></table>'),
    ],
    ['a placeholder text', { name: 'scan.pdf', content: 'pdf' }, page('scan.pdf', '[clean pdf]')],
    ['no content', { name: 'bare' }, page('bare', '')],
    ['null content', { name: 'nil', content: null }, page('nil', '')],
  ];
  for (const [label, tab, html] of cases) assert.equal(exportPageHtml(tab, sanitize), html, label);
  assert.deepEqual(sanitized, ['<p>x</p>', 'pdf'], 'only text is sanitized');
});

test('a text opened as a preformatted block gives back exactly that text', () => {
  const texts = [
    '',
    '\n',
    '\n\nafter two line breaks',
    'a < b && c > d',
    '&amp;lt; &lt; &#60; &nbsp;',
    'cr\r\nlf\rnul\0',
    '</pre>',
  ];
  for (const text of texts) {
    const html = preformattedHtml(text);
    assert.ok(html.startsWith('<pre style="white-space:pre-wrap">\n'), 'a line break for the parser to drop');
    assert.equal(preformattedText(html), text, JSON.stringify(text));
    assert.equal(isPlainPreformatted(html), true, `${JSON.stringify(text)} needs no sanitizing`);
  }
});

test('only an unedited preformatted text skips the sanitizer', () => {
  const open = '<pre style="white-space:pre-wrap">\n';
  const cases = [
    [open + 'a</pre><p>b</p>', false],
    [open + 'a<b>b</b></pre>', false],
    [open + '<img src=x onerror=alert(1)></pre>', false],
    ['<pre style="white-space:pre-wrap">a</pre>', false],
    ['<pre>\na</pre>', false],
    ['<p>a</p>' + open + 'a</pre>', false],
    [open + 'a</pre>\n', false],
  ];
  for (const [html, plainText] of cases) assert.equal(isPlainPreformatted(html), plainText, html);
  assert.equal(
    placeholderHtml({ name: 'a<b>&c.docx', size: 1280 }),
    '<h2>a&lt;b&gt;&amp;c.docx</h2><p>File loaded (1.3 KB). Editing ready.</p>',
  );
});

test('table sizes read like parseInt, within their bound', () => {
  const cases = [
    ['3', 3],
    ['3 abc', 3],
    [' +2', 2],
    ['0x2', 2],
    ['2.9', 2],
    ['1e3', 1],
    ['0', 0],
    ['-4', 0],
    ['abc', 0],
    ['', 0],
    ['500', 500],
    ['501', 500],
    ['99999999999999999999', 500],
  ];
  for (const [answer, size] of cases) assert.equal(readTableSize(answer, 500), size, JSON.stringify(answer));
  assert.equal(
    tableMarkup(2, 3),
    '<table><tr>' +
      '<th>Header</th>'.repeat(3) +
      '</tr><tr>' +
      '<td>&nbsp;</td>'.repeat(3) +
      '</tr></table><p><br></p>',
  );
  assert.equal(tableMarkup(0, 3), '<table></table><p><br></p>');
  assert.equal(tableMarkup(2, 0), '<table><tr></tr><tr></tr></table><p><br></p>');
});

test('a stored recent list keeps at most 20 well-formed entries with distinct names', () => {
  const entry = { name: 'kept.txt', type: 'txt', size: 1280, date: '2026-01-01T00:00:00.000Z' };
  const cases = [
    ['nothing stored', null, []],
    ['empty text', '', []],
    ['garbage text', 'not json at all', []],
    ['an object', '{"name":"x.txt"}', []],
    ['a number', '42', []],
    ['JSON null', 'null', []],
    ['a well-formed entry, extra members dropped', JSON.stringify([{ ...entry, extra: 1 }]), [entry]],
    [
      'bad entries dropped, bad members emptied',
      JSON.stringify([
        entry,
        7,
        null,
        [],
        { type: 'txt' },
        { name: 5 },
        { name: 'odd', type: 3, size: 'big', date: 0 },
      ]),
      [entry, { name: 'odd', type: '', size: 0, date: '' }],
    ],
    [
      'sizes that are not whole counts of bytes',
      JSON.stringify([-1, 1.5, 2 ** 53, '5', 0].map((size, i) => ({ name: `n${i}`, size }))),
      [0, 0, 0, 0, 0].map((size, i) => ({ name: `n${i}`, type: '', size, date: '' })),
    ],
    [
      'the first of a name wins; another case is another name',
      JSON.stringify([
        { name: 'A', size: 1 },
        { name: 'a', size: 2 },
        { name: 'A', size: 3 },
      ]),
      [
        { name: 'A', type: '', size: 1, date: '' },
        { name: 'a', type: '', size: 2, date: '' },
      ],
    ],
  ];
  for (const [label, text, entries] of cases) assert.deepEqual(plain(parseStoredRecent(text)), entries, label);

  const many = Array.from({ length: 25 }, (_, i) => ({ name: `f${i}`, type: 'txt', size: i, date: '' }));
  assert.deepEqual(plain(parseStoredRecent(JSON.stringify(many))), many.slice(0, 20));
});

test('words are counted as splitting the trimmed text on white space counts them', () => {
  const cases = [
    ['', 0],
    [' \t\n ', 0],
    ['one', 1],
    ['  one  two ', 2],
    ['a\u00a0b\u2003c\u3000d\u2028e\u2029f\ufeffg\th\ni', 9],
    ['zero\u200bwidth', 1],
    ['fish&amp;chips', 1],
  ];
  for (const [text, words] of cases) assert.equal(countWordsInText(text), words, JSON.stringify(text));
  // Every UTF-16 unit between two letters, against the language's own white space.
  for (let code = 0; code <= 0xffff; code++) {
    const text = 'a' + String.fromCharCode(code) + 'b';
    const expected = /\s/.test(String.fromCharCode(code)) ? 2 : 1;
    if (countWordsInText(text) !== expected) assert.fail(`U+${code.toString(16)}: ${countWordsInText(text)} words`);
  }
});

test('names: escaped markup, extensions, stems and column labels', () => {
  assert.equal(escapeHtml('<a href="x">&amp;</a>'), '&lt;a href="x"&gt;&amp;amp;&lt;/a&gt;');
  const names = [
    // name, extension, stem
    ['notes.MD', 'md', 'notes'],
    ['a.b.c', 'c', 'a.b'],
    ['Makefile', 'makefile', 'Makefile'],
    ['odd.', '', 'odd.'],
    ['file.', '', 'file.'],
    ['', '', ''],
  ];
  for (const [name, extension, stem] of names) {
    assert.deepEqual([fileExtension(name), nameStem(name)], [extension, stem], name);
  }
  const labels = [
    [0, 'A'],
    [25, 'Z'],
    [26, 'AA'],
    [27, 'AB'],
    [51, 'AZ'],
    [52, 'BA'],
    [701, 'ZZ'],
    [702, 'AAA'],
  ];
  for (const [index, label] of labels) assert.equal(columnLabel(index), label, String(index));
});

test('cell values show as their text', () => {
  const cases = [
    ['1', '1'],
    ['', ''],
    [2, '2'],
    [1.5e-7, '1.5e-7'],
    [false, 'false'],
    [undefined, ''],
    [null, 'null'],
    [[1, 'a'], '[1,"a"]'],
    [{ k: 1 }, '{"k":1}'],
  ];
  for (const [value, text] of cases) assert.equal(gridCellText(value), text, JSON.stringify(value));
});

test('sizes show with one decimal, exact ties rounding up', () => {
  const cases = [
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1075, '1.0 KB'],
    [1076, '1.1 KB'],
    [1280, '1.3 KB'],
    [3840, '3.8 KB'],
    [1048524, '1023.9 KB'],
    [1048525, '1024.0 KB'],
    [1048575, '1024.0 KB'],
    [1048576, '1.0 MB'],
    [1310720, '1.3 MB'],
    [5 * 2 ** 30, '5120.0 MB'],
  ];
  for (const [bytes, shown] of cases) assert.equal(formatSize(bytes), shown, String(bytes));
});

test('a large text escaped in steps gives the markup of one go, from any pieces, and stops when cancelled', async () => {
  // Characters to escape on both sides of every step's edge.
  const edge = '<&>';
  const text = ('a'.repeat(PREFORMATTED_STEP_CHARS - 2) + edge).repeat(2) + 'end & <b>';
  const cut = PREFORMATTED_STEP_CHARS + 3;
  const cases = [
    ['whole', [text], 3],
    ['in pieces cut anywhere', [text.slice(0, 1), text.slice(1, cut), '', text.slice(cut)], 5],
    ['nothing', [], 0],
    ['an empty piece', [''], 0],
  ];
  for (const [label, pieces, steps] of cases) {
    const fractions = [];
    const markup = await preformattedHtmlInSteps(
      pieces,
      async (f) => fractions.push(f),
      () => false,
    );
    assert.ok(markup === preformattedHtml(pieces.join('')), `${label}: the same markup`);
    assert.equal(fractions.length, steps, label);
    assert.ok(
      fractions.every((f, i) => f > 0 && f <= 1 && (i === 0 || f > fractions[i - 1])),
      label,
    );
    if (steps > 0) assert.equal(fractions.at(-1), 1, label);
  }
  for (const stopAfter of [1, 2]) {
    let pauses = 0;
    const stopped = await preformattedHtmlInSteps(
      [text],
      async () => pauses++,
      () => pauses >= stopAfter,
    );
    assert.equal(stopped, null, `cancelled after step ${stopAfter}`);
  }
});

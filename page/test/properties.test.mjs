// Properties of the page's readers and writers over generated input (fast-check): no exception
// escapes on any text or bytes, and what is read writes back as it was. Every property runs from
// a fixed seed, so a failure replays as it was found; fast-check prints the smallest input.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import fc from 'fast-check';
import { compactGridStores } from '../core/compact-grid.js';
import { delimitedTextToGrid } from '../core/delimited-reader.js';
import { gridToCsv } from '../core/delimited-writer.js';
import { documentText } from '../core/document-text.js';
import { setGridCell } from '../core/grid-model.js';
import { markdownToHtml } from '../core/markdown.js';
import { nativeDocumentText, nativeDocumentToTab } from '../core/native-format.js';
import { parseStoredRecent } from '../core/recent-list.js';
import { decodeFileBytes, layOutLines, lineLayoutOfPieces, textFileParts } from '../core/text-file.js';
import { plain } from './plain.mjs';

const require = createRequire(import.meta.url);
Object.assign(globalThis, { markdownit: require('markdown-it') });

const SEED = 20261214;
const check = (property, numRuns = 300) => fc.assert(property, { seed: SEED, numRuns });

// Text made mostly of what a format gives meaning to, so that the cases that matter come up
// often; any UTF-16 unit (lone surrogates included) now and then.
const textOf = (...special) =>
  fc.oneof(
    { weight: 4, arbitrary: fc.string({ unit: fc.constantFrom(...special, 'a', 'b', ' ', 'é', '😀'), maxLength: 60 }) },
    { weight: 1, arbitrary: fc.string({ unit: 'binary', maxLength: 60 }) },
  );
const delimitedText = textOf(',', '\t', '"', '\r', '\n');
const delimiter = fc.constantFrom(',', '\t');

// The cells a grid holds: its rows as lists, with the empty cells and rows that only pad it cut.
function usedCells(grid) {
  const rows = plain(grid).map((row) => {
    const cells = Array.isArray(row) ? row.map((cell) => (cell === undefined ? '' : cell)) : [];
    while (cells.length > 0 && cells[cells.length - 1] === '') cells.pop();
    return cells;
  });
  while (rows.length > 0 && rows[rows.length - 1].length === 0) rows.pop();
  return rows;
}

test('comma- and tab-separated text: any text reads and writes back as it was, every row read or not', () => {
  check(
    fc.property(delimitedText, delimiter, fc.boolean(), (text, delim, readEveryRow) => {
      const grid = delimitedTextToGrid(text, delim);
      if (readEveryRow) plain(grid);
      assert.equal(gridToCsv(grid), text);
    }),
  );
});

// A grid read from text, one cell edited, written and read again: every cell as the grid held it.
const editedCellReadsBack = (text, delim, { row, column, value }) => {
  const grid = delimitedTextToGrid(text, delim);
  // A quote that never closes holds the rest of the file: a row added after it would read back
  // inside it.
  const store = compactGridStores.get(grid);
  fc.pre(store.unclosedQuoteAt < 0 || row < store.records);
  setGridCell(grid, row, column, value);
  assert.deepEqual(usedCells(delimitedTextToGrid(gridToCsv(grid), delim)), usedCells(grid));
};
const cellEdit = fc.record({ row: fc.nat(6), column: fc.nat(4), value: textOf(',', '\t', '"', '\r', '\n') });

test('comma- and tab-separated text: an edited cell reads back, and every other cell with it', () => {
  const text = delimitedText.filter((t) => !t.endsWith('\r'));
  check(fc.property(text, delimiter, cellEdit, editedCellReadsBack));
});

// A last record that ends in a CR without an LF keeps the CR in its last field; a row added
// below it puts the file's line break after it, and the CR then reads as part of a CRLF line
// break: "\r" with a row added reads back as "" above it.
test('comma- and tab-separated text: a row added below a last record that ends in a bare CR leaves that record as it was', () => {
  const text = delimitedText.map((t) => t + '\r');
  check(fc.property(text, delimiter, cellEdit, editedCellReadsBack));
});

test('comma-separated text: any grid of strings written and read back gives the same cells', () => {
  const cell = textOf(',', '"', '\r', '\n');
  check(
    fc.property(fc.array(fc.array(cell, { maxLength: 6 }), { maxLength: 6 }), (grid) => {
      assert.deepEqual(usedCells(delimitedTextToGrid(gridToCsv(grid), ',')), usedCells(grid));
    }),
  );
});

test('native documents: any text opens as a tab or as nothing, never an exception', () => {
  const nativeLike = fc.record(
    {
      format: fc.constant('nlx'),
      type: fc.oneof(fc.constantFrom('doc', 'sheet', 'csv', 'txt', 'md', ''), fc.jsonValue()),
      content: fc.jsonValue(),
    },
    { requiredKeys: [] },
  );
  const text = fc.oneof(
    fc.string(),
    fc.json(),
    nativeLike.map((record) => JSON.stringify(record)),
    // The last one cut short.
    fc.tuple(nativeLike, fc.nat()).map(([record, cut]) => JSON.stringify(record).slice(0, cut)),
  );
  check(
    fc.property(text, (input) => {
      const tab = nativeDocumentToTab(input);
      if (tab === null) return;
      assert.equal(typeof tab.type, 'string');
      assert.notEqual(tab.type, '');
      assert.equal(tab.entryType, 'nlx');
    }),
  );
});

test('native documents: a tab saved and opened again has its type and content', () => {
  const anyText = fc.string({ unit: 'binary', maxLength: 40 });
  const tab = fc.oneof(
    fc.record({
      type: fc.constantFrom('sheet', 'csv'),
      name: anyText,
      content: fc.array(fc.array(anyText, { maxLength: 5 }), { maxLength: 5 }),
    }),
    fc.record({ type: fc.constantFrom('doc', 'txt', 'md'), name: anyText, content: anyText }),
  );
  check(
    fc.property(tab, (saved) => {
      const opened = nativeDocumentToTab(nativeDocumentText(saved));
      assert.deepEqual(plain(opened), { type: saved.type, content: saved.content, entryType: 'nlx' });
    }),
  );
});

test('the recent list: any stored text gives at most 20 well-formed entries with unique names', () => {
  const entry = fc.record(
    { name: fc.oneof(fc.constantFrom('a.csv', 'b.txt', 'c.nlx'), fc.string(), fc.jsonValue()), size: fc.jsonValue() },
    { requiredKeys: [] },
  );
  const text = fc.oneof(
    fc.string(),
    fc.json(),
    fc.array(fc.oneof(entry, fc.jsonValue()), { maxLength: 40 }).map((list) => JSON.stringify(list)),
  );
  check(
    fc.property(text, (stored) => {
      const entries = plain(parseStoredRecent(stored));
      assert.ok(entries.length <= 20);
      assert.equal(new Set(entries.map((e) => e.name)).size, entries.length);
      for (const { name, type, size, date } of entries) {
        assert.equal(typeof name, 'string');
        assert.equal(typeof type, 'string');
        assert.equal(typeof date, 'string');
        assert.ok(Number.isSafeInteger(size) && size >= 0);
      }
    }),
  );
});

test('text files: any bytes decode to text; UTF-8, with its byte-order mark or not, saves as the same bytes', async () => {
  check(
    fc.property(fc.uint8Array({ maxLength: 200 }), (bytes) => {
      const file = decodeFileBytes(bytes);
      assert.equal(typeof file.text, 'string');
      assert.ok(['utf-8', 'utf-16le', 'utf-16be', 'windows-1252'].includes(file.encoding));
    }),
  );
  await fc.assert(
    fc.asyncProperty(fc.string({ unit: 'grapheme', maxLength: 60 }), fc.boolean(), async (text, bom) => {
      const encoded = new TextEncoder().encode(text);
      const bytes = bom ? new Uint8Array([0xef, 0xbb, 0xbf, ...encoded]) : encoded;
      const file = decodeFileBytes(bytes);
      const saved = new Uint8Array(await new Blob(textFileParts(file.text, file)).arrayBuffer());
      assert.deepEqual(saved, bytes);
    }),
    { seed: SEED, numRuns: 200 },
  );
});

test('text files: lines laid out as the file had them give the file back', () => {
  const line = fc.string({ unit: fc.constantFrom('a', ' ', '\t', 'é', '😀'), maxLength: 8 });
  const file = fc
    .tuple(fc.array(line, { minLength: 1, maxLength: 6 }), fc.constantFrom('\n', '\r\n', '\r'), fc.boolean())
    .map(([lines, ending, final]) => lines.join(ending) + (final ? ending : ''));
  check(
    fc.property(file, (text) => {
      // The document's text: lines joined by LF, without the break that ends the last line.
      const lines = text.replace(/\r\n?/g, '\n').replace(/\n$/, '');
      assert.equal(layOutLines(lines, lineLayoutOfPieces([text])), text);
    }),
  );
  check(
    fc.property(fc.string({ unit: 'binary' }), fc.string({ unit: 'binary' }), (text, other) => {
      assert.equal(typeof layOutLines(other, lineLayoutOfPieces([text])), 'string');
    }),
  );
});

// A tree of nodes as documentText reads them (nodeType, localName, childNodes, data).
const element = (localName, childNodes = [], style = null) => ({
  nodeType: 1,
  localName,
  childNodes,
  getAttribute: (name) => (name === 'style' ? style : null),
});
const textNode = (data) => ({ nodeType: 3, data });

test('document text: any tree of blocks, cells and text reads without an exception, however deep', () => {
  const names = fc.constantFrom('p', 'div', 'span', 'b', 'br', 'li', 'ul', 'table', 'tr', 'td', 'th', 'pre', 'script');
  const { node } = fc.letrec((tie) => ({
    node: fc.oneof(
      { depthSize: 'small', withCrossShrink: true },
      textOf('\n', '\u00a0', '\t').map(textNode),
      fc
        .tuple(names, fc.array(tie('node'), { maxLength: 4 }), fc.constantFrom(null, 'white-space: pre'))
        .map(([name, children, style]) => element(name, children, style)),
    ),
  }));
  check(
    fc.property(node, (root) => {
      assert.equal(typeof documentText({ nodeType: 11, childNodes: [root] }), 'string');
    }),
  );
  // Far deeper than the call stack allows.
  check(
    fc.property(
      fc.integer({ min: 1, max: 100000 }),
      fc.constantFrom('div', 'p', 'span', 'li', 'pre'),
      (depth, name) => {
        let root = textNode('deep');
        for (let i = 0; i < depth; i++) root = element(name, [root]);
        assert.equal(documentText({ nodeType: 11, childNodes: [root] }), 'deep');
      },
    ),
    5,
  );
});

test('Markdown: any text reads into markup without an exception', () => {
  const markdown = textOf('#', '*', '_', '`', '[', ']', '(', ')', '<', '>', '|', '-', '!', '\\', '&', '\n', '    ');
  check(
    fc.property(markdown, (text) => {
      assert.equal(typeof markdownToHtml(text), 'string');
    }),
  );
});

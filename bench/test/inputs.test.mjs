import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import test from 'node:test';
import vm from 'node:vm';

import { inputCatalogue, makeCsv, makeMarkdown, makeRichText, makeText, throughputCsv } from '../lib/inputs.mjs';

const require = createRequire(import.meta.url);
const Papa = require('papaparse');

test('the CSV holds the records it claims, with the awkward cells a reader must survive', () => {
  const text = makeCsv(1000, 42);
  const { data, errors } = Papa.parse(text, { skipEmptyLines: true });
  assert.deepEqual(errors, []);
  assert.equal(data.length, 1001); // header + rows
  assert.ok(data.every((row) => row.length === 10));
  const cells = data.flat();
  assert.ok(cells.some((c) => c.includes(',')), 'a quoted comma');
  assert.ok(cells.some((c) => c.includes('"')), 'a doubled quote');
  assert.ok(cells.some((c) => c.includes('\n')), 'a quoted line break');
  // More physical lines than records: a reader that splits at LF alone sees them.
  assert.ok(text.split('\n').length > 1002);
});

test('inputs are deterministic, and the text rebuilt inside the page is the same text', () => {
  assert.equal(makeCsv(500, 7), makeCsv(500, 7));
  assert.notEqual(makeCsv(500, 7), makeCsv(500, 8));
  const csv = throughputCsv(2000);
  assert.equal(vm.runInNewContext(csv.pageExpression), csv.make());
});

test('documents come out at about the size asked for', () => {
  const target = 256 * 1024;
  for (const make of [makeText, makeMarkdown, makeRichText]) {
    const bytes = Buffer.byteLength(make(target, 3));
    assert.ok(bytes >= target && bytes < target * 1.2, `${make.name}: ${bytes} bytes`);
  }
});

test('the catalogue names each input by its size, so quick and full inputs never mix', () => {
  const names = (quick) => inputCatalogue({ quick }).map((i) => i.name);
  assert.deepEqual(names(false), ['grid-10000.csv', 'grid-100000.csv', 'grid-1000000.csv', 'text-20mb.txt', 'notes-5mb.md', 'report-2mb.html']);
  assert.deepEqual(names(true), ['grid-10000.csv', 'grid-100000.csv', 'text-4mb.txt', 'notes-1mb.md', 'report-2mb.html']);
});

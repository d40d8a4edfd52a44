// Workbooks and presentations read from hand-made packages: the cell kinds and layouts writers
// produce, and packages that are not what they claim.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { zipSync, strToU8, unzipSync } from 'fflate';
import * as formats from 'numfmt';
import { csvField } from '../core/delimited-writer.js';
import { readPresentation } from '../core/presentation-reader.js';
import { readWorkbook } from '../core/workbook-reader.js';
import { plain } from './plain.mjs';

const pack = (files) => zipSync(Object.fromEntries(Object.entries(files).map(([name, text]) => [name, strToU8(text)])));
const WORKBOOK_RELS =
  '<Relationships><Relationship Id="rId1" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Target="/xl/worksheets/sheet2.xml"/></Relationships>';

function workbook({ sheet, workbookPr = '', styles = '', shared = '' }) {
  return pack({
    'xl/workbook.xml': `<workbook>${workbookPr}<sheets><sheet name="Data &amp; more" sheetId="1" r:id="rId1"/></sheets></workbook>`,
    'xl/_rels/workbook.xml.rels': WORKBOOK_RELS,
    'xl/styles.xml': styles,
    'xl/sharedStrings.xml': shared,
    'xl/worksheets/sheet1.xml': `<worksheet><sheetData>${sheet}</sheetData></worksheet>`,
  });
}
// As the page reads them: the parts inflated by the workers' inflater, over the engine's own
// decompression.
const { inflateZipEntry: inflate } = await import('../workers/inflate.js');
const read = (bytes) => readWorkbook(bytes, { unzip: unzipSync, inflate, formats });

test('cells read as the workbook shows them', async () => {
  const styles =
    '<styleSheet><numFmts><numFmt numFmtId="164" formatCode="d mmm yyyy"/></numFmts><cellXfs><xf numFmtId="0"/><xf numFmtId="164"/><xf numFmtId="10"/><xf numFmtId="49"/></cellXfs></styleSheet>';
  const shared =
    '<sst><si><t>plain</t></si><si><r><t>rich </t></r><r><t>text</t></r><rPh><t>guide</t></rPh></si></sst>';
  const cases = [
    [
      'shared and rich strings',
      '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>',
      'plain,rich text',
    ],
    [
      'inline string, formula text, error, boolean',
      '<row><c t="inlineStr"><is><t>in &lt;line&gt;</t></is></c><c t="str"><f>A1</f><v>calc</v></c><c t="e"><v>#DIV/0!</v></c><c t="b"><v>0</v></c></row>',
      'in <line>,calc,#DIV/0!,FALSE',
    ],
    [
      'general numbers, long ones in scientific form',
      '<row><c><v>0.30000000000000004</v></c><c><v>-42</v></c><c><v>123456789012</v></c></row>',
      '0.3,-42,1.23457E+11',
    ],
    [
      'custom date, built-in percent, text format',
      '<row><c s="1"><v>45366</v></c><c s="2"><v>0.125</v></c><c s="3"><v>7</v></c></row>',
      '15 Mar 2024,12.50%,7',
    ],
    ['skipped rows and columns stay in place', '<row r="2"><c r="C2"><v>1</v></c></row>', '\n,,1'],
    ['a style the sheet lacks formats as General', '<row><c s="99"><v>2.5</v></c></row>', '2.5'],
    [
      'prefixed names, single quotes, a cell without value, a number with an entity',
      "<x:row r='1'><x:c r='B1' t='s'><x:v>1</x:v></x:c><c r=\"C1\" s=\"2\"></c><c><v>&#49;2</v></c></x:row>",
      ',rich text,,12',
    ],
    ['quotes and commas are quoted', '<row><c t="inlineStr"><is><t>a, "b"</t></is></c></row>', '"a, ""b"""'],
  ];
  for (const [name, sheet, csv] of cases) {
    const [first] = await read(workbook({ sheet, styles, shared }));
    assert.deepEqual(plain(first), { name: 'Data & more', csv: csv + '\n' }, name);
  }
  const [dated] = await read(
    workbook({ sheet: '<row><c s="1"><v>0</v></c></row>', styles, workbookPr: '<workbookPr date1904="1"/>' }),
  );
  assert.equal(dated.csv, '1 Jan 1904\n', 'the 1904 date system');
});

test('amounts in fixed formats read as numfmt writes them, halves, signs and large values too', async () => {
  const codes = ['0', '0.00', '#,##0', '#,##0.00', '0%', '0.0%', '0.00%', '#,##0.000', '0.0000000000'];
  const styles =
    '<styleSheet><numFmts>' +
    codes.map((code, i) => `<numFmt numFmtId="${164 + i}" formatCode="${code}"/>`).join('') +
    '</numFmts><cellXfs>' +
    codes.map((code, i) => `<xf numFmtId="${164 + i}"/>`).join('') +
    '</cellXfs></styleSheet>';
  const values = [
    0, -0.001, 1.005, 2.675, 0.125, -0.5, 0.5, 2.5, -1234.565, 99999.995, 5416372920.775, 1e15, -1e16, 1e21,
  ];
  // Values of every size, rounded to a few decimals as amounts are (a fixed seed).
  let seed = 7;
  const next = () => (seed = (seed * 48271) % 2147483647) / 2147483647;
  for (let i = 0; i < 400; i++) {
    const value = (next() - 0.3) * 10 ** Math.floor(next() * 20 - 6);
    values.push(i % 2 ? value : Math.round(value * 200) / 200);
  }
  const sheet = values
    .map((value) => '<row>' + codes.map((code, i) => `<c s="${i}"><v>${value}</v></c>`).join('') + '</row>')
    .join('');
  const [read1] = await read(workbook({ sheet, styles }));
  const expected = values.map((value) => codes.map((code) => csvField(formats.format(code, value))).join(',') + '\n');
  assert.deepEqual(read1.csv.split(/(?<=\n)/), expected);
});

// A package whose first part starts with a compressed block of a type that does not exist.
function corrupted(bytes) {
  const copy = bytes.slice();
  copy[30 + copy[26] + copy[28]] = 0b111;
  return copy;
}

// A package whose central directory states a size of 100 bytes for the part `name`.
function understated(bytes, name) {
  const copy = bytes.slice();
  const view = new DataView(copy.buffer);
  const wanted = strToU8(name);
  for (let at = 0; at + 46 < copy.length; at++) {
    if (view.getUint32(at, true) !== 0x02014b50 || view.getUint16(at + 28, true) !== wanted.length) continue;
    if (copy.subarray(at + 46, at + 46 + wanted.length).every((byte, i) => byte === wanted[i])) {
      view.setUint32(at + 24, 100, true);
    }
  }
  return copy;
}

test('packages that are not workbooks or presentations give a reason', async () => {
  const cases = [
    ['empty', new Uint8Array(0), /empty/],
    ['not a zip', strToU8('name,value\n'), /not a \.xlsx workbook: its content is of another kind/],
    ['a zip without a workbook', pack({ 'word/document.xml': '<w:document/>' }), /holds no workbook/],
    [
      'a workbook without worksheets',
      pack({ 'xl/workbook.xml': '<workbook><sheets/></workbook>' }),
      /holds no worksheet/,
    ],
    ['cut short', workbook({ sheet: '<row><c><v>1</v></c></row>' }).subarray(0, 80), /damaged or incomplete/],
    [
      'a part that does not inflate',
      corrupted(workbook({ sheet: '<row><c><v>1</v></c></row>' })),
      /damaged or incomplete/,
    ],
    [
      'a part that inflates to more than its stated size',
      understated(workbook({ sheet: '<row><c><v>1</v></c></row>'.repeat(1000) }), 'xl/worksheets/sheet1.xml'),
      /damaged or incomplete/,
    ],
  ];
  for (const [name, bytes, reason] of cases) {
    await assert.rejects(
      read(bytes),
      (error) => error.constructor.name === 'UnreadableFileError' && reason.test(error.message),
      name,
    );
  }
  assert.throws(
    () => readPresentation(pack({ 'ppt/slides/slide1.xml': '<p:sld/>' }), unzipSync),
    /holds no slides list/,
  );
});

test('a presentation reads as titles and nested points, in the deck order', () => {
  const slide = (title, body) =>
    `<p:sld><p:cSld><p:spTree><p:sp><p:nvSpPr><p:nvPr><p:ph type="ctrTitle"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>${title}</a:t></a:r></a:p></p:txBody></p:sp><p:sp><p:txBody>${body}</p:txBody></p:sp></p:spTree></p:cSld></p:sld>`;
  const point = (level, text) => `<a:p><a:pPr lvl="${level}"/><a:r><a:t>${text}</a:t></a:r></a:p>`;
  const bytes = pack({
    'ppt/presentation.xml':
      '<p:presentation><p:sldIdLst><p:sldId r:id="rB"/><p:sldId r:id="rA"/></p:sldIdLst></p:presentation>',
    'ppt/_rels/presentation.xml.rels':
      '<Relationships><Relationship Id="rA" Target="slides/slide1.xml"/><Relationship Id="rB" Target="slides/slide2.xml"/></Relationships>',
    'ppt/slides/slide1.xml': slide('Second', point(0, 'a') + point(2, 'deep') + point(0, 'b')),
    'ppt/slides/slide2.xml': slide('First &amp; &lt;b&gt;', point(1, 'x') + point(0, 'y')),
  });
  assert.equal(
    readPresentation(bytes, unzipSync).html,
    '<h2>First &amp; &lt;b&gt;</h2><ul><li>x</li><li>y</li></ul>' +
      '<h2>Second</h2><ul><li>a<ul><li>deep</li></ul></li><li>b</li></ul>',
  );
});

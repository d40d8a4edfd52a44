'use strict';
// Office files made on the spot for the tests and the benchmark: word-processor documents by the
// docx package, workbooks by exceljs, presentations and PDFs by the small writers below.

const { zipSync, strToU8 } = require('fflate');

// A PDF of text pages in Helvetica, with the cross-reference table readers expect.
function makePdf(pages) {
  const objects = [];
  const add = (body) => objects.push(body) && objects.length;
  const catalog = add('');
  const pageTree = add('');
  const font = add('<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>');
  const kids = [];
  for (const lines of pages) {
    const text = lines
      .map((line, i) => `BT /F1 14 Tf 72 ${720 - 20 * i} Td (${line.replace(/[\\()]/g, '\\$&')}) Tj ET`)
      .join('\n');
    const content = add(`<< /Length ${Buffer.byteLength(text, 'latin1')} >>\nstream\n${text}\nendstream`);
    kids.push(
      add(
        `<< /Type /Page /Parent ${pageTree} 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 ${font} 0 R >> >> /Contents ${content} 0 R >>`,
      ),
    );
  }
  objects[catalog - 1] = `<< /Type /Catalog /Pages ${pageTree} 0 R >>`;
  objects[pageTree - 1] = `<< /Type /Pages /Kids [${kids.map((k) => `${k} 0 R`).join(' ')}] /Count ${kids.length} >>`;
  let out = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const at = Buffer.byteLength(out, 'latin1');
    out += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return at;
  });
  const xref = Buffer.byteLength(out, 'latin1');
  out += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  out += offsets.map((at) => `${String(at).padStart(10, '0')} 00000 n \n`).join('');
  out += `trailer\n<< /Size ${objects.length + 1} /Root ${catalog} 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, 'latin1');
}

const PML = 'http://schemas.openxmlformats.org/presentationml/2006/main';
const DML = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const REL = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';

// A presentation of slides { title, points: [text or [level, text]] }: the parts a reader needs.
function makePptx(slides) {
  const escape = (s) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;');
  const files = {
    '[Content_Types].xml': `<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>`,
    'ppt/presentation.xml': `<?xml version="1.0"?><p:presentation xmlns:p="${PML}" xmlns:r="${REL}"><p:sldIdLst>${slides
      .map((_, i) => `<p:sldId id="${256 + i}" r:id="rId${i + 2}"/>`)
      .join('')}</p:sldIdLst></p:presentation>`,
    'ppt/_rels/presentation.xml.rels': `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${slides
      .map((_, i) => `<Relationship Id="rId${i + 2}" Type="${REL}/slide" Target="slides/slide${i + 1}.xml"/>`)
      .join('')}</Relationships>`,
  };
  slides.forEach((slide, i) => {
    const points = slide.points
      .map((point) => {
        const [level, text] = Array.isArray(point) ? point : [0, point];
        return `<a:p><a:pPr lvl="${level}"/><a:r><a:t>${escape(text)}</a:t></a:r></a:p>`;
      })
      .join('');
    files[`ppt/slides/slide${i + 1}.xml`] =
      `<?xml version="1.0"?><p:sld xmlns:p="${PML}" xmlns:a="${DML}"><p:cSld><p:spTree>` +
      `<p:sp><p:nvSpPr><p:nvPr><p:ph type="title"/></p:nvPr></p:nvSpPr><p:txBody><a:p><a:r><a:t>${escape(slide.title)}</a:t></a:r></a:p></p:txBody></p:sp>` +
      `<p:sp><p:nvSpPr><p:nvPr><p:ph idx="1"/></p:nvPr></p:nvSpPr><p:txBody>${points}</p:txBody></p:sp>` +
      `</p:spTree></p:cSld></p:sld>`;
  });
  return Buffer.from(zipSync(Object.fromEntries(Object.entries(files).map(([k, v]) => [k, strToU8(v)]))));
}

// A one-pixel PNG, for documents with images.
const PIXEL_PNG = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==',
  'base64',
);

// A word-processor document with a heading, emphasis, a list, a table, a link and an image, then
// `paragraphs` paragraphs with `images` (PNG bytes) spread among them.
async function makeDocx({ paragraphs = 0, images = [] } = {}) {
  const docx = await import('docx');
  const children = [
    new docx.Paragraph({ text: 'Quarterly Report', heading: docx.HeadingLevel.HEADING_1 }),
    new docx.Paragraph({
      children: [
        new docx.TextRun({ text: 'Bold', bold: true }),
        new docx.TextRun(' and '),
        new docx.TextRun({ text: 'italic', italics: true }),
      ],
    }),
    new docx.Paragraph({ text: 'First point', bullet: { level: 0 } }),
    new docx.Paragraph({ text: 'Second point', bullet: { level: 0 } }),
    new docx.Table({
      rows: [
        new docx.TableRow({
          children: ['Item', 'Cost'].map((t) => new docx.TableCell({ children: [new docx.Paragraph(t)] })),
        }),
        new docx.TableRow({
          children: ['Paper', '12'].map((t) => new docx.TableCell({ children: [new docx.Paragraph(t)] })),
        }),
      ],
    }),
    new docx.Paragraph({
      children: [new docx.ExternalHyperlink({ link: 'https://example.org/', children: [new docx.TextRun('a link')] })],
    }),
    new docx.Paragraph({
      children: [new docx.ImageRun({ type: 'png', data: PIXEL_PNG, transformation: { width: 40, height: 40 } })],
    }),
  ];
  for (let i = 0; i < paragraphs; i++) {
    children.push(
      new docx.Paragraph(`Paragraph ${i + 1}: the quick brown fox jumps over the lazy dog, again and again.`),
    );
    const image = images[Math.floor((i * images.length) / paragraphs)];
    if (image && Math.floor(((i + 1) * images.length) / paragraphs) > Math.floor((i * images.length) / paragraphs)) {
      children.push(
        new docx.Paragraph({
          children: [new docx.ImageRun({ type: 'png', data: image, transformation: { width: 40, height: 40 } })],
        }),
      );
    }
  }
  return Buffer.from(await docx.Packer.toBuffer(new docx.Document({ sections: [{ children }] })));
}

// Two sheets: numbers with formats and dates, then a sheet with a far cell and a dot in its name.
async function makeXlsx() {
  const ExcelJS = require('exceljs');
  const book = new ExcelJS.Workbook();
  const figures = book.addWorksheet('Figures');
  figures.addRow(['Item', 'Amount', 'Due', 'Share']);
  figures.addRow(['Paper, A4', 1234.5, new Date(Date.UTC(2024, 2, 15)), 0.256]);
  figures.getCell('B2').numFmt = '#,##0.00';
  figures.getCell('C2').numFmt = 'yyyy-mm-dd';
  figures.getCell('D2').numFmt = '0.0%';
  figures.addRow(['Ink', 7, true, 0.1 + 0.2]);
  book.addWorksheet('Q1.2024').getCell('B3').value = 'far';
  return Buffer.from(await book.xlsx.writeBuffer());
}

// The start of a compound file, as password-protected packages are.
const COMPOUND_FILE = Buffer.concat([Buffer.from([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]), Buffer.alloc(504)]);

module.exports = { makePdf, makePptx, makeDocx, makeXlsx, COMPOUND_FILE, PIXEL_PNG };

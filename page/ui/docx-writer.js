// Save as Word Document: a rich-text tab's markup written as a .docx by the docx library, so that
// it opens in the word processors people use. Headings, paragraphs, emphasis, lists (nested),
// tables, links, line breaks, preformatted text and images carried as data: addresses are kept;
// anything else is written as its text.

import { sanitizeMarkup } from './sanitizer.js';
import { loadLibrary } from './libraries.js';

const DOCX_HEADINGS = ['HEADING_1', 'HEADING_2', 'HEADING_3', 'HEADING_4', 'HEADING_5', 'HEADING_6'];
const DOCX_NUMBERED = 'numbered';
// Images wider than this (in pixels, at 96 per inch) are scaled down to the page's text width.
const DOCX_MAX_IMAGE_WIDTH = 600;
const DOCX_IMAGE_TYPES = { 'image/png': 'png', 'image/jpeg': 'jpg', 'image/gif': 'gif', 'image/bmp': 'bmp' };

export async function wordDocumentBlob(html) {
  const docx = await loadLibrary('docx');
  const template = document.createElement('template');
  template.innerHTML = sanitizeMarkup(html);
  const children = await docxBlocks(docx, template.content, { level: -1, numbered: false });
  const numberedLevels = Array.from({ length: 9 }, (_, level) => ({
    level,
    format: docx.LevelFormat.DECIMAL,
    text: '%' + (level + 1) + '.',
    style: { paragraph: { indent: { left: 720 * (level + 1), hanging: 360 } } },
  }));
  const document_ = new docx.Document({
    numbering: { config: [{ reference: DOCX_NUMBERED, levels: numberedLevels }] },
    sections: [{ children: children.length ? children : [new docx.Paragraph('')] }],
  });
  return docx.Packer.toBlob(document_);
}

const DOCX_BLOCK_TAGS = new Set([
  'p',
  'div',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'ul',
  'ol',
  'li',
  'table',
  'blockquote',
  'pre',
  'hr',
]);

// Paragraphs and tables of a node's children; runs of inline content between blocks form a
// paragraph of their own.
async function docxBlocks(docx, node, list) {
  const blocks = [];
  let inline = [];
  const flush = async (options = {}) => {
    if (inline.length) blocks.push(await docxParagraph(docx, inline, options));
    inline = [];
  };
  for (const child of node.childNodes) {
    const tag = child.nodeType === Node.ELEMENT_NODE ? child.localName : '';
    if (!DOCX_BLOCK_TAGS.has(tag)) {
      inline.push(child);
      continue;
    }
    await flush();
    if (/^h[1-6]$/.test(tag)) {
      blocks.push(
        await docxParagraph(docx, [...child.childNodes], {
          heading: docx.HeadingLevel[DOCX_HEADINGS[Number(tag[1]) - 1]],
        }),
      );
    } else if (tag === 'ul' || tag === 'ol') {
      blocks.push(...(await docxBlocks(docx, child, { level: Math.min(list.level + 1, 8), numbered: tag === 'ol' })));
    } else if (tag === 'li') {
      blocks.push(...(await docxListItem(docx, child, list)));
    } else if (tag === 'table') {
      blocks.push(await docxTable(docx, child));
    } else if (tag === 'pre') {
      blocks.push(await docxParagraph(docx, [...child.childNodes], { preformatted: true }));
    } else if (tag === 'blockquote') {
      for (const block of await docxBlocks(docx, child, list)) blocks.push(block);
    } else if (tag === 'hr') {
      blocks.push(
        new docx.Paragraph({ border: { bottom: { style: docx.BorderStyle.SINGLE, size: 6, color: '999999' } } }),
      );
    } else {
      blocks.push(...(await docxBlocks(docx, child, list)));
    }
  }
  await flush();
  return blocks;
}

// An item's own text is a list paragraph; lists inside it follow one level deeper.
async function docxListItem(docx, item, list) {
  const own = [];
  const nested = [];
  for (const child of item.childNodes) {
    const tag = child.nodeType === Node.ELEMENT_NODE ? child.localName : '';
    if (tag === 'ul' || tag === 'ol') nested.push(child);
    else if (tag === 'p' || tag === 'div') own.push(...child.childNodes);
    else own.push(child);
  }
  const level = Math.max(list.level, 0);
  const marker = list.numbered ? { numbering: { reference: DOCX_NUMBERED, level } } : { bullet: { level } };
  const blocks = [await docxParagraph(docx, own, marker)];
  for (const sub of nested)
    blocks.push(...(await docxBlocks(docx, sub, { level: Math.min(level + 1, 8), numbered: sub.localName === 'ol' })));
  return blocks;
}

async function docxTable(docx, table) {
  const rows = [];
  for (const row of table.querySelectorAll('tr')) {
    const cells = [];
    for (const cell of row.children) {
      if (cell.localName !== 'td' && cell.localName !== 'th') continue;
      const content = await docxBlocks(docx, cell, { level: -1, numbered: false });
      cells.push(new docx.TableCell({ children: content.length ? content : [new docx.Paragraph('')] }));
    }
    if (cells.length) rows.push(new docx.TableRow({ children: cells }));
  }
  return rows.length ? new docx.Table({ rows }) : new docx.Paragraph('');
}

async function docxParagraph(docx, nodes, options) {
  const { preformatted, ...paragraph } = options;
  const runs = [];
  for (const node of nodes) await docxRuns(docx, node, preformatted ? { font: 'Courier New' } : {}, runs, preformatted);
  return new docx.Paragraph({ ...paragraph, children: runs });
}

// Text runs of inline content, with the formatting of the elements around them.
async function docxRuns(docx, node, format, runs, preformatted) {
  if (node.nodeType === Node.TEXT_NODE) {
    const text = preformatted ? node.data : node.data.replace(/\s+/g, ' ');
    const lines = text.split('\n');
    lines.forEach((line, i) => runs.push(new docx.TextRun({ ...format, text: line, break: i > 0 ? 1 : undefined })));
    return;
  }
  if (node.nodeType !== Node.ELEMENT_NODE) return;
  const tag = node.localName;
  if (tag === 'br') {
    runs.push(new docx.TextRun({ ...format, break: 1 }));
    return;
  }
  if (tag === 'img') {
    const image = await docxImage(docx, node);
    if (image) runs.push(image);
    return;
  }
  const inner = { ...format };
  if (tag === 'strong' || tag === 'b') inner.bold = true;
  if (tag === 'em' || tag === 'i') inner.italics = true;
  if (tag === 'u') inner.underline = {};
  if (tag === 's' || tag === 'strike' || tag === 'del') inner.strike = true;
  if (tag === 'code' || tag === 'kbd') inner.font = 'Courier New';
  if (tag === 'sup') inner.superScript = true;
  if (tag === 'sub') inner.subScript = true;
  if (tag === 'a' && node.getAttribute('href')) {
    const children = [];
    for (const child of node.childNodes)
      await docxRuns(docx, child, { ...inner, style: 'Hyperlink' }, children, preformatted);
    runs.push(new docx.ExternalHyperlink({ link: node.getAttribute('href'), children }));
    return;
  }
  for (const child of node.childNodes) await docxRuns(docx, child, inner, runs, preformatted);
}

// An image carried in the document (a data: address), at its own size up to the text width.
async function docxImage(docx, img) {
  const match = /^data:([\w/+.-]+);base64,(.*)$/s.exec(img.getAttribute('src') || '');
  const type = match && DOCX_IMAGE_TYPES[match[1]];
  if (!type) return null;
  try {
    const bytes = Uint8Array.from(atob(match[2]), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: match[1] }));
    const scale = Math.min(1, DOCX_MAX_IMAGE_WIDTH / bitmap.width);
    const transformation = { width: Math.round(bitmap.width * scale), height: Math.round(bitmap.height * scale) };
    bitmap.close();
    return new docx.ImageRun({
      type,
      data: bytes,
      transformation,
      altText: { name: img.alt || 'image', description: img.alt || '' },
    });
  } catch {
    return null;
  }
}

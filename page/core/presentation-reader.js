// Reads the text of a presentation (.pptx): for each slide in the deck's order, its title and the
// paragraphs of its other text boxes as bullet points, nested by their outline level. Pictures,
// layout and speaker notes are left out; the document is for reading, not for saving back.

import { escapeHtml } from './text.js';
import {
  UnreadableFileError,
  readPackageParts,
  readRelationships,
  unescapeXml,
  xmlAttribute,
} from './office-package.js';

const PRESENTATION_KIND = 'a .pptx presentation';
const TITLE_PLACEHOLDERS = new Set(['title', 'ctrTitle']);

function isPresentationPart(name) {
  return (
    name === 'ppt/presentation.xml' ||
    name === 'ppt/_rels/presentation.xml.rels' ||
    /^ppt\/slides\/[^/]+\.xml$/.test(name)
  );
}

// Gives { html, slides }. `unzip` is fflate's unzipSync.
export function readPresentation(bytes, unzip) {
  const parts = readPackageParts(bytes, unzip, isPresentationPart, PRESENTATION_KIND);
  const deck = parts.get('ppt/presentation.xml');
  if (!deck) throw new UnreadableFileError('The file is not ' + PRESENTATION_KIND + ': it holds no slides list.');
  const relationships = readRelationships(parts.get('ppt/_rels/presentation.xml.rels'), 'ppt');
  const slidePaths = Array.from(deck.matchAll(/<(?:\w+:)?sldId\b([^>]*)>/g), (match) =>
    relationships.get(match[1].match(/\s[\w]+:id="([^"]*)"/)?.[1]),
  ).filter((path) => path && parts.has(path));
  const html = slidePaths.map((path, index) => slideHtml(parts.get(path), index + 1)).join('');
  return { html: html || '<p>The presentation has no slides.</p>', slides: slidePaths.length };
}

function slideHtml(xml, number) {
  let title = '';
  const points = [];
  for (const shape of xml.matchAll(/<(\w+:)?sp\b[^>]*>([\s\S]*?)<\/\1?sp>/g)) {
    const placeholder = shape[2].match(/<(?:\w+:)?ph\b([^>]*)>/);
    const isTitle = placeholder && TITLE_PLACEHOLDERS.has(xmlAttribute(placeholder[1], 'type'));
    for (const paragraph of shape[2].matchAll(/<(\w+:)?p\b[^>]*>([\s\S]*?)<\/\1?p>/g)) {
      const text = paragraphText(paragraph[2]);
      if (!text.trim()) continue;
      if (isTitle) {
        title += (title ? ' ' : '') + text;
      } else {
        const properties = paragraph[2].match(/<(?:\w+:)?pPr\b([^>]*)>/);
        const level = Number(properties && xmlAttribute(properties[1], 'lvl')) || 0;
        points.push({ text, level: Math.min(level, 8) });
      }
    }
  }
  const heading = '<h2>' + escapeHtml(title || 'Slide ' + number) + '</h2>';
  return heading + bulletListHtml(points);
}

function paragraphText(xml) {
  let text = '';
  for (const piece of xml.matchAll(/<(?:\w+:)?(?:t\b[^>]*>([^<]*)<\/(?:\w+:)?t>|br\b[^>]*>)/g)) {
    text += piece[1] === undefined ? ' ' : unescapeXml(piece[1]);
  }
  return text;
}

// Points with outline levels as nested lists; a point deeper than the one before goes one level
// in, whatever its level says, so that every list sits inside an item.
function bulletListHtml(points) {
  let html = '';
  let depth = 0;
  for (const point of points) {
    const target = Math.min(point.level + 1, depth + 1);
    if (target > depth) {
      html += '<ul><li>';
      depth = target;
    } else {
      while (depth > target) {
        html += '</li></ul>';
        depth--;
      }
      html += '</li><li>';
    }
    html += escapeHtml(point.text);
  }
  while (depth > 0) {
    html += '</li></ul>';
    depth--;
  }
  return html;
}

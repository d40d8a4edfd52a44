// An edited Markdown file is saved over the text it was read from: every top-level block the
// user left as it was read is written as its own lines of the file, and only the blocks that
// changed, or are new, are written anew, in the file's own markers where it shows them.
//
// Nothing is tagged in the editor. At save, the markup of each block as read is compared with
// the editor's top-level elements: a block is kept only where an element's markup is the very
// markup its lines read as, so a split, merged or retyped block, or one whose markup looks
// the same but whose text changed, never keeps lines that would read otherwise. What the
// editor cannot show (link reference definitions, comments the sanitizer drops) stays.
//
// `readNodes(html)` gives the top-level nodes that markup shows as in the editor, each as its
// markup: the page's sanitizer and parser, or a DOM in the tests.

// A block run whose markup is not whole alone (an HTML block opening an element that a later one
// closes) is taken together with the blocks after it, up to this many; past them, the rest of the
// file is one run.

import { getMarkdownReader, markdownToHtml } from './markdown.js';
import { htmlToMarkdown } from './markdown-writer.js';

const MARKDOWN_BLOCK_RUN_LIMIT = 40;
// The blocks and elements between the unchanged start and end of a document are matched up
// as a whole where there are no more than this many pairs of them; in a larger change they are
// all written anew.
const MARKDOWN_MATCH_LIMIT = 4000000;

// Where each line of a text starts, numbered as markdown-it numbers them (it reads CR LF and
// a lone CR as line ends).
function markdownLineStarts(text) {
  const starts = [0];
  const lineEnd = /\r\n?|\n/g;
  for (let match = lineEnd.exec(text); match; match = lineEnd.exec(text)) starts.push(match.index + match[0].length);
  return starts;
}

function mostUsed(counts, fallback) {
  let best = fallback;
  for (const [marker, count] of counts) if (count > (counts.get(best) ?? 0)) best = marker;
  return best;
}

const textWidth = (text) => [...text].length;

// Whether most of a file's tables have their columns padded to one width, and if so, whether
// their delimiter rows are written without spaces ("|----|---:|"): null when most are not.
function markdownTableLayout(tokens, lines) {
  let padded = 0;
  let tight = 0;
  let unpadded = 0;
  for (const token of tokens) {
    if (token.type !== 'table_open' || token.level !== 0 || !token.map) continue;
    const rows = lines.slice(token.map[0], token.map[1]).map((line) => line.trimEnd());
    if (rows.length > 2 && rows.every((row) => textWidth(row) === textWidth(rows[0]))) {
      padded++;
      if (!/ /.test(rows[1].trim())) tight++;
    } else unpadded++;
  }
  return padded > unpadded ? { tight: tight * 2 > padded } : null;
}

// Cells of a table row as the writer writes it ("| a | b \\| c |"): a pipe with a backslash
// before it is a cell's own.
function markdownTableRowCells(line) {
  const inner = line
    .trim()
    .replace(/^\|/, '')
    .replace(/(?<!\\)\|$/, '');
  return inner.split(/(?<!\\)\|/).map((cell) => cell.trim());
}

function paddedTableCell(text, width, alignment) {
  const room = width - textWidth(text);
  if (alignment === 'right') return ' '.repeat(room) + text;
  if (alignment === 'center') return ' '.repeat(Math.floor(room / 2)) + text + ' '.repeat(Math.ceil(room / 2));
  return text + ' '.repeat(room);
}

// The tables of Markdown text (as the writer writes them) with each column's cells padded to
// the column's width, aligned as the column is.
function paddedMarkdownTables(markdown, layout) {
  const lines = markdown.split('\n');
  for (const token of getMarkdownReader().parse(markdown, {})) {
    if (token.type !== 'table_open' || token.level !== 0 || !token.map) continue;
    const [from, to] = token.map;
    const rows = lines.slice(from, to).map(markdownTableRowCells);
    if (rows.length < 2 || rows.some((row) => row.length !== rows[0].length)) continue;
    const delimiters = rows[1];
    const alignments = delimiters.map((cell) => {
      if (cell.endsWith(':')) return cell.startsWith(':') ? 'center' : 'right';
      return 'left';
    });
    const widths = delimiters.map((_, column) =>
      Math.max(3, ...rows.filter((row) => row !== delimiters).map((row) => textWidth(row[column]))),
    );
    const delimiterRow = delimiters.map((cell, column) => {
      const width = widths[column] + (layout.tight ? 2 : 0);
      const start = cell.startsWith(':') ? ':' : '';
      const end = cell.endsWith(':') ? ':' : '';
      return start + '-'.repeat(width - start.length - end.length) + end;
    });
    const written = rows.map((row) => {
      if (row === delimiters)
        return layout.tight ? '|' + delimiterRow.join('|') + '|' : '| ' + delimiterRow.join(' | ') + ' |';
      return (
        '| ' + row.map((cell, column) => paddedTableCell(cell, widths[column], alignments[column])).join(' | ') + ' |'
      );
    });
    lines.splice(from, to - from, ...written);
  }
  return lines.join('\n');
}

// The markers the file itself uses most, for the blocks written anew.
function markdownStyleOfTokens(tokens) {
  const counts = { em_open: new Map(), strong_open: new Map(), bullet_list_open: new Map(), breaks: new Map() };
  const count = (list) => {
    for (const token of list) {
      counts[token.type]?.set(token.markup, (counts[token.type].get(token.markup) ?? 0) + 1);
      if (token.type !== 'inline' || !token.children) continue;
      count(token.children);
      // A break's token does not say how it was written; the paragraph's text does.
      if (token.children.some((child) => child.type === 'hardbreak')) {
        for (const [marker, pattern] of [
          ['\\', /\\\n/g],
          ['  ', / {2,}\n/g],
        ]) {
          counts.breaks.set(marker, (counts.breaks.get(marker) ?? 0) + (token.content.match(pattern)?.length ?? 0));
        }
      }
    }
  };
  count(tokens);
  return {
    emDelimiter: mostUsed(counts.em_open, '*'),
    strongDelimiter: mostUsed(counts.strong_open, '**'),
    bulletListMarker: mostUsed(counts.bullet_list_open, '-'),
    br: mostUsed(counts.breaks, '\\'),
  };
}

// The top-level blocks of a Markdown text: their lines [from, to) and their markup.
function markdownSourceBlocks(text) {
  const reader = getMarkdownReader();
  const env = {};
  const tokens = reader.parse(text, env);
  const blocks = [];
  for (let i = 0; i < tokens.length; i++) {
    let end = i;
    if (tokens[i].nesting === 1) {
      do end++;
      while (end < tokens.length && !(tokens[end].level === 0 && tokens[end].nesting === -1));
    }
    const html = reader.renderer.render(tokens.slice(i, end + 1), reader.options, env);
    const map = tokens[i].map;
    const last = blocks.at(-1);
    if (last && (!map || map[0] < last.to)) {
      last.html += html;
      if (map) last.to = Math.max(last.to, map[1]);
    } else if (map) {
      blocks.push({ from: map[0], to: map[1], html });
    }
    i = end;
  }
  const style = markdownStyleOfTokens(tokens);
  style.tables = markdownTableLayout(tokens, text.split(/\r\n?|\n/));
  return { blocks, style };
}

function sameNodesAt(nodes, all, at) {
  if (at + nodes.length > all.length) return false;
  return nodes.every((node, i) => node === all[at + i]);
}

// The text cut into pieces, in order, that join up to it: a block run's, with the blank lines
// before it (`lead`) and the nodes it shows as; and the lines the editor shows nothing of
// (nodes empty), which are kept whatever is edited.
function markdownSourcePieces(text, readNodes) {
  const { blocks, style } = markdownSourceBlocks(text);
  const starts = markdownLineStarts(text);
  const offset = (line) => (line < starts.length ? starts[line] : text.length);
  const lineText = (line) => text.slice(offset(line), offset(line + 1));
  const whole = readNodes(blocks.map((block) => block.html).join(''));
  const pieces = [];
  let line = 0;
  // The lines before a run: blank lines go with the run, any other line (a link definition) is
  // a piece of its own, with the blank lines before it.
  const gapUpTo = (to) => {
    let start = line;
    while (line < to) {
      if (/\S/.test(lineText(line))) {
        while (line < to && /\S/.test(lineText(line))) line++;
        pieces.push({ text: text.slice(offset(start), offset(line)), nodes: [] });
        start = line;
      } else line++;
    }
    return start;
  };
  let at = 0;
  for (let i = 0; i < blocks.length;) {
    let j = i;
    let nodes;
    for (;;) {
      nodes = readNodes(
        blocks
          .slice(i, j + 1)
          .map((block) => block.html)
          .join(''),
      );
      if (sameNodesAt(nodes, whole, at)) break;
      j++;
      if (j === blocks.length || j - i >= MARKDOWN_BLOCK_RUN_LIMIT) {
        j = blocks.length - 1;
        nodes = whole.slice(at);
        break;
      }
    }
    // The end tag of an element the run opened shows nothing of its own: it goes with the run,
    // and is written anew with it.
    while (j + 1 < blocks.length && /^\s*<\//.test(blocks[j + 1].html) && readNodes(blocks[j + 1].html).length === 0) {
      j++;
    }
    const leadStart = gapUpTo(blocks[i].from);
    // A list's lines take the blank line after it in: it is the next block's lead.
    let end = Math.max(blocks[j].to, line);
    while (end > line + 1 && !/\S/.test(lineText(end - 1))) end--;
    const lead = text.slice(offset(leadStart), offset(line));
    pieces.push({ text: text.slice(offset(leadStart), offset(end)), lead, nodes });
    line = end;
    at += nodes.length;
    i = j + 1;
  }
  const tail = gapUpTo(starts.length);
  if (offset(tail) < text.length) pieces.push({ text: text.slice(offset(tail)), nodes: [] });
  return { pieces, style };
}

// Which block runs stay, and at which of the editor's nodes: their markup in the same order, as
// many nodes kept as can be. The unchanged start and end are taken first; the rest is matched
// as a whole (longest common sequence) where it is small enough.
function keptMarkdownRuns(runs, nodes) {
  const ids = new Map();
  const idOf = (markup) => {
    if (!ids.has(markup)) ids.set(markup, ids.size);
    return ids.get(markup);
  };
  const runIds = runs.map((run) => run.nodes.map(idOf));
  const nodeIds = nodes.map(idOf);
  const matches = (r, n, end) => n + runIds[r].length <= end && runIds[r].every((id, i) => id === nodeIds[n + i]);
  const kept = new Array(runs.length).fill(-1);
  let r0 = 0;
  let n0 = 0;
  while (r0 < runs.length && matches(r0, n0, nodes.length)) {
    kept[r0] = n0;
    n0 += runIds[r0++].length;
  }
  let r1 = runs.length;
  let n1 = nodes.length;
  while (r1 > r0 && n1 - runIds[r1 - 1].length >= n0 && matches(r1 - 1, n1 - runIds[r1 - 1].length, n1)) {
    n1 -= runIds[--r1].length;
    kept[r1] = n1;
  }
  const rows = r1 - r0 + 1;
  const columns = n1 - n0 + 1;
  if (rows * columns > MARKDOWN_MATCH_LIMIT) return kept;
  // best[(r - r0) * columns + (n - n0)]: the most nodes kept from run r and node n on.
  const best = new Int32Array(rows * columns);
  const cell = (r, n) => (r - r0) * columns + (n - n0);
  for (let r = r1 - 1; r >= r0; r--) {
    for (let n = n1 - 1; n >= n0; n--) {
      let value = Math.max(best[cell(r + 1, n)], best[cell(r, n + 1)]);
      const length = runIds[r].length;
      if (matches(r, n, n1)) value = Math.max(value, length + best[cell(r + 1, n + length)]);
      best[cell(r, n)] = value;
    }
  }
  for (let r = r0, n = n0; r < r1 && n < n1;) {
    const length = runIds[r].length;
    if (matches(r, n, n1) && best[cell(r, n)] === length + best[cell(r + 1, n + length)]) {
      kept[r] = n;
      r++;
      n += length;
    } else if (best[cell(r, n)] === best[cell(r + 1, n)]) r++;
    else n++;
  }
  return kept;
}

const endsLine = (text) => /[\r\n]$/.test(text);

// The Markdown of `source` as edited into the top-level `nodes` (the editor's, each as its
// markup), with `lineEnding` for the lines written anew. Null when the result would not read
// back as the editor shows it (pieces that join up into something else): the caller then
// writes the whole document anew.
export function markdownOverSource(source, nodes, readNodes, lineEnding) {
  const { pieces, style } = markdownSourcePieces(source, readNodes);
  const runs = pieces.filter((piece) => piece.nodes.length > 0);
  const runIndex = new Map(runs.map((run, i) => [run, i]));
  const kept = keptMarkdownRuns(runs, nodes);
  // The editor's nodes that no run keeps, each stretch written where the runs they stand
  // between were: in place of the first run dropped there, else after the run kept before them.
  const fresh = new Map();
  let previous = null;
  let next = 0;
  const placeFresh = (to, following) => {
    if (next >= to) return;
    const between = runs.slice(
      previous === null ? 0 : runIndex.get(previous) + 1,
      following ? runIndex.get(following) : runs.length,
    );
    const anchor = between[0] ?? previous ?? following;
    const where = between[0] ? 'instead' : previous ? 'after' : 'before';
    fresh.set(anchor, { nodes: nodes.slice(next, to), where });
  };
  runs.forEach((run, i) => {
    if (kept[i] < 0) return;
    placeFresh(kept[i], run);
    previous = run;
    next = kept[i] + run.nodes.length;
  });
  placeFresh(nodes.length, null);

  let text = '';
  const expected = [];
  let afterFresh = false;
  let droppedLead = null;
  const append = (piece) => {
    if (text && !endsLine(text)) text += lineEnding;
    text += piece;
  };
  const writeFresh = (stretch, lead) => {
    let markdown = htmlToMarkdown(stretch.nodes.join(''), style).replace(/\n$/, '');
    if (style.tables) markdown = paddedMarkdownTables(markdown, style.tables);
    if (!markdown) return;
    // Next to another block, a block written anew stands a blank line apart, as the writer's do.
    append((lead || (text ? lineEnding : '')) + markdown.replace(/\n/g, lineEnding) + lineEnding);
    expected.push(...readNodes(markdownToHtml(markdown)));
    afterFresh = true;
  };
  const writeKept = (piece) => {
    let chunk = piece.text;
    if (piece.nodes.length > 0) {
      let lead = piece.lead;
      // In place of blocks dropped before it: the blank lines the file had there, or, at its
      // start, none but the file's own.
      if (droppedLead !== null && (!text || droppedLead.length > lead.length)) lead = droppedLead;
      if (afterFresh && !lead) lead = lineEnding;
      chunk = lead + piece.text.slice(piece.lead.length);
      droppedLead = null;
      afterFresh = false;
    }
    append(chunk);
    expected.push(...piece.nodes);
  };
  for (const piece of pieces) {
    const stretch = fresh.get(piece);
    if (stretch?.where === 'before') writeFresh(stretch, '');
    if (piece.nodes.length === 0 || kept[runIndex.get(piece)] >= 0) writeKept(piece);
    else if (stretch?.where === 'instead') writeFresh(stretch, piece.lead);
    else droppedLead ??= piece.lead;
    if (stretch?.where === 'after') writeFresh(stretch, lineEnding);
  }
  if (fresh.has(null)) writeFresh(fresh.get(null), lineEnding);
  if (endsLine(source) && text && !endsLine(text)) text += lineEnding;
  if (!endsLine(source) && endsLine(text)) text = text.replace(/(?:\r\n?|\n)$/, '');
  const reads = readNodes(markdownToHtml(text));
  return reads.length === expected.length && reads.every((node, i) => node === expected[i]) ? text : null;
}

import fs from 'node:fs';
import path from 'node:path';

// Deterministic inputs for the large-document benchmark.
//
// Each maker is a self-contained function (no imports, no closures over this
// module) so that the same source can be sent into the web view and produce
// there exactly the bytes written to disk here: parser throughput is measured
// on text built inside the page instead of pushing 75 MiB through WebDriver.

/**
 * CSV of `rowCount` data rows plus a header row, 10 columns. Some cells are
 * quoted because they hold commas, doubled quotes or a line break, so a reader
 * that splits naively on LF sees more lines than records. With `emit`, the
 * text goes to it in pieces of 10,000 rows (and '' is returned), so that a
 * file of hundreds of megabytes is never one string.
 */
export function makeCsv(rowCount, seed, emit) {
  let state = seed >>> 0;
  const random = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const pick = (list) => list[Math.floor(random() * list.length)];
  const names = ['Ada', 'Björn', 'Chidi', 'Dana', 'Émile', 'Farah', 'Goran', 'Hana', 'Ivo', 'Jun'];
  const cities = ['Lyon', 'Porto', 'Oslo', 'Graz', 'Turku', 'Cork', 'Brno', 'Pécs', 'Bari', 'Gent'];
  const words = ['alpha', 'delta', 'orbit', 'quartz', 'ember', 'lumen', 'north', 'tidal', 'vapor'];
  const chunks = ['id,name,city,amount,date,status,comment,category,flag,code'];
  let block = [];
  for (let row = 1; row <= rowCount; row++) {
    let comment = pick(words) + ' ' + pick(words);
    if (row % 5 === 0) comment = '"' + comment + ', ' + pick(words) + '"';
    if (row % 11 === 0) comment = '"said ""' + pick(words) + '"" twice"';
    if (row % 17 === 0) comment = '"first line\n' + pick(words) + ' on the second"';
    const name = row % 3 === 0 ? '"' + pick(names) + ', ' + pick(names) + '"' : pick(names);
    const amount = (random() * 100000).toFixed(2);
    const day = 1 + Math.floor(random() * 28);
    const month = 1 + Math.floor(random() * 12);
    const date = '2024-' + (month < 10 ? '0' : '') + month + '-' + (day < 10 ? '0' : '') + day;
    const status = random() < 0.7 ? 'open' : 'closed';
    const category = 'cat-' + Math.floor(random() * 40);
    const flag = random() < 0.5 ? 'true' : 'false';
    const code = Math.floor(random() * 0xffffff).toString(16);
    block.push(
      row +
        ',' +
        name +
        ',' +
        pick(cities) +
        ',' +
        amount +
        ',' +
        date +
        ',' +
        status +
        ',' +
        comment +
        ',' +
        category +
        ',' +
        flag +
        ',' +
        code,
    );
    if (block.length === 10000) {
      chunks.push(block.join('\n'));
      block = [];
      if (emit) emit(chunks.splice(0).join('\n') + '\n');
    }
  }
  if (block.length > 0) chunks.push(block.join('\n'));
  if (!emit) return chunks.join('\n') + '\n';
  if (chunks.length > 0) emit(chunks.join('\n') + '\n');
  return '';
}

/** Plain prose of about `targetBytes` bytes, lines of 60 to 100 characters. */
export function makeText(targetBytes, seed) {
  let state = seed >>> 0;
  const random = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
  const words = (
    'the of and to in is was for on that with as by at from this be are or an ' +
    'document editor window table column river stone garden winter signal harbour pattern ' +
    'quiet measure <tag> & café naïve déjà'
  ).split(' ');
  const lines = [];
  let size = 0;
  while (size < targetBytes) {
    let line = '';
    const length = 60 + Math.floor(random() * 40);
    while (line.length < length) line += (line ? ' ' : '') + words[Math.floor(random() * words.length)];
    lines.push(line);
    size += line.length + 1;
  }
  return lines.join('\n') + '\n';
}

/** Markdown of about `targetBytes`: headings, paragraphs with emphasis and code, lists. */
export function makeMarkdown(targetBytes, seed) {
  let state = seed >>> 0;
  const random = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
  const words = 'lorem ipsum dolor sit amet markdown section table river stone garden window'.split(' ');
  const sentence = (count) => {
    const out = [];
    for (let i = 0; i < count; i++) {
      const word = words[Math.floor(random() * words.length)];
      const roll = random();
      out.push(
        roll < 0.05 ? '**' + word + '**' : roll < 0.1 ? '*' + word + '*' : roll < 0.13 ? '`' + word + '`' : word,
      );
    }
    return out.join(' ');
  };
  const parts = [];
  let size = 0;
  let section = 0;
  while (size < targetBytes) {
    section++;
    const block = [
      '## Section ' + section,
      '',
      sentence(40),
      sentence(30),
      '',
      '- ' + sentence(6),
      '- ' + sentence(6),
      '- ' + sentence(6),
      '',
      '### Detail ' + section,
      '',
      sentence(50),
      '',
    ];
    const text = block.join('\n');
    parts.push(text);
    size += text.length + 1;
  }
  return '# Benchmark notes\n\n' + parts.join('\n');
}

/** An HTML rich-text document of about `targetBytes`: headings, formatted paragraphs, lists, tables. */
export function makeRichText(targetBytes, seed) {
  let state = seed >>> 0;
  const random = () => {
    state = (Math.imul(state, 1664525) + 1013904223) >>> 0;
    return state / 4294967296;
  };
  const words = 'report quarter figure growth market region staff budget plan review note'.split(' ');
  const phrase = (count) => {
    const out = [];
    for (let i = 0; i < count; i++) out.push(words[Math.floor(random() * words.length)]);
    return out.join(' ');
  };
  const parts = ['<h1>Annual report</h1>'];
  let size = parts[0].length;
  let section = 0;
  while (size < targetBytes) {
    section++;
    let html =
      '<h2>Chapter ' +
      section +
      '</h2>' +
      '<p>' +
      phrase(30) +
      ' <b>' +
      phrase(3) +
      '</b> ' +
      phrase(20) +
      ' <i>' +
      phrase(2) +
      '</i>.</p>' +
      '<blockquote>' +
      phrase(15) +
      '</blockquote>' +
      '<ul><li>' +
      phrase(5) +
      '</li><li>' +
      phrase(6) +
      '</li><li><u>' +
      phrase(4) +
      '</u></li></ul>';
    if (section % 4 === 0) {
      html += '<table><tr><th>Item</th><th>Value</th><th>Note</th></tr>';
      for (let r = 0; r < 5; r++)
        html +=
          '<tr><td>' + phrase(1) + '</td><td>' + Math.floor(random() * 1000) + '</td><td>' + phrase(3) + '</td></tr>';
      html += '</table>';
    }
    html += '<p>' + phrase(40) + '</p>';
    parts.push(html);
    size += html.length;
  }
  return parts.join('\n');
}

// Fixed seeds: every run and every machine benchmarks the same bytes.
export const CSV_SEED = 20240601;
export const TEXT_SEED = 7;
const MARKDOWN_SEED = 11;
export const RICH_TEXT_SEED = 13;

const MIB = 1024 * 1024;

/**
 * The benchmark's documents. `kind` says how the page shows it: a grid, or
 * the rich-text editor (text, Markdown and HTML all end up there).
 */
export function inputCatalogue({ quick }) {
  const csvRows = quick ? [10000, 100000] : [10000, 100000, 1000000];
  const grids = csvRows.map((rows) => ({
    name: `grid-${rows}.csv`,
    kind: 'grid',
    label: `CSV ${rows.toLocaleString('en')} rows`,
    rows,
    make: () => makeCsv(rows, CSV_SEED),
  }));
  const documents = [
    { base: 'text', ext: 'txt', label: 'Text', megabytes: quick ? 4 : 20, maker: makeText, seed: TEXT_SEED },
    { base: 'notes', ext: 'md', label: 'Markdown', megabytes: quick ? 1 : 5, maker: makeMarkdown, seed: MARKDOWN_SEED },
    { base: 'report', ext: 'html', label: 'Rich text', megabytes: 2, maker: makeRichText, seed: RICH_TEXT_SEED },
  ].map(({ base, ext, label, megabytes, maker, seed }) => ({
    name: `${base}-${megabytes}mb.${ext}`,
    kind: 'text',
    label: `${label} ${megabytes} MB`,
    make: () => maker(megabytes * MIB, seed),
  }));
  return [...grids, ...documents];
}

/** The CSV used for parser throughput, with the source that rebuilds it inside the page. */
export function throughputCsv(rows) {
  return {
    rows,
    make: () => makeCsv(rows, CSV_SEED),
    pageExpression: `(${makeCsv.toString()})(${rows}, ${CSV_SEED})`,
  };
}

/**
 * Writes each input to `dir` unless a file of the same name is already there:
 * the makers are deterministic, so a present file is the same bytes. Returns
 * the catalogue entries with `path` and `bytes` filled in.
 */
export function ensureInputs(dir, catalogue) {
  fs.mkdirSync(dir, { recursive: true });
  return catalogue.map((input) => {
    const file = path.join(dir, input.name);
    if (!fs.existsSync(file)) {
      const partial = `${file}.partial`;
      fs.writeFileSync(partial, input.make());
      fs.renameSync(partial, file);
    }
    return { ...input, path: file, bytes: fs.statSync(file).size };
  });
}

// Saving an edited Markdown file over the text it was read from: the blocks left alone keep
// their lines, the edited ones are written anew in the file's markers, and what comes out reads
// as the editor showed it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { markdownOverSource } from '../core/markdown-source.js';
import { htmlToMarkdown } from '../core/markdown-writer.js';
import { markdownToHtml } from '../core/markdown.js';

const require = createRequire(import.meta.url);
Object.assign(globalThis, {
  markdownit: require('markdown-it'),
  TurndownService: require('turndown'),
  turndownPluginGfm: require('turndown-plugin-gfm'),
});
// turndown's own DOM in Node stands in for the editor's: the top-level nodes of markup, each
// as its markup, as the page's topLevelMarkups gives them.
const domino = require('@mixmark-io/domino');
const dom = domino.createDocument('');

function topLevelMarkups(html) {
  const box = dom.createElement('div');
  box.innerHTML = html;
  return Array.from(box.childNodes)
    .filter((node) => node.nodeType !== 3 || /\S/.test(node.nodeValue))
    .map((node) =>
      node.nodeType === 1 ? node.outerHTML : node.nodeType === 8 ? `<!--${node.data}-->` : node.nodeValue,
    );
}

// What saving writes for `source` read into the editor and edited into `edit(nodes)`; as the
// page does, the whole document anew when the pieces would not read back as shown.
function saved(source, edit, lineEnding = '\n') {
  const nodes = edit(topLevelMarkups(markdownToHtml(source)));
  return markdownOverSource(source, nodes, topLevelMarkups, lineEnding) ?? htmlToMarkdown(nodes.join(''));
}

const FIXTURE = [
  'Intro with _emphasis_ and __strong__ words,',
  'wrapped over two lines.  ',
  'And a break.',
  '',
  '* one',
  '* two',
  '',
  '| Name | Size |',
  '|------|-----:|',
  '| a    |    1 |',
  '',
  '<p align="center"><b>centred</b></p>',
  '',
  'See [the guide][guide].',
  '',
  '[guide]: https://example.org/guide',
  '',
  '',
  'Same.',
  '',
  'Same.',
  '',
  'Last line',
  '',
].join('\n');
const lines = FIXTURE.split('\n');
const withLines = (at, count, ...added) => lines.toSpliced(at, count, ...added).join('\n');
const replaced = (i, from, to) => (nodes) => nodes.with(i, nodes[i].replace(from, to));

test('only the blocks the user changed are written anew, in the markers of the file', () => {
  const cases = [
    ['nothing changed', (nodes) => nodes, FIXTURE],
    [
      'one word of a wrapped paragraph with a break',
      replaced(0, 'words', 'terms'),
      withLines(0, 2, 'Intro with _emphasis_ and __strong__ terms,', 'wrapped over two lines.  '),
    ],
    ['one word of a list', replaced(1, 'two', 'three'), withLines(5, 1, '* three')],
    [
      'a cell of a padded table',
      replaced(2, '>1<', '>20<'),
      withLines(7, 3, '| Name | Size |', '|------|-----:|', '| a    |   20 |'),
    ],
    [
      'a paragraph split in two by Enter',
      (nodes) => nodes.toSpliced(4, 1, '<p>See</p>', '<p><a href="https://example.org/guide">the guide</a>.</p>'),
      withLines(13, 1, 'See', '', '[the guide](https://example.org/guide).'),
    ],
    [
      'two paragraphs merged into one',
      (nodes) => nodes.toSpliced(5, 2, '<p>Same.Same.</p>'),
      withLines(18, 3, 'Same.Same.'),
    ],
    ['one of two like blocks deleted', (nodes) => nodes.toSpliced(6, 1), withLines(19, 2)],
    ['the first block deleted', (nodes) => nodes.slice(1), withLines(0, 4)],
    ['the last block deleted', (nodes) => nodes.slice(0, -1), withLines(21, 2)],
    [
      'blocks moved',
      (nodes) => [nodes[1], nodes[0], ...nodes.slice(2)],
      // One of the two keeps its lines; the other is written anew.
      withLines(0, 7, '* one', '* two', '', lines[0], 'wrapped over two lines.  ', lines[2], ''),
    ],
    ['a block added at the start', (nodes) => ['<h1>Title</h1>', ...nodes], '# Title\n\n' + FIXTURE],
    ['a block added at the end', (nodes) => [...nodes, '<p><i>Fin</i></p>'], FIXTURE + '\n_Fin_\n'],
    // Underscores inside a word would be no emphasis.
    ['emphasis inside a word', (nodes) => [...nodes, '<p>un<i>sea</i>worthy</p>'], FIXTURE + '\nun*sea*worthy\n'],
    [
      'a block added after one its link definition follows',
      (nodes) => nodes.toSpliced(5, 0, '<p><b>New</b></p>'),
      withLines(13, 1, lines[13], '', '__New__'),
    ],
  ];
  for (const [name, edit, expected] of cases) assert.equal(saved(FIXTURE, edit), expected, name);
});

test('the line ends, the last line and the tables keep the layout of the file', () => {
  const crlf = FIXTURE.replace(/\n/g, '\r\n');
  assert.equal(
    saved(crlf, replaced(1, 'two', 'three'), '\r\n'),
    withLines(5, 1, '* three').replace(/\n/g, '\r\n'),
    'CRLF lines',
  );
  assert.equal(saved('One\n\nTwo', replaced(1, 'Two', 'Three')), 'One\n\nThree', 'no line end after the last line');
  assert.equal(saved('One\n\n\n', replaced(0, 'One', 'Uno')), 'Uno\n\n\n', 'blank lines at the end');
  // Front matter reads as a rule and a heading; left alone, it stays as written.
  const matter = '---\ntitle: Notes\nlayout: page\n---\n\nText\n';
  assert.equal(
    saved(matter, (nodes) => nodes.with(-1, '<p>Prose</p>')),
    matter.replace('Text', 'Prose'),
    'front matter',
  );
  const table = '| a | b |\n|:-:|---|\n| long cell | x |\n';
  assert.equal(
    saved(table, replaced(0, 'x', 'y')),
    '| a | b |\n| :-: | --- |\n| long cell | y |\n',
    'a table not padded',
  );
});

test('an HTML block around Markdown blocks is one piece, kept whole or written anew whole', () => {
  const source = '<div align="center">\n\n# Title\n\n</div>\n\nText\n';
  assert.equal(saved(source, replaced(1, 'Text', 'Prose')), source.replace('Text', 'Prose'));
  const written = saved(source, replaced(0, 'Title', 'Name'));
  assert.equal(written.replace(/\s+/g, ''), '<divalign="center"><h1>Name</h1></div>Text', written);
});

test('pieces that would read otherwise side by side are not joined', () => {
  // Two lists apart by a paragraph; the paragraph deleted, "- b" would join the first list.
  const source = '- a\n\npara\n\n- b\n';
  const written = saved(source, (nodes) => nodes.toSpliced(1, 1));
  assert.equal(topLevelMarkups(markdownToHtml(written)).length, 2, written);
  // A link definition the file keeps gives a reference in a block written anew no meaning.
  const withDefinition = 'Text\n\n[x]: https://example.org\n';
  const typed = saved(withDefinition, replaced(0, 'Text', '[x]'));
  assert.doesNotMatch(markdownToHtml(typed), /<a /, typed);
});

test('a README edited in one word changes in that line only', () => {
  for (const file of [new URL('markdown-readme.md', import.meta.url)]) {
    const readme = fs.readFileSync(file, 'utf8');
    const nodes = topLevelMarkups(markdownToHtml(readme));
    const at = nodes.findIndex((node) => /^<p>[^\n]* the /.test(node));
    const written = saved(readme, replaced(at, ' the ', ' a '));
    const before = readme.split('\n');
    const after = written.split('\n');
    assert.equal(after.length, before.length);
    const changed = before.filter((line, i) => line !== after[i]);
    assert.equal(changed.length, 1);
    assert.equal(after[before.indexOf(changed[0])], changed[0].replace(' the ', ' a '));
  }
});

// The text of a document's markup as it reads on screen, over trees from a real HTML parser
// (domino, which turndown brings; the page uses the browser's): lines, cells, hidden and
// preformatted text, words per block, and a text file that goes through the editor unchanged.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createRequire } from 'node:module';
import { preformattedHtml } from '../core/document-markup.js';
import { documentText } from '../core/document-text.js';
import { layOutLines, lineLayoutOfPieces } from '../core/text-file.js';
import { countWordsInText } from '../core/word-count.js';

const domino = createRequire(import.meta.url)('@mixmark-io/domino');

// As the page reads markup: parsed into an inert template, whose content is the root.
function markupText(html) {
  const template = domino.createDocument('').createElement('template');
  template.innerHTML = html;
  return documentText(template.content);
}

test('blocks start on their own line, <br> breaks it, and cells are apart by a tab', () => {
  const cases = [
    ['nothing', '', ''],
    ['paragraphs', '<p>a</p><p>b</p>', 'a\nb'],
    ['text around a block', 'one<div>two</div>three', 'one\ntwo\nthree'],
    ['nested blocks add no empty line', '<div><div><p>a</p></div></div><div>b</div>', 'a\nb'],
    ['headings, lists and rules', '<h1>T</h1><ul><li>a</li><li>b</li></ul><hr>c', 'T\na\nb\nc'],
    ['inline elements do not break', 'a<b>b</b><span>c</span><a href="#x">d</a>', 'abcd'],
    ['<br> breaks the line', 'a<br>b<br><br>c', 'a\nb\n\nc'],
    ['a trailing <br> of a block adds no line', '<p>a<br></p><p>b</p>', 'a\nb'],
    ['also in nested blocks', '<div><p>a<br></p></div>b', 'a\nb'],
    ['two trailing <br>: one empty line', '<p>a<br><br></p><p>b</p>', 'a\n\nb'],
    ['an empty paragraph is an empty line', '<p>a</p><p><br></p><p>b</p>', 'a\n\nb'],
    ['an empty paragraph alone', '<p><br></p>', ''],
    [
      'table cells',
      '<table><tr><th>h</th><th>i</th></tr><tr><td>a</td><td></td><td>c</td></tr></table>',
      'h\ti\na\t\tc',
    ],
    ['a table among paragraphs', '<p>x</p><table><tr><td>a</td><td>b</td></tr></table><p>y</p>', 'x\na\tb\ny'],
  ];
  for (const [label, html, text] of cases) assert.equal(markupText(html), text, label);
});

test('preformatted text keeps its line breaks and no-break spaces; hidden elements give no text', () => {
  const cases = [
    ['preformatted line breaks', '<pre>a\n\n  b</pre>c', 'a\n\n  b\nc'],
    ['the parser drops the line break right after <pre>', '<pre>\n\nx\n</pre>', '\nx'],
    ['<pre> blocks ending in a line break', '<pre>a\n</pre><pre>b\n</pre><p>c</p>', 'a\nb\nc'],
    ['a preformatted style', '<div style="white-space: pre-wrap">a\n&nbsp;b</div>c', 'a\n\u00a0b\nc'],
    ['no-break spaces elsewhere are spaces', '<p>a&nbsp;&nbsp;b</p><pre>c&nbsp;d</pre>', 'a  b\nc\u00a0d'],
    [
      'script, style and template',
      '<p>a<script>x()</script><style>p{}</style><template><p>t</p></template>b</p>',
      'ab',
    ],
  ];
  for (const [label, html, text] of cases) assert.equal(markupText(html), text, label);
});

test('white space the page collapses gives no text of its own', () => {
  assert.equal(markupText('<p>a</p>\n<p>b</p>'), 'a\nb');
  assert.equal(markupText('<p>a\n   b</p>'), 'a b');
});

test('100,000 nested elements do not overflow the stack', () => {
  // Built by hand: an HTML parser, like the browser's, stops nesting at a few hundred levels.
  let node = { nodeType: 3, data: 'deep\u00a0text' };
  for (let i = 0; i < 100000; i++) node = { nodeType: 1, localName: i % 2 ? 'div' : 'span', childNodes: [node] };
  const root = { nodeType: 11, childNodes: [{ nodeType: 3, data: 'top' }, node] };
  assert.equal(documentText(root), 'top\ndeep text');
});

test('words are counted per block and line', () => {
  const cases = [
    ['one<p>two</p>', 2],
    ['<p>one</p><p>two</p>', 2],
    ['one<br>two', 2],
    ['<ul><li>one</li><li>two</li></ul>', 2],
    ['<table><tr><td>one</td><td>two</td></tr></table>', 2],
    ['one<b>two</b>', 1],
    ['one&nbsp;two', 2],
    ['<p>one</p><script>two three</script>', 1],
  ];
  for (const [html, words] of cases) assert.equal(countWordsInText(markupText(html)), words, html);
});

test('a text file shown in the editor and saved as shown gives back its text', () => {
  const files = [
    '',
    '\n',
    'one line',
    'a\nb\n',
    '\nstarts with a line break\n',
    '\n\n\ntwo\n\n',
    'windows\r\nlines\r\n',
    '\r\n\r\nx',
    ' tabs\tand  spaces \n',
    'a < b && c > d; &amp;lt; &nbsp;\n',
    '\u00a0kept\u00a0\n',
    '<p>not markup</p>\n',
  ];
  for (const file of files) {
    const shown = markupText(preformattedHtml(file));
    assert.equal(layOutLines(shown, lineLayoutOfPieces([file])), file, JSON.stringify(file));
  }
});

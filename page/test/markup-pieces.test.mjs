// Cutting long markup into pieces the parser reads alone as it reads them in the whole: cuts go
// only where nothing is open, and stop at the first thing the walk cannot be sure of.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { markupPieces } from '../core/markup-pieces.js';
import { preformattedHtml, preformattedPieceStretches, preformattedTextStretches } from '../core/document-markup.js';
import { plain } from './plain.mjs';

test('markup is cut only where no element is open, and the pieces join to the markup', () => {
  const cases = [
    ['<h1>A</h1><p>b <b>c</b></p>\n<ul><li>d</li></ul>', ['<h1>A</h1>', '<p>b <b>c</b></p>', '\n<ul><li>d</li></ul>']],
    ['<p>a<br>b<img src=x alt="1 > 0"></p><hr><p>c</p>', ['<p>a<br>b<img src=x alt="1 > 0"></p>', '<hr>', '<p>c</p>']],
    // Text inside comments, raw-text elements and quoted values is no markup.
    [
      '<!-- <p> --><p>a</p><script>"</p>"</script><p title=\'</p>\'>b</p>',
      ['<!-- <p> -->', '<p>a</p>', '<script>"</p>"</script>', "<p title='</p>'>b</p>"],
    ],
    [
      '<!DOCTYPE html><html><head><title>t</title></head><body><p>a</p></body></html>',
      ['<!DOCTYPE html>', '<html>', '<head><title>t</title></head>', '<body>', '<p>a</p>', '</body>', '</html>'],
    ],
    // A quote inside a name starts no value; "</" and no name is a comment to the parser.
    ['<p a"b>c</p></ x><p>d</p>', ['<p a"b>c</p>', '</ x>', '<p>d</p>']],
    // What the parser mends its own way: no cut after it.
    ['<p>a</p><b><p>x</b></p><p>y</p>', ['<p>a</p>', '<b><p>x</b></p><p>y</p>']],
    ['<p>a</p><ul><li>x<li>y</ul><p>z</p>', ['<p>a</p>', '<ul><li>x<li>y</ul><p>z</p>']],
    ['<p>a</p><svg><path/></svg><p>b</p>', ['<p>a</p>', '<svg><path/></svg><p>b</p>']],
    ['<p>a</p><b>unclosed<p>b</p>', ['<p>a</p>', '<b>unclosed<p>b</p>']],
    ['<p>a</p><!-- never closed <p>b</p>', ['<p>a</p>', '<!-- never closed <p>b</p>']],
    ['<p>a</p><div/><p>b</p></div>', ['<p>a</p>', '<div/><p>b</p></div>']],
    ['plain text, 1 < 2', ['plain text, 1 < 2']],
    ['', ['']],
  ];
  for (const [html, expected] of cases) {
    const pieces = plain([...markupPieces(html, 1)]);
    assert.deepEqual(pieces, expected, html);
    assert.equal(pieces.join(''), html);
  }
});

test('pieces are at least the size asked for, but for the last', () => {
  const html = '<p>0123456789</p>'.repeat(100);
  const pieces = [...markupPieces(html, 50)];
  assert.equal(pieces.join(''), html);
  assert.ok(pieces.length > 10);
  for (const piece of pieces.slice(0, -1)) assert.ok(piece.length >= 50 && piece.length < 50 + 17, piece);
});

test('an opened text is shown in stretches that join to its text, none starting with a line end', () => {
  const texts = [
    'one\ntwo\n\n\nthree & <four>\n'.repeat(40),
    'a\r\n\r\nb\r\n'.repeat(50) + 'lone\rcarriage\r',
    'nul\0here &amp; there\n'.repeat(30),
    // A NUL character, which is not shown, between line ends where a stretch may end.
    ('x'.repeat(16) + '\n\0\nz\n\0\0\r\n').repeat(30),
    '\n\nstarts with line ends\n' + 'x'.repeat(300),
    'no line end at all'.repeat(20),
    // Line ends that run past the window a cut is looked for in.
    'x'.repeat(40) + '\n'.repeat(70000) + 'y\nz\n'.repeat(10),
    '',
  ];
  for (const text of texts) {
    const label = JSON.stringify(text.slice(0, 20));
    const shown = text.replace(/\r\n?/g, '\n').replaceAll('\0', '');
    // From the markup, and from the text in pieces cut anywhere (a CR and its LF apart included).
    const cuts = [0, 1, 7, 8, 9, Math.floor(text.length / 2), text.length];
    const ways = [
      ['markup', [...preformattedTextStretches(preformattedHtml(text), 16)]],
      ...cuts.map((cut) => [
        `pieces cut at ${cut}`,
        [...preformattedPieceStretches([text.slice(0, cut), '', text.slice(cut)], 16)],
      ]),
    ];
    for (const [way, stretches] of ways) {
      assert.ok(stretches.join('') === shown, `${label}, ${way}: the text`);
      assert.ok(
        stretches.slice(1).every((stretch) => !stretch.startsWith('\n')),
        `${label}, ${way}: no stretch but the first starts with a line end`,
      );
      if (text.split('\n').length > 20 && text.length < 5000) assert.ok(stretches.length > 3, `${label}, ${way}: cut`);
    }
  }
});

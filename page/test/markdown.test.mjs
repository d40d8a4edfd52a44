// Markdown files: reading them into the editor's markup (markdown-it), writing the markup back
// (turndown), as WebKit's editing leaves it too, and the round trip of the CommonMark examples
// and of a README through both.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import { htmlToMarkdown } from '../core/markdown-writer.js';
import { markdownToHtml } from '../core/markdown.js';

const require = createRequire(import.meta.url);
// The libraries the page inlines, in their Node builds (turndown parses with its own DOM here,
// with the browser's in the page). Both files reach them only when first used.
Object.assign(globalThis, {
  markdownit: require('markdown-it'),
  TurndownService: require('turndown'),
  turndownPluginGfm: require('turndown-plugin-gfm'),
});

// The same HTML but for white space that shows nothing: runs of it are one space, and none
// stands between two tags. Code blocks keep theirs.
function normalHtml(html) {
  return html
    .split(/(<pre[\s\S]*?<\/pre>)/)
    .map((part, i) => (i % 2 ? part : part.replace(/\s+/g, ' ').replace(/> </g, '><')))
    .join('')
    .trim();
}

function roundTrip(markdown) {
  const html = markdownToHtml(markdown);
  const written = htmlToMarkdown(html);
  return { html, written, again: markdownToHtml(written) };
}

test('Markdown reads as CommonMark, with GitHub tables and strikethrough', () => {
  const cases = [
    ['ATX headings', '# One\n## Two\n###### Six', '<h1>One</h1>\n<h2>Two</h2>\n<h6>Six</h6>\n'],
    ['a setext heading', 'Title\n=====', '<h1>Title</h1>\n'],
    [
      'emphasis, strong and strikethrough',
      'a *em* _em_ **b** __b__ ~~gone~~',
      '<p>a <em>em</em> <em>em</em> <strong>b</strong> <strong>b</strong> <s>gone</s></p>\n',
    ],
    [
      'links and images with titles',
      '[site](https://example.org "T") ![logo](logo.png)',
      '<p><a href="https://example.org" title="T">site</a> <img src="logo.png" alt="logo"></p>\n',
    ],
    ['inline code keeps its markup characters', 'use `a < *b*` here', '<p>use <code>a &lt; *b*</code> here</p>\n'],
    [
      'fenced code with its language',
      '```js\nlet a = 1;\n```',
      '<pre><code class="language-js">let a = 1;\n</code></pre>\n',
    ],
    ['indented code', '    one\n    two', '<pre><code>one\ntwo\n</code></pre>\n'],
    [
      'a block quote with a lazy line',
      '> quoted\ncontinues',
      '<blockquote>\n<p>quoted\ncontinues</p>\n</blockquote>\n',
    ],
    [
      'a bullet list with a nested one',
      '- a\n- b\n  - c',
      '<ul>\n<li>a</li>\n<li>b\n<ul>\n<li>c</li>\n</ul>\n</li>\n</ul>\n',
    ],
    ['a numbered list keeps its start', '3. three\n4. four', '<ol start="3">\n<li>three</li>\n<li>four</li>\n</ol>\n'],
    ['a loose list', '- a\n\n- b', '<ul>\n<li>\n<p>a</p>\n</li>\n<li>\n<p>b</p>\n</li>\n</ul>\n'],
    [
      'a table, its alignment as the align attribute',
      '| A | B | C |\n| :- | :-: | -: |\n| 1 | 2 | 3 |',
      '<table>\n<thead>\n<tr>\n<th align="left">A</th>\n<th align="center">B</th>\n<th align="right">C</th>\n</tr>\n</thead>\n' +
        '<tbody>\n<tr>\n<td align="left">1</td>\n<td align="center">2</td>\n<td align="right">3</td>\n</tr>\n</tbody>\n</table>\n',
    ],
    ['hard breaks, by backslash and by two spaces', 'a\\\nb  \nc', '<p>a<br>\nb<br>\nc</p>\n'],
    ['rules', '---\n***', '<hr>\n<hr>\n'],
    [
      'raw HTML stays markup, inline and as a block',
      '<kbd>Ctrl</kbd> *k*\n\n<div align="center">\n*x*\n</div>',
      '<p><kbd>Ctrl</kbd> <em>k</em></p>\n<div align="center">\n*x*\n</div>',
    ],
    ['escaped characters', '\\*not em\\* \\# \\[x\\] \\<b>', '<p>*not em* # [x] &lt;b&gt;</p>\n'],
    ['wrapped lines are one paragraph', 'one\ntwo\nthree\n\nnext', '<p>one\ntwo\nthree</p>\n<p>next</p>\n'],
    [
      'addresses and quotes stay as typed',
      'https://example.org "q" -- (c)',
      '<p>https://example.org &quot;q&quot; -- (c)</p>\n',
    ],
    ['CR LF lines', '# T\r\n\r\na\r\nb', '<h1>T</h1>\n<p>a\nb</p>\n'],
    ['empty text', '', ''],
  ];
  for (const [label, markdown, html] of cases) assert.equal(markdownToHtml(markdown), html, label);
});

test('markup is written in the forms the reader reads back', () => {
  const cases = [
    ['ATX headings', '<h1>One</h1><h3>Three</h3>', '# One\n\n### Three\n'],
    [
      'strong, emphasis and strikethrough',
      '<p><strong>b</strong> <em>i</em> <s>s</s> <del>d</del></p>',
      '**b** *i* ~~s~~ ~~d~~\n',
    ],
    ['emphasis inside emphasis', '<p><em><em>x</em></em></p>', '*_x_*\n'],
    ['dash bullets, nested under the text', '<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>', '- a\n  - b\n- c\n'],
    ['numbers from the start', '<ol start="9"><li>a</li><li>b</li></ol>', '9. a\n10. b\n'],
    ['a loose list stays loose', '<ul><li><p>a</p><p>more</p></li><li><p>b</p></li></ul>', '- a\n\n  more\n\n- b\n'],
    ['a tight item with a code block', '<ul><li>a<pre><code>x\n</code></pre></li></ul>', '- a\n  ```\n  x\n  ```\n'],
    [
      'two lists in a row stay two',
      '<ul><li>a</li></ul><ul><li>b</li></ul><ol><li>c</li></ol><ol><li>d</li></ol>',
      '- a\n\n* b\n\n1. c\n\n1) d\n',
    ],
    ['empty items', '<ul><li>a</li><li></li></ul>', '- a\n-\n'],
    ['a rule as the start of an item', '<ul><li><hr></li></ul>', '- ***\n'],
    [
      'fenced code, its language, and a longer fence around a fence',
      '<pre><code class="language-sh">ls\n</code></pre><pre><code>```\n</code></pre>',
      '```sh\nls\n```\n\n````\n```\n````\n',
    ],
    ['an empty code block', '<pre><code></code></pre>', '```\n```\n'],
    ['spaces inside inline code', '<p><code> a </code> <code>  </code></p>', '`  a  ` `  `\n'],
    ['a rule', '<p>a</p><hr><p>b</p>', 'a\n\n---\n\nb\n'],
    ['a block quote', '<blockquote><p>a</p><p>b</p></blockquote>', '> a\n>\n> b\n'],
    [
      'links, with title, empty address, spaces and parentheses',
      '<p><a href="/u" title="say &quot;hi&quot;">t</a> <a href="">e</a> <a href="a b">s</a> <a href="f(1)">p</a></p>',
      '[t](/u "say \\"hi\\"") [e](<>) [s](<a b>) [p](f\\(1\\))\n',
    ],
    [
      'a link showing its own address is an autolink',
      '<p><a href="https://example.org/a?b=1">https://example.org/a?b=1</a> <a href="mailto:me@example.org">me@example.org</a></p>',
      '<https://example.org/a?b=1> <me@example.org>\n',
    ],
    ['a "!" before a link, which would make it an image', '<p>Hi!<a href="/u">there</a></p>', 'Hi\\![there](/u)\n'],
    [
      'unpaired brackets in link text',
      '<p><a href="/u">a ] b</a> <a href="/v">[x]</a></p>',
      '[a \\] b](/u) [[x]](/v)\n',
    ],
    ['an image', '<p><img src="a.png" alt="the [logo] ]" title="T"></p>', '![the \\[logo\\] \\]](a.png "T")\n'],
    [
      'a table with alignment, a pipe and a break in a cell',
      '<table><thead><tr><th>A</th><th align="right">B</th></tr></thead>' +
        '<tbody><tr><td>a|b</td><td>1<br>2</td></tr><tr><td>-</td><td></td></tr></tbody></table>',
      '| A | B |\n| --- | --: |\n| a\\|b | 1<br>2 |\n| \\- |  |\n',
    ],
    ['hard breaks as a backslash', '<p>a<br>b<br><br>c</p>', 'a\\\nb\\\n\\\nc\n'],
    [
      'a wrapped paragraph keeps its lines',
      '<p>one\ntwo <em>x</em>\n<a href="/u">y</a></p>',
      'one\ntwo *x*\n[y](/u)\n',
    ],
    [
      'line breaks inside an item and a quote stay inside them',
      '<ul><li>a\nb</li></ul><blockquote><p>c\nd</p></blockquote>',
      '- a\n  b\n\n> c\n> d\n',
    ],
    [
      'markup Markdown has no form for stays HTML',
      '<p><u>u</u> <kbd>K</kbd> <sup>2</sup></p><p align="center"><img src="l.png" width="9"></p>',
      '<u>u</u> <kbd>K</kbd> <sup>2</sup>\n\n<p align="center"><img src="l.png" width="9"></p>\n',
    ],
    ['empty markup', '', ''],
  ];
  for (const [label, html, markdown] of cases) assert.equal(htmlToMarkdown(html), markdown, label);
});

test('text is escaped where Markdown would read it as syntax, and only there', () => {
  const cases = [
    ['underscores inside words and a lone star', 'snake_case_name and 3 * 4', 'snake_case_name and 3 * 4'],
    ['emphasis markers', '*a* _b_ **c** 2*3', '\\*a\\* \\_b\\_ \\*\\*c\\*\\* 2\\*3'],
    ['code and strikethrough markers', '`x` ~~y~~ ~z', '\\`x\\` \\~\\~y\\~\\~ ~z'],
    ['bracketed text that is no link', '[1] and [a][b] and ![x]', '[1] and [a][b] and ![x]'],
    ['bracketed text that would be a link or a definition', '[a](b) [c]: d', '[a\\](b) [c\\]: d'],
    [
      'tags, autolinks and character references',
      '<b> <https://x> &copy; &#9; a < b & c',
      '\\<b> \\<https://x> \\&copy; \\&#9; a < b & c',
    ],
    ['backslashes', 'C:\\dir \\* end\\', 'C:\\dir \\\\\\* end\\\\'],
    ['closing hashes', 'C# and #1 and #', 'C# and #1 and \\#'],
    ['a heading marker at the start', '# not a heading', '\\# not a heading'],
    ['list markers at the start', '- a', '\\- a'],
    ['a number that would start a list', '1984. A year', '1984\\. A year'],
    ['a quote marker', '> not quoted', '\\> not quoted'],
    ['an underline or rule', '---', '\\---'],
  ];
  for (const [label, text, written] of cases) {
    const html = `<p>${text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;')}</p>`;
    assert.equal(htmlToMarkdown(html), written + '\n', label);
    assert.equal(markdownToHtml(written), html + '\n', `${label}: reads back`);
  }
});

test("WebKit's editing markup is written as the user sees it", () => {
  const cases = [
    ['text then <div> lines are paragraphs', 'first<div>second</div><div>third</div>', 'first\n\nsecond\n\nthird\n'],
    ['<b>, <i> and <strike>', '<div><b>b</b> <i>i</i> <strike>s</strike></div>', '**b** *i* ~~s~~\n'],
    ['a space typed at the end of bold text', '<div><b>bold&nbsp;</b>next</div>', '**bold** next\n'],
    ['runs of typed spaces', '<div>a&nbsp; &nbsp;b&nbsp;</div>', 'a b\n'],
    ['a no-break space between two words stays', '<p>10&nbsp;km</p>', '10\u00a0km\n'],
    ['empty lines between paragraphs', '<p>a</p><p><br></p><div><br></div><p>b</p>', 'a\n\nb\n'],
    ['a break that ends a block', '<div>a<br></div><div>b<br><br></div>', 'a\n\nb\n'],
    ['a break before a nested list', '<ul><li>a<br><ul><li>b</li></ul></li></ul>', '- a\n  - b\n'],
    ['<div> lines in an item', '<ul><li><div>a</div><div>b</div></li></ul>', '- a\n\n  b\n'],
    ['an item holding only a placeholder break', '<ul><li>a</li><li><br></li></ul>', '- a\n-\n'],
    ['code lines ended by breaks', '<pre>one<br>two</pre>', '```\none\ntwo\n```\n'],
    ['a heading with a break', '<h2>a<br>b</h2>', '## a<br>b\n'],
    ['a document that is one empty paragraph', '<p><br></p>', ''],
  ];
  for (const [label, html, markdown] of cases) assert.equal(htmlToMarkdown(html), markdown, label);
});

// The sections of the CommonMark examples whose examples do not all survive, with how many do:
// the floors a change to either direction must keep.
function survivingFloors() {
  const text = fs.readFileSync(new URL('markdown-round-trip-gaps.md', import.meta.url), 'utf8');
  const floors = new Map();
  for (const [, section, survive, of] of text.matchAll(/^\| ([^|]+?) \| (\d+) \| (\d+) \|/gm)) {
    floors.set(section, { survive: Number(survive), of: Number(of) });
  }
  return floors;
}

test('the CommonMark examples survive a round trip, all but the known gaps', () => {
  const { examples } = JSON.parse(
    fs.readFileSync(new URL('fixtures/commonmark-examples.json', import.meta.url), 'utf8'),
  );
  const bySection = new Map();
  for (const example of examples) {
    const markdown = example.markdown.replaceAll('→', '\t');
    const { html, again } = roundTrip(markdown);
    const counts = bySection.get(example.section) ?? { survive: 0, of: 0 };
    counts.of++;
    if (normalHtml(again) === normalHtml(html)) counts.survive++;
    bySection.set(example.section, counts);
  }
  const floors = survivingFloors();
  for (const section of floors.keys()) assert.ok(bySection.has(section), `${section} is a section of the examples`);
  for (const [section, counts] of bySection) {
    const floor = floors.get(section) ?? { survive: counts.of, of: counts.of };
    assert.equal(counts.of, floor.of, `${section}: examples`);
    assert.ok(
      counts.survive >= floor.survive,
      `${section}: ${counts.survive} of ${counts.of} survive, not ${floor.survive}`,
    );
  }
  const survive = Array.from(bySection.values()).reduce((sum, counts) => sum + counts.survive, 0);
  const total = Array.from(floors.values()).reduce((sum, floor) => sum + floor.survive - floor.of, examples.length);
  assert.ok(survive >= total, `${survive} of ${examples.length} examples survive, not ${total}`);
});

test('a README survives being opened and saved, and saving again changes nothing', () => {
  const readme = fs.readFileSync(new URL('markdown-readme.md', import.meta.url), 'utf8');
  const { html, written, again } = roundTrip(readme);
  assert.equal(normalHtml(again), normalHtml(html));
  assert.equal(htmlToMarkdown(again), written);
  // Every line of the file comes back as it was (wrapped lines too), but for a + between two
  // kept <kbd> (alone, that text could be a list marker) and a kept HTML block, which comes back
  // on fewer lines; a blank line may be added, between the items of a loose list.
  assert.ok(readme.split('\n').length > 100);
  const changed = readme.split('\n').filter((line) => !written.split('\n').includes(line));
  assert.deepEqual(changed, [
    'Press <kbd>Ctrl</kbd>+<kbd>P</kbd> in the sheet viewer to print.',
    '<details>',
    '<summary>Old command names</summary>',
    'Before 2.0 the commands were called `print-sheet`, `add-booking` and `remove-booking`. They',
    'still work but print a warning.',
    '</details>',
  ]);
});

// Text files as bytes: how they are decoded, how their lines are laid out, and that saving gives
// back what was read.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { binaryFileKind, binaryFileMessage } from '../core/file-kind.js';
import {
  DECODE_STEP_BYTES,
  decodeFileBytes,
  decodeFileBytesInSteps,
  layOutLines,
  lineLayoutOfPieces,
  textFileParts,
  utf8ValidUpTo,
  utf8Words,
} from '../core/text-file.js';
import { plain } from './plain.mjs';

// Bytes of strings (as UTF-8), lists of bytes and buffers, one after the other.
const bytesOf = (...pieces) => new Uint8Array(Buffer.concat(pieces.map((p) => Buffer.from(p))));
const latin1 = (text) => Buffer.from(text, 'latin1');
const utf16le = (text) => Buffer.from(text, 'utf16le');
const utf16be = (text) => Buffer.from(text, 'utf16le').swap16();
const UTF8_NOTICE = '';
const UTF16_NOTICE = 'Read as UTF-16; it will be saved as UTF-8.';
const UTF16_UNMARKED_NOTICE = 'Read as UTF-16 (it has no byte-order mark); it will be saved as UTF-8.';
const CP1252_NOTICE = 'Not valid UTF-8: read as Windows-1252; it will be saved as UTF-8.';
const savedBytes = async (text, file) => Buffer.from(await new Blob(textFileParts(text, file)).arrayBuffer());

test('bytes are read as UTF-8, as UTF-16 after its byte-order mark, and as Windows-1252 when not UTF-8', () => {
  // Bytes 0x80 to 0x9f are left out of the Windows-1252 cases: Node 20's decoder reads them as
  // Latin-1 (nodejs/node#60888), unlike the page's web view.
  const cases = [
    // label, bytes, text, encoding, byte-order mark, notice
    ['nothing', bytesOf(), '', 'utf-8', false, UTF8_NOTICE],
    ['UTF-8', bytesOf('héllo € 😀\r\n'), 'héllo € 😀\r\n', 'utf-8', false, UTF8_NOTICE],
    ['UTF-8 after its mark', bytesOf([0xef, 0xbb, 0xbf], 'a'), 'a', 'utf-8', true, UTF8_NOTICE],
    ['only the first mark', bytesOf([0xef, 0xbb, 0xbf, 0xef, 0xbb, 0xbf]), '\ufeff', 'utf-8', true, UTF8_NOTICE],
    ['only a mark', bytesOf([0xef, 0xbb, 0xbf]), '', 'utf-8', true, UTF8_NOTICE],
    ['a mark later on is text', bytesOf('a\ufeff'), 'a\ufeff', 'utf-8', false, UTF8_NOTICE],
    ['UTF-16 LE', bytesOf([0xff, 0xfe], utf16le('a é😀\n')), 'a é😀\n', 'utf-16le', true, UTF16_NOTICE],
    ['UTF-16 BE', bytesOf([0xfe, 0xff], utf16be('a é😀\n')), 'a é😀\n', 'utf-16be', true, UTF16_NOTICE],
    ['Windows-1252', bytesOf(latin1('caf\xe9 \xa3\xb0')), 'café £°', 'windows-1252', false, CP1252_NOTICE],
    [
      'Windows-1252 after a UTF-8 mark',
      bytesOf([0xef, 0xbb, 0xbf], latin1('\xe9')),
      'é',
      'windows-1252',
      true,
      CP1252_NOTICE,
    ],
    ['a cut-off sequence', bytesOf('a', [0xe2, 0x82]), 'aâ\x82', 'windows-1252', false, CP1252_NOTICE],
    ['an encoded surrogate', bytesOf([0xed, 0xa0, 0x80]), 'í\xa0\x80', 'windows-1252', false, CP1252_NOTICE],
    ['an overlong form', bytesOf([0xc0, 0xaf]), 'À¯', 'windows-1252', false, CP1252_NOTICE],
    ['half a UTF-8 mark', bytesOf([0xef, 0xbb]), 'ï»', 'windows-1252', false, CP1252_NOTICE],
    [
      'UTF-16 LE without a mark',
      bytesOf(utf16le('id,name\r\n1,é😀\r\n')),
      'id,name\r\n1,é😀\r\n',
      'utf-16le',
      false,
      UTF16_UNMARKED_NOTICE,
    ],
    ['UTF-16 BE without a mark', bytesOf(utf16be('Grüße\n')), 'Grüße\n', 'utf-16be', false, UTF16_UNMARKED_NOTICE],
    // Too short to tell, an odd length, or zeros on both sides: not UTF-16.
    ['one letter in UTF-16', bytesOf(utf16le('a')), 'a\0', 'utf-8', false, UTF8_NOTICE],
    ['odd length', bytesOf(utf16le('abc'), 'd'), 'a\0b\0c\0d', 'utf-8', false, UTF8_NOTICE],
    [
      'UTF-16 LE with a lone surrogate',
      bytesOf(utf16le('x'.repeat(100)), [0x00, 0xdc], utf16le('y')),
      'x\0'.repeat(100) + '\0Üy\0',
      'windows-1252',
      false,
      CP1252_NOTICE,
    ],
  ];
  for (const [label, bytes, text, encoding, bom, notice] of cases) {
    assert.deepEqual(plain(decodeFileBytes(bytes)), { encoding, bom, notice, text }, label);
  }
});

test('a text file saved as it was read gives back its bytes, or their text in UTF-8', async () => {
  const cases = [
    ['UTF-8', bytesOf('a\r\nb\n😀'), bytesOf('a\r\nb\n😀')],
    ['UTF-8 with its mark', bytesOf([0xef, 0xbb, 0xbf], 'x\n'), bytesOf([0xef, 0xbb, 0xbf], 'x\n')],
    ['UTF-16 keeps a mark, in UTF-8', bytesOf([0xff, 0xfe], utf16le('é\r\n')), bytesOf([0xef, 0xbb, 0xbf], 'é\r\n')],
    ['Windows-1252', bytesOf(latin1('\xe9\n')), bytesOf('é\n')],
  ];
  for (const [label, bytes, saved] of cases) {
    const file = decodeFileBytes(bytes);
    assert.ok((await savedBytes(file.text, file)).equals(Buffer.from(saved)), label);
  }
  assert.ok((await savedBytes('new\n', null)).equals(Buffer.from('new\n')), 'a new note has no file');
});

test('a text’s line layout is the style of its first line break and whether it ends with one', () => {
  const cases = [
    ['', '\n', false],
    ['one line', '\n', false],
    ['a\nb\n', '\n', true],
    ['a\r\nb', '\r\n', false],
    ['a\r\nb\nc\r\n', '\r\n', true],
    ['a\nb\r\n', '\n', true],
    ['a\rb\r', '\r', true],
    ['\r', '\r', true],
    ['\r\n', '\r\n', true],
    ['a\r\rb', '\r', false],
  ];
  for (const [text, lineEnding, finalNewline] of cases) {
    assert.deepEqual(plain(lineLayoutOfPieces([text])), { lineEnding, finalNewline }, JSON.stringify(text));
    // The same text as pieces, cut anywhere (a CR and its LF apart included), empty ones among them.
    for (let cut = 0; cut <= text.length; cut++) {
      const pieces = [text.slice(0, cut), '', text.slice(cut), ''];
      assert.deepEqual(plain(lineLayoutOfPieces(pieces)), { lineEnding, finalNewline }, JSON.stringify(pieces));
    }
  }
});

test('lines are laid out in the file’s line breaks, and a text of one style comes back as it was', () => {
  const cases = [
    ['a\nb', { lineEnding: '\r\n', finalNewline: true }, 'a\r\nb\r\n'],
    ['a\r\nb\rc', { lineEnding: '\n', finalNewline: false }, 'a\nb\nc'],
    ['a\n', { lineEnding: '\r', finalNewline: true }, 'a\r\r'],
    ['', { lineEnding: '\r\n', finalNewline: true }, '\r\n'],
    ['', { lineEnding: '\n', finalNewline: false }, ''],
  ];
  for (const [text, layout, laidOut] of cases) assert.equal(layOutLines(text, layout), laidOut, JSON.stringify(text));

  // The lines of a file are its text without its final line break, joined by LF.
  const files = ['', '\n', '\n\n', 'a', 'a\nb', 'a\n\nb\n', '\na\n\n', 'a\r\nb\r\n', '\r\n\r\nx', 'a\rb\r'];
  for (const file of files) {
    const lines = file.replace(/\r\n?/g, '\n').replace(/\n$/, '');
    assert.equal(layOutLines(lines, lineLayoutOfPieces([file])), file, JSON.stringify(file));
  }
});

test('a file is binary by a known signature or a zero byte early on, and UTF-16 is text', () => {
  const elf = bytesOf([0x7f, 0x45, 0x4c, 0x46, 2, 1, 1, 0, 0, 0]);
  const cases = [
    ['an ELF program', elf, 'a Linux program or library (ELF)'],
    ['a Windows program', bytesOf('MZ', [0x90, 0, 3, 0]), 'a Windows program (EXE)'],
    ['a PNG image', bytesOf([0x89], 'PNG\r\n', [0x1a, 0x0a]), 'a PNG image'],
    ['a PDF document', bytesOf('%PDF-1.7\n%âãÏÓ\n'), 'a PDF document'],
    ['a ZIP archive', bytesOf('PK', [3, 4, 20, 0]), 'a ZIP archive or office document'],
    ['a zero byte in the first kilobytes', bytesOf('a'.repeat(8000), [0]), 'binary data'],
    ['a zero byte after them', bytesOf('a'.repeat(8192), [0]), null],
    ['text that starts like a signature', bytesOf('MZ is a name\n'), null],
    ['plain text', bytesOf('a,b\r\n1,2\t\f\n'), null],
    ['nothing', bytesOf(), null],
    ['UTF-16 after its mark', bytesOf([0xff, 0xfe], utf16le('ab')), null],
    ['UTF-16 without a mark', bytesOf(utf16le('plain text\n')), null],
  ];
  for (const [label, bytes, kind] of cases) assert.equal(binaryFileKind(bytes), kind, label);
  assert.equal(
    binaryFileMessage('tool.csv', 16800, 'a Linux program or library (ELF)'),
    '“tool.csv” is not a text file: it holds a Linux program or library (ELF) (16.4 KB). It was not opened.',
  );
});

test('a large file decoded in steps gives what one decoding gives, characters cut between steps included', async () => {
  // Pieces of 4 MiB cut these characters of 2, 3 and 4 bytes everywhere.
  const mixed = 'aé€😀'.repeat(Math.ceil((2.5 * DECODE_STEP_BYTES) / 10));
  const cases = [
    ['UTF-8', bytesOf(mixed)],
    ['UTF-8 after its mark', bytesOf([0xef, 0xbb, 0xbf], mixed)],
    // Without bytes 0x80 to 0x9f, which Node 20 decodes as Latin-1 in one go (see above).
    ['not UTF-8 near the end', bytesOf('aéà'.repeat(DECODE_STEP_BYTES / 2), latin1('\xe9'))],
    ['UTF-16 without a mark', bytesOf(utf16le(mixed))],
    ['nothing', bytesOf()],
  ];
  for (const [label, bytes] of cases) {
    const fractions = [];
    const pause = async (fraction) => fractions.push(fraction);
    const stepped = await decodeFileBytesInSteps(bytes, pause, () => false);
    const whole = decodeFileBytes(bytes);
    // Compared apart: a failed comparison of texts of megabytes would print them.
    assert.deepEqual(plain({ ...stepped, text: null }), plain({ ...whole, text: null }), label);
    assert.ok(stepped.text === whole.text, `${label}: the same text`);
    const pieced = await decodeFileBytesInSteps(
      bytes,
      async () => {},
      () => false,
      true,
    );
    assert.ok(pieced.text === undefined && pieced.pieces.join('') === whole.text, `${label}: the same text in pieces`);
    assert.equal(pieced.encoding, whole.encoding, label);
    // A file found not to be UTF-8 is decoded again from its start.
    assert.ok(
      fractions.every((f) => f > 0 && f < 1) && fractions.length >= Math.floor(bytes.length / DECODE_STEP_BYTES),
      label,
    );
  }
  let pauses = 0;
  const cancelled = await decodeFileBytesInSteps(
    bytesOf(mixed),
    async () => pauses++,
    () => pauses > 1,
  );
  assert.equal(cancelled, null, 'cancelled after its second step');
});

test('the UTF-8 check agrees with the strict decoder, on bytes given whole or in two parts', () => {
  const strictlyValid = (bytes) => {
    try {
      new TextDecoder('utf-8', { fatal: true }).decode(bytes);
      return true;
    } catch {
      return false;
    }
  };
  // Checked as a file's bytes arrive: up to a cut, then on from where the check stopped; every
  // cut must give the same answer.
  const checkedValid = (bytes) => {
    const words = utf8Words(bytes);
    const answers = new Set();
    for (let cut = 0; cut <= bytes.length; cut++) {
      const stopped = utf8ValidUpTo(bytes, words, 0, cut);
      answers.add(stopped >= 0 && utf8ValidUpTo(bytes, words, stopped, bytes.length) === bytes.length);
    }
    return answers.size === 1 ? [...answers][0] : 'differs by the cut';
  };
  const ascii = 'plain ASCII text of more than two words';
  const cases = [
    [ascii, true],
    ['é€😀 at the start, mid ' + ascii + ' é, and at the end €', true],
    [[0xc3], false], // cut by the end
    [[0xe2, 0x82], false],
    [[0xf0, 0x9f, 0x98], false],
    [[0xc0, 0xaf], false], // overlong
    [[0xe0, 0x80, 0xaf], false],
    [[0xf0, 0x80, 0x80, 0xaf], false],
    [[0xed, 0xa0, 0x80], false], // a surrogate
    [[0xf4, 0x90, 0x80, 0x80], false], // past U+10FFFF
    [[0xf5, 0x80, 0x80, 0x80], false],
    [[0x80], false], // a continuation byte alone
    [[0xc3, 0x28], false],
    [[0xe2, 0x28, 0xa1], false],
    [[0xf0, 0x9f, 0x98, 0x28], false],
    [[0xff], false],
    [[0xef, 0xbf, 0xbf, 0xf4, 0x8f, 0xbf, 0xbf, 0xed, 0x9f, 0xbf], true], // the highest of each length
  ];
  for (const [content, expected] of cases) {
    // At every alignment in its buffer, after ASCII that the check passes over by the word.
    for (const before of ['', 'a', 'ab', 'abc', 'abcdefgh']) {
      const whole = bytesOf(before, Buffer.from(content), before);
      for (const offset of [0, 1, 2, 3]) {
        const buffer = new Uint8Array(whole.length + offset + 3);
        buffer.set(whole, offset);
        const bytes = buffer.subarray(offset, offset + whole.length);
        const label = `${JSON.stringify(content)} after ${JSON.stringify(before)} at ${offset}`;
        assert.equal(strictlyValid(bytes), expected, label + ': the decoder');
        assert.equal(checkedValid(bytes), expected, label);
      }
    }
  }
});

// Whether a file chosen to be read as text holds text at all. A program or an archive renamed
// .txt or .csv would otherwise open as a screenful of garbage that saving then writes back as
// something else; the user is told what the file is instead, and nothing is opened.

// Leading bytes of common binary formats, and what to call a file that starts with them. A short
// text may well start with "MZ" or "GIF8": a signature counts only with a zero byte or another
// control character near it, except where it says enough alone.

import { formatSize } from './text.js';
import { SNIFFED_BYTES, startsWithBytes, utf16ByteOrderWithoutMark } from './text-file.js';

const BINARY_SIGNATURES = [
  [[0x7f, 0x45, 0x4c, 0x46], 'a Linux program or library (ELF)'],
  [[0x4d, 0x5a], 'a Windows program (EXE)'],
  [[0xcf, 0xfa, 0xed, 0xfe], 'a macOS program (Mach-O)'],
  [[0x50, 0x4b, 0x03, 0x04], 'a ZIP archive or office document'],
  [[0x25, 0x50, 0x44, 0x46, 0x2d], 'a PDF document', true],
  [[0x89, 0x50, 0x4e, 0x47], 'a PNG image'],
  [[0xff, 0xd8, 0xff], 'a JPEG image'],
  [[0x47, 0x49, 0x46, 0x38], 'a GIF image'],
  [[0x1f, 0x8b], 'a gzip archive'],
  [[0x37, 0x7a, 0xbc, 0xaf, 0x27, 0x1c], 'a 7-Zip archive'],
  [[0x53, 0x51, 0x4c, 0x69, 0x74, 0x65, 0x20, 0x66], 'an SQLite database'],
  [[0xd0, 0xcf, 0x11, 0xe0], 'an old Microsoft Office document'],
];

// What a binary file is ('binary data' when no signature says more), or null for text. Text has
// no zero byte, except in UTF-16, which has its own marks (see decodeFileBytes).
export function binaryFileKind(bytes) {
  for (const [signature, kind, enoughAlone] of BINARY_SIGNATURES) {
    if (startsWithBytes(bytes, signature) && (enoughAlone || hasControlBytes(bytes, 64))) return kind;
  }
  if (startsWithBytes(bytes, [0xff, 0xfe]) || startsWithBytes(bytes, [0xfe, 0xff])) return null;
  if (utf16ByteOrderWithoutMark(bytes)) return null;
  const sniffed = bytes.subarray(0, SNIFFED_BYTES);
  return sniffed.indexOf(0) >= 0 ? 'binary data' : null;
}

// Whether the first `length` bytes hold a byte below 0x20 that is not a tab or a line break.
function hasControlBytes(bytes, length) {
  const end = Math.min(bytes.length, length);
  for (let i = 0; i < end; i++) {
    const byte = bytes[i];
    if (byte < 0x20 && byte !== 9 && byte !== 10 && byte !== 13) return true;
  }
  return false;
}

// The words for a file that is not opened because it is not text.
export function binaryFileMessage(name, size, kind) {
  return '“' + name + '” is not a text file: it holds ' + kind + ' (' + formatSize(size) + '). It was not opened.';
}

// Text files as bytes: how they were encoded and laid out when read, so that saving can write
// them back the way they came. Files are saved as UTF-8; a byte-order mark stays if there was
// one.

export const UTF8_BOM = [0xef, 0xbb, 0xbf];

export function startsWithBytes(bytes, prefix) {
  return prefix.every((byte, i) => bytes[i] === byte);
}

// How many leading bytes tell what a file holds: its encoding when it has no byte-order mark,
// and whether it is text at all.
export const SNIFFED_BYTES = 8192;

// The UTF-16 byte order of a file without a byte-order mark, or null. Text in UTF-16 that is
// mostly of Latin letters, digits and punctuation has a zero byte in one half of most of its
// code units and almost never in the other; binary data has zeros on both sides, and UTF-8
// text none at all. The sniffed bytes must also decode as UTF-16 without a stray surrogate.
export function utf16ByteOrderWithoutMark(bytes) {
  const length = Math.min(bytes.length, SNIFFED_BYTES) & ~1;
  if (length < 4 || bytes.length % 2 !== 0) return null;
  let evenZeros = 0;
  let oddZeros = 0;
  for (let i = 0; i < length; i += 2) {
    if (bytes[i] === 0) evenZeros++;
    if (bytes[i + 1] === 0) oddZeros++;
  }
  const units = length / 2;
  let order = null;
  if (oddZeros >= units * 0.3 && evenZeros * 10 <= oddZeros) order = 'utf-16le';
  else if (evenZeros >= units * 0.3 && oddZeros * 10 <= evenZeros) order = 'utf-16be';
  if (!order) return null;
  try {
    // A pair of code units cut at the sniffed length's end is no fault of the file's.
    const end = length < bytes.length ? length - 2 : length;
    new TextDecoder(order, { fatal: true, ignoreBOM: true }).decode(bytes.subarray(0, end));
  } catch {
    return null;
  }
  return order;
}

// How far bytes[from, end) are valid UTF-8: `end`, or where a character starts whose bytes run
// past `end` (to be checked again once more bytes are there), or -1 at the first byte that is
// not UTF-8. The engine's strict decoder does the same check but builds a string of every piece
// as it goes, which cost a large file seconds and twice its size in memory; text that is mostly
// ASCII is passed over here four bytes at a time. `words` is a Uint32Array over the whole buffer
// of `bytes` (see utf8Words).
export function utf8ValidUpTo(bytes, words, from, end) {
  const offset = bytes.byteOffset;
  let pos = from;
  while (pos < end) {
    const lead = bytes[pos];
    if (lead < 0x80) {
      pos++;
      if ((offset + pos) % 4 === 0) {
        let word = (offset + pos) / 4;
        const lastWord = Math.floor((offset + end) / 4);
        while (word < lastWord && (words[word] & 0x80808080) === 0) word++;
        pos = word * 4 - offset;
      }
      continue;
    }
    // The first continuation byte's range excludes overlong forms, surrogates and code points
    // past U+10FFFF (RFC 3629).
    let more;
    let low = 0x80;
    let high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) more = 1;
    else if (lead >= 0xe0 && lead <= 0xef) {
      more = 2;
      if (lead === 0xe0) low = 0xa0;
      else if (lead === 0xed) high = 0x9f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      more = 3;
      if (lead === 0xf0) low = 0x90;
      else if (lead === 0xf4) high = 0x8f;
    } else return -1;
    for (let i = 1; i <= more; i++) {
      if (pos + i >= end) return pos;
      const next = bytes[pos + i];
      if (next < (i === 1 ? low : 0x80) || next > (i === 1 ? high : 0xbf)) return -1;
    }
    pos += more + 1;
  }
  return pos;
}

// The words utf8ValidUpTo reads `bytes` by.
export function utf8Words(bytes) {
  return new Uint32Array(bytes.buffer, 0, Math.floor(bytes.buffer.byteLength / 4));
}

// The text of a file's bytes and how it was encoded. A UTF-8 or UTF-16 byte-order mark names the
// encoding, and so does the pattern of zero bytes of UTF-16 without one; bytes that are not valid
// UTF-8 are read as Windows-1252, the usual encoding of such files, rather than shown with
// replacement characters. `notice` says what the user should know.
export function decodeFileBytes(bytes) {
  const file = {};
  for (const step of decodingSteps(bytes, file, Infinity)) void step;
  return file;
}

// Large files are decoded in pieces of this many bytes: about 25 ms each on a loaded machine of
// two cores, where pieces of 4 MB held the page for up to a quarter of a second.
export const DECODE_STEP_BYTES = 1024 * 1024;

// decodeFileBytes in steps, awaiting `pause(fraction decoded)` between them; null once
// `isCancelled()` says so. `inPieces`: the text is left as the pieces it was decoded in,
// `file.pieces`, in place of `file.text`: joining tens of megabytes into one string holds the
// page for a tenth of a second, and a reader of a large text may not need it whole.
export async function decodeFileBytesInSteps(bytes, pause, isCancelled, inPieces = false) {
  const file = {};
  for (const fraction of decodingSteps(bytes, file, DECODE_STEP_BYTES, inPieces ? 'pieces' : 'text')) {
    await pause(fraction);
    if (isCancelled()) return null;
  }
  return file;
}

// A file's bytes as UTF-8, in steps as decodeFileBytesInSteps: `file.bytes` in place of its
// text. Bytes that are valid UTF-8 are kept as they are (without a byte-order mark), others are
// converted once. Holding a large file as UTF-8 costs half or less of holding it as a string.
export async function fileBytesAsUtf8InSteps(bytes, pause, isCancelled) {
  const file = {};
  for (const fraction of decodingSteps(bytes, file, DECODE_STEP_BYTES, 'utf8')) {
    await pause(fraction);
    if (isCancelled()) return null;
  }
  return file;
}

// Pieces of bytes as one array.
export function joinedBytes(pieces) {
  if (pieces.length === 1) return pieces[0];
  const joined = new Uint8Array(pieces.reduce((length, piece) => length + piece.length, 0));
  let at = 0;
  for (const piece of pieces) {
    joined.set(piece, at);
    at += piece.length;
  }
  return joined;
}

// Decodes `bytes` into `file` (see decodeFileBytes), yielding the fraction done after each piece
// of `stepBytes`. `form` says what the text is left as: 'text', one string in `file.text`;
// 'pieces', the strings of the steps in `file.pieces`; 'utf8', `file.bytes` the text as UTF-8
// (valid UTF-8 is only checked).
function* decodingSteps(bytes, file, stepBytes, form = 'text') {
  const asUtf8 = form === 'utf8';
  let encoding = 'utf-8';
  let bomLength = 0;
  if (startsWithBytes(bytes, UTF8_BOM)) bomLength = 3;
  else if (startsWithBytes(bytes, [0xff, 0xfe])) [encoding, bomLength] = ['utf-16le', 2];
  else if (startsWithBytes(bytes, [0xfe, 0xff])) [encoding, bomLength] = ['utf-16be', 2];
  else encoding = utf16ByteOrderWithoutMark(bytes) || encoding;
  const body = bytes.subarray(bomLength);
  Object.assign(file, { encoding, bom: bomLength > 0, notice: '' });
  if (encoding !== 'utf-8') {
    file.notice = bomLength
      ? 'Read as UTF-16; it will be saved as UTF-8.'
      : 'Read as UTF-16 (it has no byte-order mark); it will be saved as UTF-8.';
  }
  const pieces = [];
  const encoder = new TextEncoder();
  const keep = (text) => {
    if (!asUtf8) pieces.push(text);
    else if (file.encoding !== 'utf-8') pieces.push(encoder.encode(text));
  };
  // A piece may end inside a character: the decoder keeps its start for the next piece, so no
  // piece ends inside a surrogate pair either.
  const decodeAll = function* (decoder) {
    for (let at = 0; at < body.length || at === 0; at += stepBytes) {
      const end = Math.min(body.length, at + stepBytes);
      keep(decoder.decode(body.subarray(at, end), { stream: end < body.length }));
      if (end >= body.length) break;
      yield end / body.length;
    }
  };
  try {
    yield* decodeAll(new TextDecoder(encoding, { fatal: encoding === 'utf-8', ignoreBOM: true }));
  } catch {
    file.encoding = 'windows-1252';
    file.notice = 'Not valid UTF-8: read as Windows-1252; it will be saved as UTF-8.';
    pieces.length = 0;
    yield* decodeAll(new TextDecoder('windows-1252'));
  }
  if (asUtf8) file.bytes = file.encoding === 'utf-8' ? body : joinedBytes(pieces);
  else if (form === 'pieces') file.pieces = pieces;
  else file.text = pieces.length === 1 ? pieces[0] : pieces.join('');
}

// How a text ends its lines: the style of its first line break (LF when it has none), and
// whether its last line ends with one; also of a text as UTF-8 bytes, whose first line break is
// looked for in its first LINE_LAYOUT_BYTES only (a file of one long line is not read through).
const LINE_LAYOUT_BYTES = 1024 * 1024;

export function lineLayoutOfBytes(bytes) {
  let lineEnding = '\n';
  const searched = Math.min(bytes.length, LINE_LAYOUT_BYTES);
  for (let i = 0; i < searched; i++) {
    if (bytes[i] === 10) break;
    if (bytes[i] === 13) {
      lineEnding = bytes[i + 1] === 10 ? '\r\n' : '\r';
      break;
    }
  }
  const last = bytes[bytes.length - 1];
  return { lineEnding, finalNewline: last === 10 || last === 13 };
}

// The same of the text that `pieces` make joined; a CR at the end of a piece may have its LF at
// the start of the next.
export function lineLayoutOfPieces(pieces) {
  let lineEnding = '\n';
  for (let i = 0; i < pieces.length; i++) {
    const piece = pieces[i];
    const lf = piece.indexOf('\n');
    const cr = piece.indexOf('\r');
    if (lf < 0 && cr < 0) continue;
    if (cr >= 0 && (lf < 0 || cr < lf)) {
      let next = piece.charCodeAt(cr + 1);
      for (let j = i + 1; cr + 1 === piece.length && j < pieces.length && Number.isNaN(next); j++) {
        next = pieces[j].charCodeAt(0);
      }
      lineEnding = next === 10 ? '\r\n' : '\r';
    }
    break;
  }
  const lastPiece = pieces.findLast((piece) => piece.length > 0) ?? '';
  const last = lastPiece.charCodeAt(lastPiece.length - 1);
  return { lineEnding, finalNewline: last === 10 || last === 13 };
}

// A document's text (lines joined by LF, see documentText) laid out as its file was: every line
// break in the file's own style, and a final line break if the file had one.
export function layOutLines(text, layout) {
  const lines = text.replace(/\r\n?/g, '\n') + (layout.finalNewline ? '\n' : '');
  return layout.lineEnding === '\n' ? lines : lines.replace(/\n/g, layout.lineEnding);
}

// The bytes a text file is saved as: UTF-8, after a byte-order mark if the file had one.
export function textFileParts(text, file) {
  return file && file.bom ? [new Uint8Array(UTF8_BOM), text] : [text];
}

// Frees the memory of a piece read into a file's buffer at once. The engine collects garbage once
// it has grown about as much as what is kept: pieces left for it took the peak of a 390 MB read
// to twice the file's size, where freed at once they leave it at the file's size.
export function releasePiece(piece) {
  if (typeof piece.buffer.transfer === 'function') piece.buffer.transfer(0);
}

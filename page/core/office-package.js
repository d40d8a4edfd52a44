// Word-processor documents, workbooks and presentations are zip packages of XML parts. What the
// readers share: a first look at the bytes that names what is wrong with a file before any
// library sees it, taking parts out of the package, and reading XML text.

// Thrown with a reason for the user: the file opens as a placeholder that says it.

import { startsWithBytes } from './text-file.js';

export class UnreadableFileError extends Error {}

// Compound files (the older binary formats, and every password-protected package) start so.
const COMPOUND_FILE_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
// A zip package starts with a local file header ("PK\3\4").
const ZIP_SIGNATURE = [0x50, 0x4b, 0x03, 0x04];
// A part larger than this would not fit in a string of the engine, and a package that claims it
// is most likely built to exhaust memory.
const MAX_PART_BYTES = 512 * 1024 * 1024;

// `kind` names the format for the user ("a .docx document").
export function checkPackageBytes(bytes, kind) {
  if (bytes.length === 0) throw new UnreadableFileError('The file is empty.');
  if (startsWithBytes(bytes, COMPOUND_FILE_SIGNATURE)) {
    throw new UnreadableFileError(
      'The file is password-protected or in an older binary format; save it as ' + kind + ' without a password.',
    );
  }
  if (!startsWithBytes(bytes, ZIP_SIGNATURE)) {
    throw new UnreadableFileError('The file is not ' + kind + ': its content is of another kind.');
  }
}

// The parts of a package whose names `wanted` accepts, as text, or as bytes where `keptAsBytes`
// accepts the name. `unzip` is fflate's unzipSync.
export function readPackageParts(bytes, unzip, wanted, kind, keptAsBytes = () => false) {
  checkPackageBytes(bytes, kind);
  let tooLarge = false;
  let entries;
  try {
    entries = unzip(bytes, {
      filter: (entry) => {
        if (!wanted(entry.name)) return false;
        if (entry.originalSize > MAX_PART_BYTES) tooLarge = true;
        return !tooLarge;
      },
    });
  } catch {
    throw new UnreadableFileError('The file is damaged or incomplete: its package cannot be unpacked.');
  }
  if (tooLarge) throw new UnreadableFileError('The file holds a part too large to open.');
  const decoder = new TextDecoder();
  const parts = new Map();
  for (const [name, data] of Object.entries(entries)) parts.set(name, keptAsBytes(name) ? data : decoder.decode(data));
  return parts;
}

// readPackageParts, with the parts inflated by `inflate` (compressed bytes, inflated size →
// promise of bytes; the page inflates in a worker, so that a large part does not hold it). A
// package this reader cannot follow (zip64, another compression method) is unpacked by `unzip`.
export async function readPackagePartsInflated(bytes, unzip, inflate, wanted, kind, keptAsBytes = () => false) {
  checkPackageBytes(bytes, kind);
  const entries = zipEntries(bytes);
  if (!entries) return readPackageParts(bytes, unzip, wanted, kind, keptAsBytes);
  const decoder = new TextDecoder();
  const parts = new Map();
  for (const entry of entries) {
    if (!wanted(entry.name)) continue;
    if (entry.size > MAX_PART_BYTES) throw new UnreadableFileError('The file holds a part too large to open.');
    const data = bytes.subarray(entry.dataStart, entry.dataStart + entry.compressedSize);
    let inflated;
    try {
      inflated = entry.method === 0 ? data : await inflate(data, entry.size);
    } catch {
      throw new UnreadableFileError('The file is damaged or incomplete: its package cannot be unpacked.');
    }
    parts.set(entry.name, keptAsBytes(entry.name) ? inflated : decoder.decode(inflated));
  }
  return parts;
}

export const ZIP_END_SIGNATURE = 0x06054b50;
export const ZIP_ENTRY_SIGNATURE = 0x02014b50;
export const ZIP_LOCAL_SIGNATURE = 0x04034b50;
const ZIP_END_BYTES = 22;
const ZIP_MAX_COMMENT_BYTES = 65535;
// Sizes and offsets of this value are in a zip64 record.
const ZIP64_MARK = 0xffffffff;

// The entries of a zip package from its central directory: [{ name, method, compressedSize, size,
// dataStart, crc }], or null for a package that needs what this reader lacks.
export function zipEntries(bytes) {
  const damaged = () => new UnreadableFileError('The file is damaged or incomplete: its package cannot be unpacked.');
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const u16 = (at) => view.getUint16(at, true);
  const u32 = (at) => view.getUint32(at, true);
  let end = -1;
  const lowest = Math.max(0, bytes.length - ZIP_END_BYTES - ZIP_MAX_COMMENT_BYTES);
  for (let at = bytes.length - ZIP_END_BYTES; at >= lowest; at--) {
    if (u32(at) === ZIP_END_SIGNATURE) {
      end = at;
      break;
    }
  }
  if (end < 0) throw damaged();
  const count = u16(end + 10);
  let at = u32(end + 16);
  if (count === 0xffff || at === ZIP64_MARK) return null;
  const decoder = new TextDecoder();
  const entries = [];
  for (let i = 0; i < count; i++) {
    if (at + 46 > bytes.length || u32(at) !== ZIP_ENTRY_SIGNATURE) throw damaged();
    const method = u16(at + 10);
    const compressedSize = u32(at + 20);
    const size = u32(at + 24);
    const nameLength = u16(at + 28);
    const local = u32(at + 42);
    // Encrypted entries (flag bit 0) and other methods than stored and deflated are left to unzip.
    if ((u16(at + 8) & 1) !== 0 || (method !== 0 && method !== 8)) return null;
    if ([compressedSize, size, local].includes(ZIP64_MARK)) return null;
    if (at + 46 + nameLength > bytes.length) throw damaged();
    const name = decoder.decode(bytes.subarray(at + 46, at + 46 + nameLength));
    if (local + 30 > bytes.length || u32(local) !== ZIP_LOCAL_SIGNATURE) throw damaged();
    const dataStart = local + 30 + u16(local + 26) + u16(local + 28);
    if (dataStart + compressedSize > bytes.length) throw damaged();
    entries.push({ name, method, compressedSize, size, dataStart, crc: u32(at + 16) });
    at += 46 + nameLength + u16(at + 30) + u16(at + 32);
  }
  return entries;
}

const XML_ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

export function unescapeXml(text) {
  if (!text.includes('&')) return text;
  return text.replace(/&(?:#x([0-9a-fA-F]+)|#(\d+)|(amp|lt|gt|quot|apos));/g, (whole, hex, decimal, name) => {
    if (name) return XML_ENTITIES[name];
    const code = hex ? parseInt(hex, 16) : parseInt(decimal, 10);
    return code <= 0x10ffff ? String.fromCodePoint(code) : whole;
  });
}

// An attribute's value from the text inside a start tag, or null.
export function xmlAttribute(attributes, name) {
  for (let at = attributes.indexOf(name + '='); at > 0; at = attributes.indexOf(name + '=', at + 1)) {
    const quote = attributes[at + name.length + 1];
    if (!/\s/.test(attributes[at - 1]) || (quote !== '"' && quote !== "'")) continue;
    const start = at + name.length + 2;
    const end = attributes.indexOf(quote, start);
    return end < 0 ? null : unescapeXml(attributes.slice(start, end));
  }
  return null;
}

// A package-relative path of a relationship target, from the folder of the part that holds it.
function resolvePartPath(folder, target) {
  if (target.startsWith('/')) return target.slice(1);
  const parts = (folder ? folder.split('/') : []).concat(target.split('/'));
  const resolved = [];
  for (const part of parts) {
    if (part === '..') resolved.pop();
    else if (part !== '.' && part !== '') resolved.push(part);
  }
  return resolved.join('/');
}

// Relationship id → target path, of a .rels part.
export function readRelationships(relsXml, folder) {
  const targets = new Map();
  for (const match of (relsXml || '').matchAll(/<(?:\w+:)?Relationship\b([^>]*)>/g)) {
    const id = xmlAttribute(match[1], 'Id');
    const target = xmlAttribute(match[1], 'Target');
    if (id && target && xmlAttribute(match[1], 'TargetMode') !== 'External') {
      targets.set(id, resolvePartPath(folder, target));
    }
  }
  return targets;
}

// Word-processor documents, workbooks and presentations are zip packages of XML parts. What the
// readers share: a first look at the bytes that names what is wrong with a file before any
// library sees it, taking parts out of the package, and reading XML text.

// Thrown with a reason for the user: the file opens as a placeholder that says it.
class UnreadableFileError extends Error {}

// Compound files (the older binary formats, and every password-protected package) start so.
const COMPOUND_FILE_SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
// A zip package starts with a local file header ("PK\3\4").
const ZIP_SIGNATURE = [0x50, 0x4b, 0x03, 0x04];
// A part larger than this would not fit in a string of the engine, and a package that claims it
// is most likely built to exhaust memory.
const MAX_PART_BYTES = 512 * 1024 * 1024;

// `kind` names the format for the user ("a .docx document").
function checkPackageBytes(bytes, kind) {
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

// The parts of a package whose names `wanted` accepts, as text. `unzip` is fflate's unzipSync.
function readPackageParts(bytes, unzip, wanted, kind) {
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
  for (const [name, data] of Object.entries(entries)) parts.set(name, decoder.decode(data));
  return parts;
}

const XML_ENTITIES = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

function unescapeXml(text) {
  if (!text.includes('&')) return text;
  return text.replace(/&(?:#x([0-9a-fA-F]+)|#(\d+)|(amp|lt|gt|quot|apos));/g, (whole, hex, decimal, name) => {
    if (name) return XML_ENTITIES[name];
    const code = hex ? parseInt(hex, 16) : parseInt(decimal, 10);
    return code <= 0x10ffff ? String.fromCodePoint(code) : whole;
  });
}

// An attribute's value from the text inside a start tag, or null.
function xmlAttribute(attributes, name) {
  const at = attributes.indexOf(' ' + name + '="');
  const found = at >= 0 ? at : attributes.indexOf('\t' + name + '="');
  if (found < 0) return null;
  const start = found + name.length + 3;
  const end = attributes.indexOf('"', start);
  return end < 0 ? null : unescapeXml(attributes.slice(start, end));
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
function readRelationships(relsXml, folder) {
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

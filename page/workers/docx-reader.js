// Converts a .docx to HTML away from the page's main thread: the converter takes seconds on a long
// document with images, and the page must stay responsive meanwhile. Started by office-files.js
// from a blob: address that imports mammoth and then this file, bundled with the page's package
// reader (office-package.js) and the inflater (inflate.js).
//
// Message in: { bytes (ArrayBuffer), standIn (the image address prefix) }.
// Message out: { html, images, dropped } or { error }. Each image of the markup has the address
// standIn + its index + 'x'; `images` holds the real data: addresses, in that order, each once
// however often the document shows it.

import { ZIP_END_SIGNATURE, ZIP_ENTRY_SIGNATURE, ZIP_LOCAL_SIGNATURE, zipEntries } from '../core/office-package.js';
import { inflateZipEntry } from './inflate.js';

const DOCUMENT_IMAGE_TYPE = /^image\/[a-z0-9.+-]+$/i;
// What a media part of the package holds in the copy given to the converter: the converter's own
// unpacking of images is script, and took seconds for a document with many; they are unpacked
// here by the engine instead, and only those the document shows.
const MEDIA_MARK = 'NolviMedia';
const MEDIA_PART = /(^|\/)media\//;
// The other parts are given to the converter inflated, by the engine: its own inflater is script,
// which in a fresh worker is slow. Parts are inflated up to this many bytes in all (the
// converter reads only some parts, and a package can hold many large ones it never reads);
// the others, and those the engine cannot inflate, are given as they are, for the converter to
// read or refuse as before.
const INFLATED_PARTS_MAX_BYTES = 64 * 1024 * 1024;

self.onmessage = async (event) => {
  const { bytes, standIn } = event.data;
  const images = [];
  // The index in `images` of each image already unpacked, by its media part and type: a logo on
  // every page is one part, unpacked and encoded once.
  const unpacked = new Map();
  let converted;
  try {
    const { zip, media } = await packageForConverter(new Uint8Array(bytes));
    const convertImage = mammoth.images.imgElement(async (image) => {
      const type = String(image.contentType || '');
      if (!DOCUMENT_IMAGE_TYPE.test(type)) return { src: '' };
      // A mark, or the image itself where the package was given as it is.
      const read = new Uint8Array(await image.readAsArrayBuffer());
      const mark = markedIndex(read);
      const key = mark >= 0 && media[mark] ? mark + ' ' + type : null;
      let index = key === null ? undefined : unpacked.get(key);
      if (index === undefined) {
        const data = key === null ? read : await unpackMedia(media[mark]);
        images.push(new FileReaderSync().readAsDataURL(new Blob([data], { type })));
        index = images.length - 1;
        if (key !== null) unpacked.set(key, index);
      }
      return { src: standIn + index + 'x' };
    });
    converted = await mammoth.convertToHtml({ arrayBuffer: zip.buffer }, { convertImage });
  } catch (error) {
    self.postMessage({ error: String((error && error.message) || error) });
    return;
  }
  // The converter reports what it dropped (styles it has no mapping for, shapes, fields) as warnings.
  const dropped = converted.messages.some((message) => message.type === 'warning');
  self.postMessage({ html: converted.value, images, dropped });
};

// The index a media part's mark holds, or -1.
function markedIndex(bytes) {
  if (bytes.length > MEDIA_MARK.length + 10) return -1;
  const text = new TextDecoder().decode(bytes);
  return text.startsWith(MEDIA_MARK) ? Number(text.slice(MEDIA_MARK.length)) : -1;
}

function unpackMedia(entry) {
  return entry.method === 0 ? entry.data : inflateZipEntry(entry.data, entry.size);
}

// A copy of the package whose media parts each hold a mark with their index in `media` (their
// entries, with their compressed bytes), and whose other parts are stored inflated. A package
// this cannot follow is given as it is.
async function packageForConverter(bytes) {
  const entries = zipEntries(bytes);
  if (!entries || typeof DecompressionStream !== 'function') return { zip: bytes, media: [] };
  const encoder = new TextEncoder();
  const media = [];
  const pieces = [];
  const budget = { bytes: INFLATED_PARTS_MAX_BYTES };
  for (const entry of entries) {
    const name = encoder.encode(entry.name);
    const data = bytes.subarray(entry.dataStart, entry.dataStart + entry.compressedSize);
    if (MEDIA_PART.test(entry.name)) {
      media.push({ method: entry.method, data, size: entry.size });
      const mark = encoder.encode(MEDIA_MARK + (media.length - 1));
      pieces.push({ entry: { method: 0, crc: 0, size: mark.length }, name, data: mark });
    } else {
      pieces.push(await storedPart(entry, name, data, budget));
    }
  }
  return { zip: writeZip(pieces), media };
}

// A part's piece of the package, inflated where it can be within `budget`. Its checksum, of the
// inflated bytes, stays as the package gave it.
async function storedPart(entry, name, data, budget) {
  if (entry.method === 0 || entry.size > budget.bytes) return { entry, name, data };
  budget.bytes -= entry.size;
  try {
    const inflated = await inflateZipEntry(data, entry.size);
    if (inflated.length !== entry.size) return { entry, name, data };
    return { entry: { method: 0, crc: entry.crc, size: inflated.length }, name, data: inflated };
  } catch {
    return { entry, name, data };
  }
}

// A zip package of the given entries' data as it is (compressed or stored), names in UTF-8.
function writeZip(pieces) {
  const localBytes = pieces.reduce((sum, piece) => sum + 30 + piece.name.length + piece.data.length, 0);
  const directoryBytes = pieces.reduce((sum, piece) => sum + 46 + piece.name.length, 0);
  const zip = new Uint8Array(localBytes + directoryBytes + 22);
  const view = new DataView(zip.buffer);
  let at = 0;
  const offsets = [];
  for (const { entry, name, data } of pieces) {
    offsets.push(at);
    view.setUint32(at, ZIP_LOCAL_SIGNATURE, true);
    view.setUint16(at + 4, 20, true);
    view.setUint16(at + 6, 0x800, true);
    view.setUint16(at + 8, entry.method, true);
    view.setUint32(at + 14, entry.crc, true);
    view.setUint32(at + 18, data.length, true);
    view.setUint32(at + 22, entry.size, true);
    view.setUint16(at + 26, name.length, true);
    zip.set(name, at + 30);
    zip.set(data, at + 30 + name.length);
    at += 30 + name.length + data.length;
  }
  const directory = at;
  for (const [index, { entry, name, data }] of pieces.entries()) {
    view.setUint32(at, ZIP_ENTRY_SIGNATURE, true);
    view.setUint16(at + 4, 20, true);
    view.setUint16(at + 6, 20, true);
    view.setUint16(at + 8, 0x800, true);
    view.setUint16(at + 10, entry.method, true);
    view.setUint32(at + 16, entry.crc, true);
    view.setUint32(at + 20, data.length, true);
    view.setUint32(at + 24, entry.size, true);
    view.setUint16(at + 28, name.length, true);
    view.setUint32(at + 42, offsets[index], true);
    zip.set(name, at + 46);
    at += 46 + name.length;
  }
  view.setUint32(at, ZIP_END_SIGNATURE, true);
  view.setUint16(at + 8, pieces.length, true);
  view.setUint16(at + 10, pieces.length, true);
  view.setUint32(at + 12, at - directory, true);
  view.setUint32(at + 16, directory, true);
  return zip;
}

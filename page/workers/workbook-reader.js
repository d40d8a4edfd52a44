// Reads a workbook away from the page's main thread: inflating a large sheet and walking its cells
// takes seconds, which on the page came as steps that held it a little each and all waited on
// its turns. Started by office-files.js from a blob: address that imports fflate and then this
// file, bundled with the page's files it uses; numfmt is a module, imported here by its address.
//
// Messages in: { formatsAddress } first, as soon as the worker starts (numfmt loads meanwhile),
// then { bytes (ArrayBuffer) }.
// Messages out: { progress } (0 to 1) now and then; at the end { sheets } or { reason } (why the
// file cannot be read, for the user) or { error }. Each sheet is { name, text } for a small one,
// or { name, scan } for one the grid keeps as bytes: the finished record scan of its CSV in UTF-8
// (see compactGridFromScan), whose arrays are handed over without a copy.

import { COMPACT_GRID_MIN_CHARS, continueRecordScan, startRecordScan } from '../core/compact-grid.js';
import { UnreadableFileError } from '../core/office-package.js';
import { readWorkbook } from '../core/workbook-reader.js';
import { inflateZipEntry } from './inflate.js';

let formatsLoading = null;

self.onmessage = async (event) => {
  const { bytes, formatsAddress } = event.data;
  if (formatsAddress !== undefined) {
    formatsLoading = import(formatsAddress);
    formatsLoading.catch(() => {});
    return;
  }
  try {
    const formats = await formatsLoading;
    const read = await readWorkbook(new Uint8Array(bytes), {
      unzip: fflate.unzipSync,
      inflate: inflateZipEntry,
      formats,
      pause: async (fraction) => self.postMessage({ progress: fraction }),
    });
    const moved = [];
    const sheets = read.map(({ name, csv }) => {
      if (csv.length < COMPACT_GRID_MIN_CHARS) return { name, text: csv };
      const scan = startRecordScan(new TextEncoder().encode(csv), ',');
      continueRecordScan(scan, Infinity);
      const found = {
        ...scan,
        starts: scan.starts.slice(0, scan.count),
        fieldCounts: scan.fieldCounts.slice(0, scan.count),
      };
      moved.push(found.bytes.buffer, found.starts.buffer, found.fieldCounts.buffer);
      return { name, scan: found };
    });
    self.postMessage({ sheets }, moved);
  } catch (error) {
    if (error instanceof UnreadableFileError) self.postMessage({ reason: error.message });
    else self.postMessage({ error: String((error && error.message) || error) });
  }
};

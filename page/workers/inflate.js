// Inflates deflated bytes away from the page's main thread: a workbook's sheet of forty megabytes
// held the page for a second or more. Started by office-files.js from a blob: address that imports
// fflate and then this file.
//
// Message in: { id, data (ArrayBuffer of deflated bytes), size (the inflated size the package
// states) }. Message out: { id, data (ArrayBuffer) } or { id, error }.

self.onmessage = (event) => {
  const { id, data, size } = event.data;
  try {
    const inflated = fflate.inflateSync(new Uint8Array(data), { out: new Uint8Array(size) });
    const buffer = inflated.byteLength === inflated.buffer.byteLength ? inflated.buffer : inflated.slice().buffer;
    self.postMessage({ id, data: buffer }, [buffer]);
  } catch (error) {
    self.postMessage({ id, error: String((error && error.message) || error) });
  }
};

// Inflates a zip entry's deflated bytes with the engine's own inflater, which is many times faster
// than one in script (a sheet of forty megabytes took fflate a second and more). Imported by the
// office workers (see office-files.js).

// The inflated bytes of `data`, which the package says inflate to `size` bytes. Bytes beyond that
// size are refused rather than taken: a package can state a small size for a part that inflates
// to gigabytes.
export async function inflateZipEntry(data, size) {
  const out = new Uint8Array(size);
  const stream = new Blob([data]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  const reader = stream.getReader();
  let length = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    if (length + value.length > size) {
      reader.cancel().catch(() => {});
      throw new Error('the part inflates to more than its stated size');
    }
    out.set(value, length);
    length += value.length;
  }
  return length === size ? out : out.subarray(0, length);
}

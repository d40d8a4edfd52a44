export function escapeHtml(s) {
  return s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
}

// Undoes escapeHtml, and only that.
export function unescapeHtml(s) {
  return s.replace(/&(amp|lt|gt);/g, (reference, name) => ESCAPED_CHARACTERS[name]);
}
const ESCAPED_CHARACTERS = { amp: '&', lt: '<', gt: '>' };

export function fileExtension(name) {
  const dot = name.lastIndexOf('.');
  return (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
}

// The characters String.prototype.trim removes, which is also the set a CSV reader
// drops around unquoted fields: deciding by code avoids a trim call per field.
export function isTrimmedChar(code) {
  return (
    code === 32 ||
    (code >= 9 && code <= 13) ||
    code === 0xa0 ||
    code === 0xfeff ||
    code === 0x1680 ||
    (code >= 0x2000 && code <= 0x200a) ||
    code === 0x2028 ||
    code === 0x2029 ||
    code === 0x202f ||
    code === 0x205f ||
    code === 0x3000
  );
}

export function nameStem(name) {
  const dot = name.lastIndexOf('.');
  return dot >= 0 && dot < name.length - 1 ? name.slice(0, dot) : name;
}

// Rounds half up on whole tenths, so 1280 bytes (exactly 1.25 KB) shows 1.3 KB;
// floating-point division would land just below the tie for some counts.
export function formatSize(bytes) {
  if (bytes < 1024) return bytes + ' B';
  const unit = bytes < 1048576 ? 1024 : 1048576;
  const tenths = Math.floor((20 * bytes + unit) / (2 * unit));
  return Math.floor(tenths / 10) + '.' + (tenths % 10) + (unit === 1024 ? ' KB' : ' MB');
}

// Readers of word-processor documents, workbooks and presentations. Each takes the file's bytes
// and resolves to the tabs to open ([{ name, type, content, entryType, notice, readOnly }]), to
// null when the open was cancelled, or rejects with an UnreadableFileError whose message is
// the reason the placeholder shows.

const DOCX_KIND = 'a .docx document';
const DOCX_NOT_KEPT_NOTICE = 'Some formatting of this document was not kept.';

async function readWordDocumentFile(file, bytes) {
  checkPackageBytes(bytes, DOCX_KIND);
  const mammoth = await loadLibrary('mammoth');
  const images = new DocumentImages();
  let result;
  try {
    result = await mammoth.convertToHtml(
      { arrayBuffer: bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) },
      { convertImage: mammoth.images.imgElement((image) => images.add(image)) },
    );
  } catch {
    throw new UnreadableFileError('The file is damaged or incomplete: it cannot be read as ' + DOCX_KIND + '.');
  }
  const html = await images.putBack(sanitizeMarkup(result.value));
  // The converter reports what it dropped (styles it has no mapping for, shapes, fields) as warnings.
  const dropped = result.messages.some((message) => message.type === 'warning');
  return [
    {
      name: file.name,
      type: 'doc',
      content: html || EMPTY_EDITOR_MARKUP,
      entryType: 'docx',
      notice: dropped ? DOCX_NOT_KEPT_NOTICE : '',
    },
  ];
}

// A document's images as data: addresses, made by the engine (the converter's own base64 is
// script, and slow for large images). The markup goes through the sanitizer with a short stand-in
// for each image, which it keeps like any data: address of an image, and gets the images back
// after: the sanitizer has nothing to gain from reading megabytes of base64, and took seconds to.
// A stand-in holds a nonce, so that no text of the document can pass for one.
const DOCUMENT_IMAGE_TYPE = /^image\/[a-z0-9.+-]+$/i;

class DocumentImages {
  constructor() {
    this.nonce = Math.random().toString(36).slice(2);
    this.addresses = [];
  }

  // The img element's attributes for one image of the document.
  async add(image) {
    const type = String(image.contentType || '');
    if (!DOCUMENT_IMAGE_TYPE.test(type)) return { src: '' };
    const bytes = await image.readAsArrayBuffer();
    this.addresses.push(
      new Promise((resolve, reject) => {
        const reader = new FileReader();
        reader.onload = () => resolve(reader.result);
        reader.onerror = () => reject(reader.error);
        reader.readAsDataURL(new Blob([bytes], { type }));
      }),
    );
    return { src: 'data:image/png;base64,' + this.standIn(this.addresses.length - 1) };
  }

  standIn(index) {
    return 'NolviImage' + this.nonce + 'n' + index + 'x';
  }

  async putBack(html) {
    if (this.addresses.length === 0) return html;
    const addresses = await Promise.all(this.addresses);
    const pattern = new RegExp('data:image/png;base64,NolviImage' + this.nonce + 'n(\\d+)x', 'g');
    return html.replace(pattern, (standIn, index) => addresses[Number(index)] ?? '');
  }
}

async function readPresentationFile(file, bytes) {
  const fflate = await loadLibrary('fflate');
  const { html } = readPresentation(bytes, fflate.unzipSync);
  return [{ name: file.name, type: 'doc', content: sanitizeMarkup(html), entryType: 'pptx', readOnly: true }];
}

// One grid tab per worksheet, named "book — Sheet". `pause(fraction)` and `isCancelled()` are
// those of the open (see opening.js).
async function readWorkbookFile(file, bytes, pause, isCancelled) {
  checkPackageBytes(bytes, WORKBOOK_KIND);
  const [fflate, formats] = await Promise.all([loadLibrary('fflate'), loadLibrary('numfmt')]);
  const sheets = await readWorkbook(bytes, {
    unzip: fflate.unzipSync,
    formats,
    pause: (fraction) => pause(fraction / 2),
    isCancelled,
  });
  if (!sheets) return null;
  const tabs = [];
  for (const [index, sheet] of sheets.entries()) {
    const share = (fraction) => pause(0.5 + (index + fraction) / sheets.length / 2);
    const content =
      sheet.csv.length >= COMPACT_GRID_MIN_CHARS
        ? await delimitedTextToCompactGrid(sheet.csv, ',', share, isCancelled)
        : delimitedTextToGrid(sheet.csv, ',');
    if (!content) return null;
    tabs.push({ name: nameStem(file.name) + ' — ' + sheet.name, type: 'sheet', content, entryType: 'xlsx' });
  }
  return tabs;
}

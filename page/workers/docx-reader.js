// Converts a .docx to HTML away from the page's main thread: the converter takes seconds on a long
// document with images, and the page must stay responsive meanwhile. Started by office-files.js
// from a blob: address that imports mammoth and then this file.
//
// Message in: { bytes (ArrayBuffer), standIn (the image address prefix) }.
// Message out: { html, images, dropped } or { error }. Each image of the markup has the address
// standIn + its index + 'x'; `images` holds the real data: addresses, in that order.

const DOCUMENT_IMAGE_TYPE = /^image\/[a-z0-9.+-]+$/i;

self.onmessage = async (event) => {
  const { bytes, standIn } = event.data;
  const images = [];
  const convertImage = mammoth.images.imgElement(async (image) => {
    const type = String(image.contentType || '');
    if (!DOCUMENT_IMAGE_TYPE.test(type)) return { src: '' };
    const data = await image.readAsArrayBuffer();
    images.push(new FileReaderSync().readAsDataURL(new Blob([data], { type })));
    return { src: standIn + (images.length - 1) + 'x' };
  });
  let result;
  try {
    result = await mammoth.convertToHtml({ arrayBuffer: bytes }, { convertImage });
  } catch (error) {
    self.postMessage({ error: String((error && error.message) || error) });
    return;
  }
  // The converter reports what it dropped (styles it has no mapping for, shapes, fields) as warnings.
  const dropped = result.messages.some((message) => message.type === 'warning');
  self.postMessage({ html: result.value, images, dropped });
};

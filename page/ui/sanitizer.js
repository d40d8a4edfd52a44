// The content security policy stops foreign script, but not refreshes, forms, page-wide style
// sheets or markup that would act on the page: documents are shown through the sanitizer. Only
// the live editor and exported pages see the cleaned markup; tab.content keeps what the user has
// until the editor stores its own markup after an edit.

import { isPlainPreformatted } from '../core/document-markup.js';
import { PAGE_ELEMENT_IDS, pageElements } from './state.js';
import { preparedMarkup } from './prepared-store.js';
import { childrenMarkup } from './markup-nodes.js';

export const SANITIZER_SETTINGS = {
  FORBID_TAGS: ['form', 'style'],
  // Top-layer attributes would let a document put an element over the page's own controls,
  // out of the editor's clip; data-action and data-argument name the page's operations.
  FORBID_ATTR: [
    'popover',
    'popovertarget',
    'popovertargetaction',
    'command',
    'commandfor',
    'interestfor',
    'data-action',
    'data-argument',
  ],
};
const SANITIZED_NODE_SETTINGS = { ...SANITIZER_SETTINGS, RETURN_DOM: true };

// The sanitizer's markup of `html`, written as the editor's is (see childrenMarkup): the
// sanitizer's own writing would drop a text's leading line break after <pre>.
export function sanitizedMarkup(html) {
  const body = DOMPurify.sanitize(html, SANITIZED_NODE_SETTINGS);
  return body ? childrenMarkup(body) : '';
}

// Attributes that hold an address to go to when the element is clicked.
const ADDRESS_ATTRIBUTES = new Set(['href', 'xlink:href']);

DOMPurify.addHook('uponSanitizeAttribute', (node, data) => {
  if (data.attrName === 'id' && PAGE_ELEMENT_IDS.has(data.attrValue)) data.keepAttr = false;
  // A link is an <a>; any other element with an address (a formula, an SVG shape, an image
  // map's area) would be a link the user cannot recognise.
  if (ADDRESS_ATTRIBUTES.has(data.attrName) && node.localName !== 'a') data.keepAttr = false;
});

// The last markup a reader vouched for: the sanitizer's own output, with nothing put in since but
// what the reader made safe itself (a document's images as data: addresses of images). Shown as
// it is: sanitizing it again would give the same markup, and took a second for a document with
// megabytes of images.
export let vouchedMarkup = null;

export function vouchForMarkup(html) {
  vouchedMarkup = html;
  return html;
}

export function sanitizeMarkup(html) {
  if (isPlainPreformatted(html) || html === vouchedMarkup) return html;
  return preparedMarkup(html) ?? sanitizedMarkup(html);
}

// A click on anything with an address inside a document never follows it: the workspace is one
// page, and leaving it would drop every open tab. Links in documents are text to edit.
function guardDocumentLinks(event) {
  const target = event.target instanceof Element ? event.target : null;
  if (target && pageElements.editorArea.contains(target) && target.closest('[*|href]')) {
    event.preventDefault();
  }
}
document.addEventListener('click', guardDocumentLinks, true);
document.addEventListener('auxclick', guardDocumentLinks, true);

// TEMPORARY, for the test bridge of app.js: lets a test replace sanitizeMarkup.
export function replaceSanitizeMarkupForTests(value) {
  // eslint-disable-next-line no-func-assign
  sanitizeMarkup = value;
}

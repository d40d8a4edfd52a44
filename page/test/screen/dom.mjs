// The page's markup in a DOM of happy-dom, its window's names put on Node's global, so that the
// page's screen modules can be imported as they are: their top-level code looks up the page's
// elements (state.js's pageElements) and must find them. Import this before any page/ui module.
// There is no layout, no painting and no editing engine here: what needs them stays end to end.
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { Window } from 'happy-dom';
import createDOMPurify from 'dompurify';

const PAGE_DIR = path.dirname(path.dirname(path.dirname(fileURLToPath(import.meta.url))));

export const window = new Window({ url: 'http://localhost/', width: 1200, height: 800 });
const html = fs.readFileSync(path.join(PAGE_DIR, 'index.html'), 'utf8');
window.document.write(html);

// Node's own Event, EventTarget, URL, timers … stay; the DOM's names come from the window.
for (const name of Object.getOwnPropertyNames(window)) {
  if (name in globalThis && !/^(HTML|SVG|Node|Element|Document|Text|Range|Selection|.*Event|EventTarget)/.test(name))
    continue;
  if (!/^[A-Z]/.test(name)) continue;
  Object.defineProperty(globalThis, name, { value: window[name], configurable: true, writable: true });
}
// The window's own functions and values, as the page calls them without `window.`; its timers
// too, so that closing the window stops what the page left waiting.
const WINDOW_OWN = [
  'setTimeout',
  'clearTimeout',
  'setInterval',
  'clearInterval',
  'requestAnimationFrame',
  'cancelAnimationFrame',
];
for (const name of new Set([
  ...WINDOW_OWN,
  ...Object.getOwnPropertyNames(window),
  ...Object.getOwnPropertyNames(Object.getPrototypeOf(window)),
])) {
  if (/^[A-Z_]/.test(name) || (name in globalThis && !WINDOW_OWN.includes(name)) || name === 'constructor') continue;
  const value = window[name];
  Object.defineProperty(globalThis, name, {
    value: typeof value === 'function' ? value.bind(window) : value,
    configurable: true,
    writable: true,
  });
}
globalThis.window = window;
Object.defineProperty(globalThis, 'navigator', { value: window.navigator, configurable: true });

// The one library the page holds inline, as the page finds it: a global made for this window.
globalThis.DOMPurify = createDOMPurify(window);

// Node keeps running while a MessagePort listens; the page's (the find bar's task queue) listen
// for as long as the page lives, which here must not outlive the tests.
const NodeMessageChannel = globalThis.MessageChannel;
const portMessageHandler = Object.getOwnPropertyDescriptor(
  Object.getPrototypeOf(new NodeMessageChannel().port1),
  'onmessage',
);
globalThis.MessageChannel = class extends NodeMessageChannel {
  constructor() {
    super();
    for (const port of [this.port1, this.port2]) {
      Object.defineProperty(port, 'onmessage', {
        get: () => portMessageHandler.get.call(port),
        set: (handler) => {
          portMessageHandler.set.call(port, handler);
          port.unref();
        },
      });
    }
  }
};

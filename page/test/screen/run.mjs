// The middle tier: the page's screen modules in Node over a DOM of happy-dom (dom.mjs), every
// file in this one process, as the pure tier runs. A process of its own, so that the pure tier
// keeps finding no browser names.
//
//   node page/test/screen/run.mjs
import { importTestFiles } from '../test-files.mjs';

await importTestFiles(import.meta.url);

// Runs every page test file in this one process.
//
//   node page/test/run.mjs
import { importTestFiles } from './test-files.mjs';

await importTestFiles(import.meta.url);

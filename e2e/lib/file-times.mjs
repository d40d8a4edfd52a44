// A second reporter for the end-to-end run (beside the usual one): once every file has run, the
// time each file's tests took, slowest first, so that a run shows where its minutes go. A file's
// hooks (starting the app before its first test) are not in its tests' times.
import path from 'node:path';

const SHOWN = 10;

export default async function* fileTimes(source) {
  const seconds = new Map();
  for await (const event of source) {
    if ((event.type === 'test:pass' || event.type === 'test:fail') && event.data.nesting === 0 && event.data.file) {
      const file = path.basename(event.data.file);
      seconds.set(file, (seconds.get(file) || 0) + (event.data.details?.duration_ms || 0) / 1000);
    }
  }
  if (!seconds.size) return;
  const slowest = [...seconds].sort((a, b) => b[1] - a[1]).slice(0, SHOWN);
  const total = [...seconds.values()].reduce((sum, s) => sum + s, 0);
  yield `# e2e: ${seconds.size} files, ${total.toFixed(1)} s in tests; the slowest:\n`;
  for (const [file, s] of slowest) yield `#   ${s.toFixed(1).padStart(6)} s  ${file}\n`;
}

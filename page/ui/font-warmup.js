// The engine looks a font up the first time it lays text out in it (each family, size, weight and
// style): a look-up takes several milliseconds, and the first frame of a large document, which
// needs a dozen of them at once, spent half of its tenth of a second on them. Once the page has
// been idle a moment after start-up, a hidden sample of each text style of the editor and of the
// grid is laid out, one style a frame, so that a document's first frame finds them looked up.

const FONT_WARM_UP_DELAY_MS = 1500;
// One look-up each, as far as can be told: a sample of a few took a frame past 60 ms. The grid's
// come first: a grid is shown soonest after its file is chosen.
const FONT_WARM_UP_SAMPLES = [
  ['spreadsheet', '<table><tr><td>Aa</td></tr></table>'],
  ['spreadsheet', '<table><tr><th>A</th></tr></table>'],
  ['editor-content text-note', '<pre style="white-space:pre-wrap">Aa</pre>'],
  ['editor-content', '<p>Aa</p>'],
  ['editor-content', '<h1>Aa</h1>'],
  ['editor-content', '<h2>Aa</h2>'],
  ['editor-content', '<h3>Aa</h3>'],
  ['editor-content', '<p><b>Aa</b></p>'],
  ['editor-content', '<p><i>Aa</i></p>'],
  ['editor-content', '<p><b><i>Aa</i></b></p>'],
  ['editor-content', '<table><tr><th>Aa</th></tr></table>'],
  ['editor-content', '<p><code>Aa</code></p>'],
];

// Samples laid out already, by index.
const warmedFontSamples = new Set();
// Whether an open is under way; opening, which sits above this file, says how to tell.
let opensUnderWay = () => false;

export function holdFontWarmUpWhile(busy) {
  opensUnderWay = busy;
}

export function scheduleFontWarmUp() {
  setTimeout(() => requestAnimationFrame(() => warmUpFonts(0)), FONT_WARM_UP_DELAY_MS);
}

function warmUpFonts(index) {
  while (warmedFontSamples.has(index)) index++;
  if (index >= FONT_WARM_UP_SAMPLES.length) return;
  // An open under way has the frames to itself: a sample's frame on top of one of its steps, or
  // of the first frame of its tab, went past a tenth of a second.
  if (opensUnderWay()) {
    setTimeout(() => requestAnimationFrame(() => warmUpFonts(index)), FONT_WARM_UP_DELAY_MS);
    return;
  }
  layOutFontSample(index);
  requestAnimationFrame(() => warmUpFonts(index + 1));
}

// The grid's samples, as a large comma-separated file starts to be read: a worker reads it, and
// the page has nothing else to lay out until its grid is shown, often before the warm-up above
// has begun. Its first frame then finds the grid's faces looked up.
export function warmUpGridFonts() {
  FONT_WARM_UP_SAMPLES.forEach(([className], index) => {
    if (className === 'spreadsheet' && !warmedFontSamples.has(index)) layOutFontSample(index);
  });
}

function layOutFontSample(index) {
  warmedFontSamples.add(index);
  const [className, markup] = FONT_WARM_UP_SAMPLES[index];
  const sample = document.createElement('div');
  sample.className = className;
  sample.setAttribute('aria-hidden', 'true');
  sample.inert = true;
  sample.style.cssText = 'position:fixed;left:-10000px;top:0;width:600px;visibility:hidden;contain:layout style';
  sample.innerHTML = markup;
  document.body.append(sample);
  void sample.offsetHeight;
  sample.remove();
}

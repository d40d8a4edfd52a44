'use strict';
// Word-processor documents, workbooks, presentations and PDFs opened in the real page, with the
// libraries it loads when such a file first comes; and what each kind does with a broken file.

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { useApp } = require('./lib');
const { OPEN_BUTTON, chooseFile, openFile } = require('./lib/open-files');
const { makePdf, makePptx, makeDocx, makeXlsx, COMPOUND_FILE, PIXEL_PNG } = require('./tools/office-fixtures');

const app = useApp();
const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'nolvi-office-'));
function writeFixture(name, bytes) {
  const file = path.join(folder, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// Opens a file and gives what a test reads of its tab: a PDF tab holds pdf.js's document, which
// the driver cannot carry across.
async function openTab(file) {
  const before = await app.js(() => nolviTest.lastTabId());
  await app.click(OPEN_BUTTON);
  await chooseFile(app, file);
  await app.waitFor((n) => nolviTest.lastTabId() > n, { message: `a tab for ${file}` }, before);
  return app.js(() => {
    const { name, type, content, notice } = getActiveTab();
    return { name, type, content, notice };
  });
}

test('a .docx opens as a rich-text document with its headings, emphasis, lists, table, link and image', async () => {
  const tab = await openFile(app, writeFixture('report.docx', await makeDocx()));
  assert.equal(tab.type, 'doc');
  assert.equal(tab.name, 'report.docx');
  for (const part of [
    '<h1>Quarterly Report</h1>',
    '<strong>Bold</strong>',
    '<em>italic</em>',
    '<li>First point</li>',
    '<td><p>Paper</p></td>',
    '<a href="https://example.org/">a link</a>',
    '<img src="data:image/png;base64,',
  ]) {
    assert.ok(tab.content.includes(part), `${part} in ${tab.content}`);
  }
  const shown = await app.js(() => document.querySelector('.editor-content').isContentEditable);
  assert.equal(shown, true);
});

test('a long .docx with many images gives every image back to whatever reads it, even before all are shown', async () => {
  // Distinct images with addresses long enough to be put in after the document is shown: a
  // pixel, then bytes a PNG reader skips.
  const images = Array.from({ length: 24 }, (_, i) => Buffer.concat([PIXEL_PNG, Buffer.alloc(4000, i + 1)]));
  const file = writeFixture('album.docx', await makeDocx({ paragraphs: 1500, images }));
  const addresses = (markup) => markup.match(/src="data:image\/png;base64,[^"]*"/g) ?? [];
  for (const when of ['read before the images are put in', 'read once they are in']) {
    // Held: the images' addresses go in only when a reader of the markup asks for them.
    if (when.includes('before')) await app.js(() => (setDeferredAddressesInSteps = () => {}));
    const opened = await openFile(app, file);
    // The fixture's own pixel is among them.
    assert.equal(new Set(addresses(opened.content)).size, images.length + 1, when);
    if (!when.includes('before')) {
      await app.waitFor(() => deferredAddresses.size === 0, { message: 'every image put in' });
    }
    // An edit makes the content the editor's markup, read back from its nodes.
    const read = await app.js(() => {
      const editor = document.querySelector('.editor-content');
      const images = editor.querySelectorAll('img');
      const standIns = Array.from(images).filter((image) => image.getAttribute('src').includes('#nolvi-')).length;
      editor.focus();
      window.getSelection().collapse(editor.querySelector('h1'), 0);
      document.execCommand('insertText', false, 'Z');
      return { standIns, content: getActiveTab().content };
    });
    assert.ok(read.content.includes('<h1>ZQuarterly Report</h1>'), when);
    assert.deepEqual(addresses(read.content), addresses(opened.content), when);
    assert.equal(read.standIns > 0, when.includes('before'), when);
    await app.reload();
  }
});

test('a workbook opens one grid per sheet, each cell as the workbook shows it, and saves as CSV', async () => {
  const before = await app.js(() => tabs.length);
  await openFile(app, writeFixture('budget.xlsx', await makeXlsx()));
  await app.waitFor((n) => tabs.length === n + 2, { message: 'two sheet tabs' }, before);
  const sheets = await app.js(() =>
    tabs
      .slice(-2)
      .map((tab) => ({ name: tab.name, type: tab.type, csv: gridToCsv(tab.content).replace(/[,\n]+$/, '') })),
  );
  assert.deepEqual([sheets[0].name, sheets[0].type], ['budget — Figures', 'sheet']);
  const rows = sheets[0].csv.split('\n').map((line) => line.replace(/,+$/, ''));
  assert.deepEqual(rows.slice(0, 3), [
    'Item,Amount,Due,Share',
    '"Paper, A4","1,234.50",2024-03-15,25.6%',
    'Ink,7,TRUE,0.3',
  ]);
  assert.equal(sheets[1].name, 'budget — Q1.2024');
  assert.match(sheets[1].csv, /^\n*\s*,*\n,*\n,far/);
  // The sheet shown last is saved under its whole name, dot and all, with a final line break as
  // every grid is.
  await app.js(() => saveFile());
  assert.match((await app.waitForDownload('budget — Q1.2024.csv')).text, /^,?\n,?\n,far\n$/);
});

test('Ctrl+S on an opened .docx writes a .docx of the edited document, and the status bar says so', async () => {
  await openFile(app, writeFixture('report.docx', await makeDocx()));
  await app.click('.editor-content h1');
  await app.press('end');
  await app.type(' Amended');
  await app.hostKey('ctrl+s');
  const saved = await app.waitForDownload('report.docx');
  const mammoth = require('mammoth');
  const { value } = await mammoth.convertToHtml({ buffer: saved.bytes });
  assert.match(value, /^<h1>Quarterly Report Amended<\/h1>/);
  assert.match(value, /<strong>Bold<\/strong>/);
  await app.waitFor(() => !getActiveTab().modified, { message: 'the tab saved' });
  assert.equal(await app.text('#statusNotice'), 'Saved as report.docx (Word document)');
  assert.deepEqual(app.downloads(), ['report.docx'], 'no .nlx beside it');
});

test('each kind of tab saves in its own format and the status bar names it; a workbook sheet goes as CSV', async () => {
  await openFile(app, writeFixture('budget.xlsx', await makeXlsx()));
  const cases = [
    // what is active, the file written, what the status bar says of it
    ['a workbook sheet', () => switchTab(tabs.find((t) => t.name === 'budget — Figures').id), 'budget — Figures.csv', 'CSV'],
    ['a new document', () => newDocument(), 'Untitled Document.nlx', 'Nolvi document'],
    ['a new note', () => newDocument('txt'), 'Untitled.txt', 'plain text'],
  ];
  for (const [what, make, file, format] of cases) {
    await app.js(make);
    await app.hostKey('ctrl+s');
    await app.waitForDownload(file);
    assert.equal(
      await app.waitFor(() => document.getElementById('statusNotice').textContent || null, { message: what }),
      `Saved as ${file} (${format})`,
      what,
    );
  }
});

test('a presentation opens as a read-only document of slide titles and points', async () => {
  const file = writeFixture(
    'deck.pptx',
    makePptx([
      { title: 'Plans & goals', points: ['Grow', [1, 'Slowly'], 'Hire'] },
      { title: 'Thanks', points: [] },
    ]),
  );
  const tab = await openFile(app, file);
  assert.equal(
    tab.content,
    '<h2>Plans &amp; goals</h2><ul><li>Grow<ul><li>Slowly</li></ul></li><li>Hire</li></ul><h2>Thanks</h2>',
  );
  assert.equal(await app.js(() => document.querySelector('.editor-content').isContentEditable), false);
  await app.js(() => saveFile());
  assert.match(await app.js(() => getActiveTab().notice), /Nothing to save/);
});

test('a PDF shows its pages with selectable text, the page in view and zoom, and has nothing to save', async () => {
  const pages = Array.from({ length: 2 }, (_, i) => [`Page ${i + 1} heading`, `Body text of page ${i + 1}`]);
  const tab = await openTab(writeFixture('manual.pdf', makePdf(pages)));
  assert.equal(tab.type, 'pdf');
  await app.waitFor(() => document.querySelectorAll('.pdf-page.drawn').length >= 1, { message: 'a drawn page' });
  await app.waitFor(() => document.querySelector('.pdf-page .textLayer')?.textContent.includes('Page 1 heading'), {
    message: 'the text layer',
  });
  assert.equal(await app.js(() => pageElements.statusWords.textContent), 'Page 1 of 2');
  const widths = await app.js(() => {
    const first = () => document.querySelector('.pdf-page').getBoundingClientRect().width;
    const fitWidth = first();
    document.querySelector('.pdf-tools button[title="Fit the whole page"]').click();
    const fitPage = first();
    document.querySelector('.pdf-tools button[title="Zoom in"]').click();
    return { fitWidth, fitPage, zoomed: first(), level: document.querySelector('.pdf-zoom-level').textContent };
  });
  assert.ok(widths.fitPage < widths.fitWidth, JSON.stringify(widths));
  assert.ok(widths.zoomed > widths.fitPage, JSON.stringify(widths));
  await app.js(() => {
    const scroller = document.querySelector('.pdf-scroller');
    scroller.scrollTop = scroller.scrollHeight;
  });
  await app.waitFor(() => pageElements.statusWords.textContent === 'Page 2 of 2', { message: 'page 2 in view' });
  await app.js(() => saveFile());
  assert.match(await app.js(() => getActiveTab().notice), /Nothing to save/);
});

test('find goes through every page of a PDF, and the zoom keys zoom the PDF, not the window', async () => {
  const pages = [['A harbour at dawn'], ['Nothing here'], ['Harbour lights', 'the harbour again']];
  await openTab(writeFixture('harbours.pdf', makePdf(pages)));
  await app.waitFor(() => document.querySelector('.pdf-page.drawn .textLayer span'), { message: 'a drawn page' });
  await app.js(() => {
    openFindBar(false);
    const query = document.getElementById('findQuery');
    query.value = 'harbour';
    query.dispatchEvent(new Event('input', { bubbles: true }));
  });
  await app.waitFor(() => document.getElementById('findCount').textContent === '1 of 3', { message: '1 of 3' });
  const marked = () => CSS.highlights.get('find-current') && String([...CSS.highlights.get('find-current')][0]);
  assert.equal(await app.waitFor(marked, { message: 'the first match marked' }), 'harbour');
  await app.click('[data-action="findNext"]');
  await app.waitFor(() => pageElements.statusWords.textContent === 'Page 3 of 3', {
    message: 'the page of the second',
  });
  assert.equal(await app.waitFor(marked, { message: 'the second match marked' }), 'Harbour');
  await app.click('[data-action="findPrevious"]');
  assert.equal(await app.js(() => document.getElementById('findCount').textContent), '1 of 3');

  // Real keys through the host, which offers them to the page before its View menu.
  const state = () => ({ level: document.querySelector('.pdf-zoom-level').textContent, width: innerWidth });
  const before = await app.js(state);
  const id = await app.window();
  await app.x11.key(id, 'ctrl+equal');
  await app.waitFor(
    (level) => document.querySelector('.pdf-zoom-level').textContent !== level,
    {
      message: 'the PDF zoomed in',
    },
    before.level,
  );
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal((await app.js(state)).width, before.width, 'the window kept its zoom');
  await app.x11.key(id, 'ctrl+0');
  await app.waitFor(
    (level) => document.querySelector('.pdf-zoom-level').textContent === level,
    {
      message: 'the PDF back to its width',
    },
    before.level,
  );
  await app.js(() => closeFindBar());
});

test('Cancel ends the worker reading a workbook or a .docx, and leaves no trace', async () => {
  const progressShown = () => !pageElements.openProgress.classList.contains('hidden');
  for (const [name, bytes] of [
    ['slow.xlsx', await makeXlsx()],
    ['slow.docx', await makeDocx()],
  ]) {
    // The reader's worker is held busy before it starts, so that the open lasts to be cancelled;
    // its end is noted.
    await app.js(() => {
      window.endedWorkers = 0;
      const start = startClassicWorker;
      window.startClassicWorker = (source) => {
        const worker = start('const until = Date.now() + 4000; while (Date.now() < until);\n' + source);
        const terminate = worker.terminate.bind(worker);
        worker.terminate = () => {
          window.endedWorkers++;
          terminate();
        };
        return worker;
      };
    });
    const before = await app.js(() => ({ tabs: tabs.length, counter: nolviTest.lastTabId() }));
    await app.click(OPEN_BUTTON);
    await chooseFile(app, writeFixture(name, bytes));
    await app.waitFor(progressShown, { message: `the progress of ${name}` });
    await app.click('.open-cancel');
    await app.waitFor(() => window.endedWorkers === 1, { message: `the worker of ${name} ended` });
    await app.js(() => new Promise((resolve) => setTimeout(resolve, 1000)));
    assert.deepEqual(await app.js(() => ({ tabs: tabs.length, counter: nolviTest.lastTabId() })), before, name);
    await app.reload();
  }
});

// A copy of a zip package whose part `name` has bytes of its compressed data overwritten.
function withGarbledPart(zip, name) {
  const header = zip.indexOf(Buffer.from(name)) - 30;
  const dataStart = header + 30 + zip.readUInt16LE(header + 26) + zip.readUInt16LE(header + 28);
  const copy = Buffer.from(zip);
  copy.fill(0xff, dataStart + 8, dataStart + 40);
  return copy;
}

test('a broken, empty, protected or mislabelled file opens a placeholder with the reason and leaves other tabs alone', async () => {
  const docx = await makeDocx();
  const xlsx = await makeXlsx();
  const pdf = makePdf([['Only page']]);
  const cases = [
    ['empty.docx', Buffer.alloc(0), /empty/],
    ['cut.docx', docx.subarray(0, docx.length / 2), /damaged or incomplete/],
    ['garbled.docx', withGarbledPart(docx, 'word/document.xml'), /damaged or incomplete/],
    ['locked.docx', COMPOUND_FILE, /password-protected/],
    ['text.docx', Buffer.from('just some text'), /not a \.docx document/],
    ['empty.xlsx', Buffer.alloc(0), /empty/],
    ['cut.xlsx', xlsx.subarray(0, xlsx.length / 2), /damaged or incomplete/],
    ['locked.xlsx', COMPOUND_FILE, /password-protected/],
    ['page.xlsx', pdf, /not a \.xlsx workbook/],
    ['docx-inside.xlsx', docx, /not a \.xlsx workbook: it holds no workbook/],
    ['empty.pptx', Buffer.alloc(0), /empty/],
    ['locked.pptx', COMPOUND_FILE, /password-protected/],
    ['cut.pptx', makePptx([{ title: 'A', points: ['b'] }]).subarray(0, 60), /damaged or incomplete/],
    ['empty.pdf', Buffer.alloc(0), /empty/],
    ['sheet.pdf', xlsx, /not a PDF/],
    ['cut.pdf', pdf.subarray(0, 40), /damaged or incomplete|not a PDF/],
  ];
  const others = await app.js(() => tabs.map((tab) => ({ id: tab.id, name: tab.name, modified: tab.modified })));
  for (const [name, bytes, reason] of cases) {
    const tab = await openTab(writeFixture(name, bytes));
    assert.equal(tab.type, 'doc', name);
    assert.match(tab.notice, reason, name);
    assert.ok(tab.content.includes('This file could not be opened.'), name);
  }
  const after = await app.js(() => tabs.map((tab) => ({ id: tab.id, name: tab.name, modified: tab.modified })));
  assert.deepEqual(after.slice(0, others.length), others);
  assert.equal(after.length, others.length + cases.length);
});

test('Save as Word Document writes a .docx that the .docx reader reads back', async () => {
  await app.js(() => {
    createTab(
      'Letter',
      'doc',
      '<h1>Dear reader</h1><p><strong>Bold</strong> and <em>italic</em> with <a href="https://example.org/">a link</a></p><ol><li>One<ul><li>Inner</li></ul></li><li>Two</li></ol><table><tr><td>A</td><td>B</td></tr></table>',
    );
    saveAsWordDocument();
  });
  const finished = await app.waitForEvent('download-finished');
  const file = path.join(app.env.downloadFolder, 'Letter.docx');
  assert.ok(fs.existsSync(file), JSON.stringify(finished));
  const mammoth = require('mammoth');
  const { value } = await mammoth.convertToHtml({ buffer: fs.readFileSync(file) });
  assert.equal(
    value,
    '<h1>Dear reader</h1><p><strong>Bold</strong> and <em>italic</em> with <a href="https://example.org/">a link</a></p>' +
      '<ol><li>One<ul><li>Inner</li></ul></li><li>Two</li></ol><table><tr><td><p>A</p></td><td><p>B</p></td></tr></table>',
  );
  // A grid has no text to write: it says so and writes nothing.
  const notice = await app.js(async () => {
    createTab('Figures', 'sheet', [['1', '2']]);
    await saveAsWordDocument();
    return getActiveTab().notice;
  });
  assert.match(notice, /Only text documents/);
  assert.ok(!app.downloads().includes('Figures.docx'));
});

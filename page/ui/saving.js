// A tab is saved only once the host says it wrote the file: until then, and if the write fails,
// the tab stays unsaved. Downloads in flight, by their blob: address:
// { tab, edits (the tab's edit count when saved), resolve }.

import { fileExtension, nameStem } from '../core/text.js';
import { layOutLines, textFileParts } from '../core/text-file.js';
import { gridCellText } from '../core/grid-model.js';
import { gridCsvBlob, gridToCsv } from '../core/delimited-writer.js';
import { isPlainPreformatted, preformattedText } from '../core/document-markup.js';
import { htmlToMarkdown } from '../core/markdown-writer.js';
import { markdownOverSource } from '../core/markdown-source.js';
import { nativeDocumentText } from '../core/native-format.js';
import { exportPageHtml } from '../core/html-export.js';
import { viewOf } from './views.js';
import { activeTabId } from './state.js';
import { getActiveTab, noteSaved, provideTabSave, renderTabs } from './tabs.js';
import { markupText, updateStatus } from './status-bar.js';
import { sanitizeMarkup } from './sanitizer.js';
import { loadMarkdownReader, loadMarkdownWriter } from './libraries.js';
import { wordDocumentBlob } from './docx-writer.js';
import { findOpenRule } from './opening.js';

const pendingSaves = new Map();
// A new plain-text note is written the Linux way: LF line breaks, and one after the last line.
const NEW_TEXT_LAYOUT = { lineEnding: '\n', finalNewline: true };

export function tabPlainText(tab) {
  const content = tab.content;
  if (content === undefined || content === null) return '';
  if (typeof content === 'string') return markupText(content);
  return Array.isArray(content) ? gridToCsv(content) : gridCellText(content);
}

// The text of a text-like tab as its file: unedited, exactly what was read; edited, the lines on
// screen laid out as the file's were.
export function textFileText(tab) {
  if (typeof tab.content === 'string' && tab.edits === 0) {
    if (tab.type === 'md' && tab.file && tab.file.source !== undefined) return tab.file.source;
    if (isPlainPreformatted(tab.content)) return preformattedText(tab.content);
  }
  const layout = tab.file || NEW_TEXT_LAYOUT;
  if (tab.type === 'md') {
    const html = typeof tab.content === 'string' ? tab.content : '';
    // The blocks left as they were keep their lines of the file (markdown-source.js); should
    // the pieces not join up, the whole document is written anew.
    if (tab.file && typeof tab.file.source === 'string') {
      const shown = (markup) => topLevelMarkups(sanitizeMarkup(markup));
      try {
        const text = markdownOverSource(tab.file.source, topLevelMarkups(html), shown, layout.lineEnding);
        if (text !== null) return text;
      } catch (error) {
        console.error(error);
      }
    }
    // The writer ends its text with a line break; whether the file has one is the layout's to say.
    const markdown = htmlToMarkdown(html);
    return layOutLines(markdown.replace(/\n$/, ''), layout);
  }
  return layOutLines(tabPlainText(tab), layout);
}

// Markup is parsed for comparing in a document with no window, where it loads nothing.
let markupDocument = null;

// The top-level nodes of markup as the editor would hold them, each as its own markup; white
// space between blocks is none of them.
function topLevelMarkups(html) {
  markupDocument ??= document.implementation.createHTMLDocument('');
  const box = markupDocument.createElement('div');
  box.innerHTML = html;
  const markups = [];
  for (const node of box.childNodes) {
    if (node.nodeType === Node.ELEMENT_NODE) markups.push(node.outerHTML);
    else if (node.nodeType === Node.TEXT_NODE && /\S/.test(node.nodeValue)) {
      markups.push(node.nodeValue.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;'));
    } else if (node.nodeType === Node.COMMENT_NODE) markups.push('<!--' + node.data + '-->');
  }
  return markups;
}

// A grid's name is a file's name (a .nlx that held it: "ledger.nlx" saves "ledger.csv") or its
// own, which may hold dots anywhere ("book — Q1.2024", a workbook's sheet): only an extension the
// page opens is a file's, and is replaced.
function csvFileName(name) {
  const ext = fileExtension(name);
  const namedAfterFile = name.includes('.') && findOpenRule(ext).extensions !== null;
  return (namedAfterFile ? nameStem(name) : name) + '.csv';
}

// What saving a tab writes, resolving to { blob, name, format } (format: what the status bar
// calls it): a grid as comma- or tab-separated text, a text-like tab as its text, a document
// read from a .docx as a .docx, every other document in the native format. A tab from a file of
// its own format keeps the file's name.
async function savedFileOf(tab) {
  const ownName = tab.file !== null && tab.file !== undefined;
  if (tab.type === 'sheet' || tab.type === 'csv') {
    const name = ownName ? tab.name : csvFileName(tab.name);
    const format = fileExtension(name) === 'tsv' ? 'tab-separated text' : 'CSV';
    return { blob: gridCsvBlob(tab.content, tab.file), name, format };
  }
  if (tab.type === 'txt' || tab.type === 'md') {
    const name = ownName || tab.name.endsWith('.txt') ? tab.name : tab.name + '.txt';
    const blob = new Blob(textFileParts(textFileText(tab), tab.file), { type: 'text/plain' });
    return { blob, name, format: tab.type === 'md' ? 'Markdown' : 'plain text' };
  }
  if (ownName && tab.file.format === 'docx' && typeof tab.content === 'string') {
    return { blob: await wordDocumentBlob(tab.content), name: nameStem(tab.name) + '.docx', format: 'Word document' };
  }
  return {
    blob: new Blob([nativeDocumentText(tab)], { type: 'application/json' }),
    name: nameStem(tab.name) + '.nlx',
    format: 'Nolvi document',
  };
}

// Hands a file to the host as a download; gives the address the host reports it by.
export function downloadBlob(blob, filename) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = filename;
  document.body.appendChild(link);
  link.click();
  link.remove();
  return url;
}

// The toolbar's and menus' Save as Word Document, for rich-text tabs.
export async function saveAsWordDocument() {
  const tab = getActiveTab();
  if (!tab) return;
  // The File menu offers it for every tab: a grid or a PDF says why nothing is written.
  if (typeof tab.content !== 'string' || tab.pdf || tab.type === 'sheet' || tab.type === 'csv') {
    tab.notice = 'Only text documents can be saved as a Word document.';
    if (tab.id === activeTabId) updateStatus(tab);
    return;
  }
  const blob = await wordDocumentBlob(tab.content).catch(() => null);
  if (!blob) {
    tab.notice = 'Not saved: the document could not be written as a .docx.';
    if (tab.id === activeTabId) updateStatus(tab);
    return;
  }
  downloadBlob(blob, nameStem(tab.name) + '.docx');
}

const READ_ONLY_NOTICE = 'Nothing to save: this document is open for reading only.';

// Saves a tab; the promise says whether the host wrote the file. A tab open for reading only
// (a PDF, a presentation) has nothing to write: the notice says so and the tab stays as it was.
export function saveTab(tab) {
  if (tab.pdf || tab.readOnly) {
    tab.notice = READ_ONLY_NOTICE;
    if (tab.id === activeTabId) updateStatus(tab);
    return Promise.resolve(false);
  }
  // Markdown is written back by a library loaded by the first such save. Keeping the lines of
  // the file takes its reader too (a restored draft's file was never read in this run); without
  // it, the whole document is written anew.
  if (tab.type === 'md') {
    const libraries = [loadMarkdownWriter()];
    if (typeof tab.file?.source === 'string') libraries.push(loadMarkdownReader().catch(() => null));
    return Promise.all(libraries).then(
      () => startSave(tab),
      () => {
        tab.notice = 'Not saved: the Markdown writer could not be loaded.';
        if (tab.id === activeTabId) updateStatus(tab);
        return false;
      },
    );
  }
  return startSave(tab);
}

async function startSave(tab) {
  // The edit count as the save began: a .docx is written a while after.
  const edits = tab.edits;
  let saved;
  try {
    saved = await savedFileOf(tab);
  } catch {
    tab.notice =
      'Not saved: the document could not be written as ' + (tab.file?.format === 'docx' ? 'a .docx.' : 'a file.');
    if (tab.id === activeTabId) updateStatus(tab);
    return false;
  }
  const url = downloadBlob(saved.blob, saved.name);
  return new Promise((resolve) => pendingSaves.set(url, { tab, edits, format: saved.format, resolve }));
}

// Through the name: a test puts a save of its own in saveTab's place.
provideTabSave((tab) => saveTab(tab));

export function saveFile() {
  const tab = getActiveTab();
  if (tab) saveTab(tab);
}

// The host's word on a download, when it has ended: `source` is the address the page gave,
// `ok` whether the file was written, `file` and `folder` where, `reason` why not.
export function hostDownloadFinished(result) {
  const source = result && result.source;
  if (typeof source === 'string' && source.startsWith('blob:')) URL.revokeObjectURL(source);
  const save = pendingSaves.get(source);
  if (!save) return;
  pendingSaves.delete(source);
  const { tab } = save;
  if (result.ok) {
    // Edits made while the file was being written are not in it.
    if (tab.edits === save.edits) noteSaved(tab);
    // Which format went out is not always plain from the tab (a workbook's sheet goes as CSV).
    tab.notice = result.file ? 'Saved as ' + result.file + ' (' + save.format + ')' : '';
  } else {
    tab.notice = 'Not saved: ' + (result.reason || 'the file could not be written');
  }
  renderTabs();
  if (tab.id === activeTabId) updateStatus(tab);
  save.resolve(Boolean(result.ok));
}

export function exportFile() {
  const tab = getActiveTab();
  if (!tab) return;
  const view = viewOf(tab);
  if (view.exportedText) {
    view
      .exportedText(tab)
      .then((text) => downloadBlob(new Blob([text], { type: 'text/plain' }), nameStem(tab.name) + '.txt'));
    return;
  }
  downloadBlob(new Blob([exportPageHtml(tab, sanitizeMarkup)], { type: 'text/html' }), nameStem(tab.name) + '.html');
}

// TEMPORARY, for the test bridge of app.js: lets a test replace saveTab.
export function replaceSaveTabForTests(value) {
  // eslint-disable-next-line no-func-assign
  saveTab = value;
}

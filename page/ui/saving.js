// A <template> parses the markup without running scripts or loading anything.
function htmlToPlainText(html) {
  const template = document.createElement('template');
  template.innerHTML = html;
  return template.content.textContent;
}

function tabPlainText(tab) {
  const content = tab.content;
  if (content === undefined || content === null) return '';
  if (typeof content === 'string') return htmlToPlainText(content);
  return Array.isArray(content) ? gridToCsv(content) : gridCellText(content);
}

function downloadBlob(blob, filename) {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = filename;
  document.body.appendChild(link);
  link.click();
  link.remove();
  URL.revokeObjectURL(url);
}

function saveFile() {
  const tab = getActiveTab();
  if (!tab) return;
  if (tab.type === 'sheet' || tab.type === 'csv') {
    downloadBlob(gridCsvBlob(tab.content), nameStem(tab.name) + '.csv');
  } else if (tab.type === 'txt') {
    const filename = tab.name.endsWith('.txt') ? tab.name : tab.name + '.txt';
    downloadBlob(new Blob([tabPlainText(tab)], { type: 'text/plain' }), filename);
  } else {
    downloadBlob(new Blob([nativeDocumentText(tab)], { type: 'application/json' }), nameStem(tab.name) + '.nlx');
  }
  tab.modified = false;
  renderTabs();
}

function exportFile() {
  const tab = getActiveTab();
  if (!tab) return;
  downloadBlob(new Blob([exportPageHtml(tab, sanitizeMarkup)], { type: 'text/html' }), nameStem(tab.name) + '.html');
}

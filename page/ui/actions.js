// The page's controls name the operation they run (data-action, with an optional
// data-argument); one listener runs it. No control carries handler text, so the content
// security policy allows no script but the page's own.
const PAGE_OPERATIONS = {
  openFile: () => openFile(),
  saveFile: () => saveFile(),
  exportFile: () => exportFile(),
  newDocument: (type) => newDocument(type),
  execCmd: (command) => execCmd(command),
  execBlock: (tag) => execBlock(tag),
  insertTable: () => insertTable(),
  insertImage: () => insertImage(),
  toggleSidebar: () => toggleSidebar(),
  cancelOpens: () => cancelOpens(),
  answerDialog: (value) => answerDialog(value),
  restoreDrafts: () => restoreDrafts(),
  discardDrafts: () => discardDrafts(),
};

// The control whose operation an event runs. Documents are shown inside the editor area, and
// their markup never names one of the page's operations (the sanitizer drops the attribute);
// a control inside a document is ignored all the same.
function actionControl(event) {
  const control = event.target instanceof Element ? event.target.closest('[data-action]') : null;
  if (!control || control.closest('.editor-content, .spreadsheet')) return null;
  return Object.hasOwn(PAGE_OPERATIONS, control.dataset.action) ? control : null;
}

function runActionOf(event) {
  const control = actionControl(event);
  if (!control) return;
  const argument = control.localName === 'select' ? control.value : control.dataset.argument;
  PAGE_OPERATIONS[control.dataset.action](argument);
}

document.addEventListener('click', (event) => {
  if (actionControl(event)?.localName !== 'select') runActionOf(event);
});
document.addEventListener('change', (event) => {
  if (actionControl(event)?.localName === 'select') runActionOf(event);
});

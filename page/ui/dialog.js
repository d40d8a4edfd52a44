// A modal question in the page's own style. It is answered with one of its buttons: a click,
// Enter or Space on the focused one, or Escape for the cancelling answer. While it is open the
// focus stays inside it (Tab and Shift+Tab go round its buttons) and no page shortcut runs;
// afterwards the focus goes back where it was. One question at a time: asking while one is open
// answers the new one with its cancelling answer at once.
let pageDialog = null;

// buttons: [{ label, value, kind ('primary' | 'danger'), focused }]; `cancel` is the answer of
// Escape. Resolves to the value of the answer.
function askInDialog({ message, detail, buttons, cancel }) {
  if (pageDialog) return Promise.resolve(cancel);
  const dialog = document.createElement('dialog');
  dialog.className = 'page-dialog';
  const text = document.createElement('p');
  text.className = 'dialog-message';
  text.textContent = message;
  dialog.append(text);
  if (detail) {
    const more = document.createElement('p');
    more.className = 'dialog-detail';
    more.textContent = detail;
    dialog.append(more);
  }
  const row = document.createElement('div');
  row.className = 'dialog-buttons';
  let focused = null;
  for (const { label, value, kind, focused: isFocused } of buttons) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = kind ? 'dialog-button ' + kind : 'dialog-button';
    button.textContent = label;
    button.dataset.action = 'answerDialog';
    button.dataset.argument = value;
    row.append(button);
    if (isFocused) focused = button;
  }
  dialog.append(row);
  dialog.addEventListener('keydown', onDialogKey);
  // A click beside the buttons (or on the backdrop) leaves the focus where it is.
  dialog.addEventListener('mousedown', (event) => {
    if (!event.target.closest('button')) event.preventDefault();
  });
  // Escape as the web view handles it for a modal dialog.
  dialog.addEventListener('cancel', (event) => {
    event.preventDefault();
    answerDialog(cancel);
  });
  return new Promise((resolve) => {
    pageDialog = { dialog, resolve, cancel, returnFocus: document.activeElement };
    document.body.append(dialog);
    dialog.showModal();
    (focused || row.firstChild).focus();
  });
}

function onDialogKey(event) {
  event.stopPropagation();
  if (event.key === 'Escape') {
    event.preventDefault();
    answerDialog(pageDialog.cancel);
  } else if (event.key === 'Tab') {
    event.preventDefault();
    const buttons = Array.from(pageDialog.dialog.querySelectorAll('button'));
    const at = buttons.indexOf(document.activeElement);
    const next = at < 0 ? 0 : (at + (event.shiftKey ? buttons.length - 1 : 1)) % buttons.length;
    buttons[next].focus();
  }
}

function answerDialog(value) {
  const open = pageDialog;
  if (!open) return;
  pageDialog = null;
  open.dialog.close();
  open.dialog.remove();
  const { returnFocus } = open;
  if (returnFocus && returnFocus !== document.body && returnFocus.isConnected) returnFocus.focus();
  open.resolve(value);
}

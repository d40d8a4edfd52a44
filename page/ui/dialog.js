// A modal question in the page's own style. It is answered with one of its buttons: a click,
// Enter or Space on the focused one, or Escape for the cancelling answer. While it is open the
// focus stays inside it (Tab and Shift+Tab go round its buttons) and no page shortcut runs;
// afterwards the focus goes back where it was. One question at a time: asking while one is open
// answers the new one with its cancelling answer at once. Going back to a document brings back its
// caret too: focusing an editor alone would put the caret at its top, and whatever the answer
// inserts (a table) would go there.

import { isTabKey } from './tab-key.js';

export let pageDialog = null;

// buttons: [{ label, value, kind ('primary' | 'danger'), focused }]; `cancel` is the answer of
// Escape. Resolves to the value of the answer. With `fields` ([{ name, label, value, max }],
// number boxes; Enter in one answers with the primary button) it resolves to
// { value, fields: { name: text } } and the first field has the focus.
export function askInDialog({ message, detail, fields, buttons, cancel }) {
  if (pageDialog) return Promise.resolve(fields ? { value: cancel, fields: {} } : cancel);
  const dialog = document.createElement('dialog');
  dialog.className = 'page-dialog';
  const text = document.createElement('p');
  text.className = 'dialog-message';
  text.id = 'dialogMessage';
  text.textContent = message;
  dialog.setAttribute('aria-labelledby', text.id);
  dialog.append(text);
  if (detail) {
    const more = document.createElement('p');
    more.className = 'dialog-detail';
    more.textContent = detail;
    dialog.append(more);
  }
  const inputs = (fields || []).map((field) => {
    const label = document.createElement('label');
    label.className = 'dialog-field';
    const input = document.createElement('input');
    input.type = 'number';
    input.min = '1';
    if (field.max) input.max = String(field.max);
    input.name = field.name;
    input.value = field.value;
    label.append(field.label, input);
    dialog.append(label);
    return input;
  });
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
  const primary = buttons.find((button) => button.kind === 'primary');
  return new Promise((resolve) => {
    const answer = (value) =>
      resolve(fields ? { value, fields: Object.fromEntries(inputs.map((i) => [i.name, i.value])) } : value);
    pageDialog = {
      dialog,
      resolve: answer,
      cancel,
      submit: primary && primary.value,
      returnFocus: document.activeElement,
      returnSelection: selectionWithin(document.activeElement),
    };
    document.body.append(dialog);
    dialog.showModal();
    if (inputs.length) {
      inputs[0].focus();
      inputs[0].select();
    } else {
      (focused || row.firstChild).focus();
    }
  });
}

function onDialogKey(event) {
  event.stopPropagation();
  if (event.key === 'Escape') {
    event.preventDefault();
    answerDialog(pageDialog.cancel);
  } else if (event.key === 'Enter' && event.target.localName === 'input' && pageDialog.submit !== undefined) {
    event.preventDefault();
    answerDialog(pageDialog.submit);
  } else if (isTabKey(event)) {
    event.preventDefault();
    const buttons = Array.from(pageDialog.dialog.querySelectorAll('input, button'));
    const at = buttons.indexOf(document.activeElement);
    const next = at < 0 ? 0 : (at + (event.shiftKey ? buttons.length - 1 : 1)) % buttons.length;
    buttons[next].focus();
  }
}

export function answerDialog(value) {
  const open = pageDialog;
  if (!open) return;
  pageDialog = null;
  open.dialog.close();
  open.dialog.remove();
  const { returnFocus, returnSelection } = open;
  if (returnFocus && returnFocus !== document.body && returnFocus.isConnected) {
    returnFocus.focus({ preventScroll: true });
    if (returnSelection && returnFocus.contains(returnSelection.startContainer)) {
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(returnSelection);
    }
  }
  open.resolve(value);
}

// The selection, when it lies inside the element (an editor with the focus).
function selectionWithin(element) {
  const selection = window.getSelection();
  if (!element || !selection.rangeCount) return null;
  const range = selection.getRangeAt(0);
  return element.contains(range.startContainer) && element.contains(range.endContainer) ? range.cloneRange() : null;
}

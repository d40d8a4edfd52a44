import test from 'node:test';
import assert from 'node:assert/strict';
import './dom.mjs';
import { askInDialog, pageDialog } from '../../ui/dialog.js';

const key = (key, more = {}) =>
  document.activeElement.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...more }));
const focusedText = () => document.activeElement.textContent || document.activeElement.name;

const BUTTONS = [
  { label: 'Close Without Saving', value: 'discard', kind: 'danger' },
  { label: 'Cancel', value: 'cancel', focused: true },
  { label: 'Save', value: 'save', kind: 'primary' },
];

// A field to come back to, holding the focus and a caret inside it.
function editorWithCaret() {
  const editor = document.createElement('div');
  editor.contentEditable = 'true';
  editor.tabIndex = 0;
  editor.innerHTML = '<p>first</p><p>second</p>';
  document.body.append(editor);
  editor.focus();
  const range = document.createRange();
  range.setStart(editor.lastChild.firstChild, 3);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
  return editor;
}

test('a question gives the focus to its chosen button; Tab goes round the buttons; Escape answers its cancelling answer and the focus and caret go back', async () => {
  const editor = editorWithCaret();
  const answer = askInDialog({
    message: 'Save?',
    detail: 'Changes are lost otherwise.',
    buttons: BUTTONS,
    cancel: 'cancel',
  });
  assert.equal(pageDialog.dialog.open, true);
  assert.equal(focusedText(), 'Cancel');
  const round = [];
  for (const shiftKey of [false, false, false, true, true]) {
    key('Tab', { shiftKey });
    round.push(focusedText());
  }
  assert.deepEqual(round, ['Save', 'Close Without Saving', 'Cancel', 'Close Without Saving', 'Save']);
  // The page's own shortcuts hear nothing while the question is open.
  let reached = 0;
  const count = () => reached++;
  document.addEventListener('keydown', count);
  key('Escape');
  document.removeEventListener('keydown', count);
  assert.equal(await answer, 'cancel');
  assert.equal(reached, 0);
  assert.equal(pageDialog, null);
  assert.equal(document.querySelector('dialog'), null);
  assert.equal(document.activeElement, editor);
  const range = getSelection().getRangeAt(0);
  assert.deepEqual([range.startContainer.textContent, range.startOffset], ['second', 3]);
  editor.remove();
});

test('the cancel event of a modal dialog answers as Escape does; a second question while one is open is cancelled at once', async () => {
  const first = askInDialog({ message: 'One', buttons: BUTTONS, cancel: 'cancel' });
  assert.equal(await askInDialog({ message: 'Two', buttons: BUTTONS, cancel: 'keep' }), 'keep');
  assert.deepEqual(
    await askInDialog({
      message: 'Three',
      fields: [{ name: 'n', label: 'N', value: '1' }],
      buttons: BUTTONS,
      cancel: 'no',
    }),
    { value: 'no', fields: {} },
  );
  assert.equal(document.querySelectorAll('dialog').length, 1);
  pageDialog.dialog.dispatchEvent(new Event('cancel', { cancelable: true }));
  assert.equal(await first, 'cancel');
  assert.equal(document.querySelector('dialog'), null);
});

test('with fields, the first has the focus; Enter in a field answers the primary button with what the fields hold', async () => {
  const fields = [
    { name: 'rows', label: 'Rows', value: '3', max: 500 },
    { name: 'columns', label: 'Columns', value: '3', max: 50 },
  ];
  const buttons = [
    { label: 'Cancel', value: 'cancel' },
    { label: 'Insert', value: 'insert', kind: 'primary', focused: true },
  ];
  // As a user leaves them: changed, untouched, emptied; then Enter in a field, or Escape.
  const cases = [
    { values: ['2', '4'], press: 'Enter', answer: { value: 'insert', fields: { rows: '2', columns: '4' } } },
    { values: [null, null], press: 'Enter', answer: { value: 'insert', fields: { rows: '3', columns: '3' } } },
    { values: ['', '2'], press: 'Enter', answer: { value: 'insert', fields: { rows: '', columns: '2' } } },
    { values: ['2', '2'], press: 'Escape', answer: { value: 'cancel', fields: { rows: '2', columns: '2' } } },
  ];
  for (const { values, press, answer } of cases) {
    const asked = askInDialog({ message: 'Insert Table', fields, buttons, cancel: 'cancel' });
    const inputs = Array.from(pageDialog.dialog.querySelectorAll('input'));
    assert.deepEqual(
      inputs.map((input) => [input.type, input.min, input.max]),
      [
        ['number', '1', '500'],
        ['number', '1', '50'],
      ],
    );
    assert.equal(document.activeElement, inputs[0]);
    values.forEach((value, i) => {
      if (value !== null) inputs[i].value = value;
    });
    key('Tab');
    assert.equal(document.activeElement, inputs[1]);
    key(press);
    assert.deepEqual(await asked, answer, JSON.stringify({ values, press }));
  }
});

test('the focus goes back only to an element still in the page', async () => {
  const button = document.createElement('button');
  document.body.append(button);
  button.focus();
  const answer = askInDialog({ message: 'Gone?', buttons: BUTTONS, cancel: 'cancel' });
  button.remove();
  key('Escape');
  assert.equal(await answer, 'cancel');
  assert.notEqual(document.activeElement, button);
});

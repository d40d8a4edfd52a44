import test from 'node:test';
import assert from 'node:assert/strict';
import './dom.mjs';
import { insertTable } from '../../ui/rich-editor.js';
import { pageDialog } from '../../ui/dialog.js';

// Insert Table's question as a user answers it, down to the markup it hands the editing engine;
// the engine putting it at the caret is the end-to-end tests' (e2e/editor.test.js).
test('insert table reads its two answers: whole numbers, at least one row, nothing for an empty answer or Escape', async () => {
  const H = '<th>Header</th>';
  const D = '<td>&nbsp;</td>';
  const cases = [
    { answers: ['2', '4'], markup: `<table><tr>${H.repeat(4)}</tr><tr>${D.repeat(4)}</tr></table><p><br></p>` },
    {
      answers: [null, null],
      markup: `<table><tr>${H.repeat(3)}</tr>${`<tr>${D.repeat(3)}</tr>`.repeat(2)}</table><p><br></p>`,
    },
    { answers: ['0', '3'], markup: '<table></table><p><br></p>' },
    { answers: ['2', '0'], markup: '<table><tr></tr><tr></tr></table><p><br></p>' },
    { answers: ['2.9', '1e1'], markup: `<table><tr>${H}</tr><tr>${D}</tr></table><p><br></p>` },
    { answers: ['', '2'], markup: null },
    { answers: ['2', ''], markup: null },
    { answers: ['2', '2'], escape: true, markup: null },
  ];
  const handed = [];
  document.execCommand = (command, ui, value) => handed.push([command, value]);
  try {
    for (const { answers, escape, markup } of cases) {
      const label = JSON.stringify({ answers, escape });
      handed.length = 0;
      const inserted = insertTable();
      const inputs = pageDialog.dialog.querySelectorAll('input');
      answers.forEach((answer, i) => {
        if (answer !== null) inputs[i].value = answer;
      });
      inputs[0].dispatchEvent(new KeyboardEvent('keydown', { key: escape ? 'Escape' : 'Enter', bubbles: true }));
      await inserted;
      assert.deepEqual(handed, markup === null ? [] : [['insertHTML', markup]], label);
    }
  } finally {
    delete document.execCommand;
  }
});

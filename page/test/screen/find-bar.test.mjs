import test from 'node:test';
import assert from 'node:assert/strict';
import './dom.mjs';
import { registerView, viewOfKind } from '../../ui/views.js';
import { openFindBar } from '../../ui/find-bar.js';

// The find bar asks the finder of the view on screen, whichever view it is; here a view that
// stands in for a PDF's, recording what it is asked.
test('the find bar runs, steps and stops the finder of the view on screen, from its keys', () => {
  const asked = [];
  const pdf = viewOfKind('pdf');
  const kept = { ...pdf };
  registerView('pdf', {
    isShown: () => true,
    focus: () => asked.push('focus'),
    finder: {
      run: (fromSelection, keepIndex) => asked.push(`run ${fromSelection} ${keepIndex}`),
      step: (backward) => asked.push(backward ? 'step back' : 'step'),
      stop: () => asked.push('stop'),
    },
  });
  const bar = document.getElementById('findBar');
  const query = document.getElementById('findQuery');
  const key = (target, key, more = {}) =>
    target.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true, ...more }));
  try {
    openFindBar(false);
    assert.equal(bar.classList.contains('hidden'), false);
    assert.equal(document.getElementById('replaceRow').classList.contains('hidden'), true);
    assert.equal(document.activeElement, query);
    query.value = 'harbour';
    query.dispatchEvent(new Event('input', { bubbles: true }));
    key(query, 'Enter');
    key(query, 'Enter', { shiftKey: true });
    key(document.body, 'F3');
    key(document.body, 'F3', { shiftKey: true });
    key(query, 'Escape');
    assert.deepEqual(asked, ['run true -1', 'run true -1', 'step', 'step back', 'step', 'step back', 'stop', 'focus']);
    assert.equal(bar.classList.contains('hidden'), true);
    // F3 with the bar closed is not the bar's.
    key(document.body, 'F3');
    assert.equal(asked.length, 8);
  } finally {
    for (const member of ['isShown', 'focus', 'finder']) delete pdf[member];
    Object.assign(pdf, kept);
  }
});

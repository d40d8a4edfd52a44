import assert from 'node:assert/strict';
import test from 'node:test';

import { lossOfKill, normaliseNoteText, seededRandom, textToType } from '../lib/crash_loss.mjs';

// "abcdefghij" pressed one key every 500 ms from t = 0; killed at t = 5000,
// so the keys pressed up to t = 3000 ("abcdefg") are due.
const typed = [...'abcdefghij'].map((char, i) => ({ char, at: i * 500 }));
const killedAt = 5000;

test('a kill loses only keys pressed within the grace time, from the end, in order', () => {
  const cases = [
    ['everything restored', 'abcdefghij', { kept: 10, missingDue: 0, foreign: false, oldestLostAgeMs: null }],
    ['the last three keys lost', 'abcdefg', { kept: 7, missingDue: 0, foreign: false, oldestLostAgeMs: 1500 }],
    ['a due key lost', 'abcdef', { kept: 6, missingDue: 1, foreign: false, oldestLostAgeMs: 2000 }],
    ['nothing restored', '', { kept: 0, missingDue: 7, foreign: false, oldestLostAgeMs: 5000 }],
    ['two keys swapped', 'abdcefghij', { kept: 2, missingDue: 5, foreign: true, oldestLostAgeMs: 4000 }],
    ['a key never pressed', 'abcdefgX', { kept: 7, missingDue: 0, foreign: true, oldestLostAgeMs: 1500 }],
  ];
  for (const [name, restored, expected] of cases) {
    const loss = lossOfKill({ typed, restored, killedAt, graceMs: 2000 });
    assert.deepEqual(
      { kept: loss.kept, missingDue: loss.missingDue, foreign: loss.foreign, oldestLostAgeMs: loss.oldestLostAgeMs },
      expected,
      name,
    );
    assert.deepEqual([loss.typed, loss.due], [10, 7], name);
  }
});

test('the age of the restored draft and the keys it had not seen tell a slow draft from slow input', () => {
  const cases = [
    // taken at 4000 with "abcdefgh" (pressed up to 3500): nothing unseen, 1 s old
    ['up to date when taken', 'abcdefgh', 4000, { draftAgeMs: 1000, unseenMs: 0 }],
    // taken at 4000 but holding only "abcde": "f" was pressed 1.5 s before and not seen
    ['input late', 'abcde', 4000, { draftAgeMs: 1000, unseenMs: 1500 }],
    ['everything restored', 'abcdefghij', 4800, { draftAgeMs: 200, unseenMs: 0 }],
  ];
  for (const [name, restored, draftTakenAt, expected] of cases) {
    const { draftAgeMs, unseenMs } = lossOfKill({ typed, restored, killedAt, draftTakenAt });
    assert.deepEqual({ draftAgeMs, unseenMs }, expected, name);
  }
});

test('a note read back compares with the keys typed', () => {
  assert.equal(normaliseNoteText('fox jumps\u00a0\n'), 'fox jumps ');
  assert.equal(normaliseNoteText('two\nlines\n'), 'two\nlines');
});

test('the same seed gives the same kills and text', () => {
  const draw = (seed) => {
    const random = seededRandom(seed);
    return [random(), random(), textToType(random, 40)];
  };
  assert.deepEqual(draw(7), draw(7));
  assert.notDeepEqual(draw(7), draw(8));
  const [, , text] = draw(7);
  assert.match(text, /^[a-z]+( [a-z]+)*$/);
  assert.ok(text.length >= 40);
});

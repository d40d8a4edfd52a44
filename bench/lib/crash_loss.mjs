// What a killed app lost of what was typed into it: the pure part of the
// crash section (bench/crash.mjs), kept apart so that it can be tested.

/** A seeded generator of numbers in [0, 1) (mulberry32): the same seed gives the same kills. */
export function seededRandom(seed) {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

const WORDS = 'the quick brown fox jumps over a lazy dog while seven wizards quietly pack boxes of jam'.split(' ');

/** Words and single spaces, at least `length` characters: what the session types. */
export function textToType(random, length) {
  let text = '';
  while (text.length < length) text += (text ? ' ' : '') + WORDS[Math.floor(random() * WORDS.length)];
  return text;
}

/**
 * The text of a plain-text note as read back, made comparable with what was
 * typed: a space typed last may come back as a no-break space, and the note
 * ends with a line break of its own.
 */
export function normaliseNoteText(text) {
  return text.replace(/\u00a0/g, ' ').replace(/\r?\n$/, '');
}

/**
 * Compares what was typed before a kill with what Restore gave back.
 *
 * `typed` lists the keys in the order pressed, each { char, at } with the
 * time it was pressed (ms, the same clock as `killedAt`). Every key pressed
 * more than `graceMs` before the kill is due: it must be in the restored
 * text, in order. Keys pressed later may be missing, and only from the end.
 *
 * Returns { typed, due, kept, missingDue, foreign, oldestLostAgeMs }:
 * `kept` is how many typed keys the restored text starts with, `missingDue`
 * how many due keys are not among them, `foreign` whether the restored text
 * holds anything after them (characters never typed, or typed ones out of
 * order), and `oldestLostAgeMs` how long before the kill the first key that is
 * missing was pressed (null when none is).
 *
 * With `draftTakenAt`, when the restored draft was taken, it tells the two
 * ways to lose a key apart: `draftAgeMs`, how old that draft was at the kill
 * (drafts taken too seldom, or written too slowly), and `unseenMs`, how long
 * before the draft was taken the first key missing from it had been pressed
 * (the page had not had that key yet; 0 when none is missing that way).
 */
export function lossOfKill({ typed, restored, killedAt, graceMs = 2000, draftTakenAt = null }) {
  const due = typed.filter((key) => key.at <= killedAt - graceMs).length;
  let kept = 0;
  while (kept < typed.length && kept < restored.length && restored[kept] === typed[kept].char) kept++;
  const firstLost = kept < typed.length ? typed[kept] : null;
  return {
    typed: typed.length,
    due,
    kept,
    missingDue: Math.max(0, due - kept),
    foreign: restored.length > kept,
    oldestLostAgeMs: firstLost ? killedAt - firstLost.at : null,
    draftAgeMs: draftTakenAt === null ? null : killedAt - draftTakenAt,
    unseenMs: draftTakenAt === null ? null : Math.max(0, firstLost ? draftTakenAt - firstLost.at : 0),
  };
}

// Words of a text, counted as split(/\s+/) on the trimmed text would count them, without making
// the pieces; isTrimmedChar is that same white-space set.

import { isTrimmedChar } from './text.js';

export function countWordsInText(text) {
  let words = 0;
  let inWord = false;
  for (let i = 0; i < text.length; i++) {
    const code = text.charCodeAt(i);
    const space = code > 32 && code < 127 ? false : isTrimmedChar(code);
    if (!space && !inWord) words++;
    inWord = !space;
  }
  return words;
}

// Edits that reach a large document's held chunks (document-window.js): an edit over the whole
// document selected, which replaces all of it, and Replace All. The engine's undo knows only what
// it changed in the editor, and laying the whole document out in the editor would hold the page
// for seconds, so such an edit is an undo step of the engine's over the window's content and a
// change of the held chunks made beside it. The two are tied by the nodes the engine's step took
// out of the editor: an undo that brings them back puts the held chunks back as they were, and a
// redo that takes them out again makes the held chunks' change again.
//
// An edit: { done (not undone), window (the editor's top-level nodes before the step), sentinels
// (the nodes the step took out of the editor), and either held (a whole replacement: the held
// sides not in force, { before, after }) or pairs (Replace All: [original, replaced] top-level
// nodes of the held chunks) with inserted (the top-level nodes the step put in) }.
//
// The engine's steps put nodes back before the sibling that followed them when the step was
// made, or last when none did, and lose them when that sibling is held out by then. So the
// editor holds nothing but the window when such an edit is made and when it is redone, and what
// an undo of Replace All puts back is moved between the neighbours of what it took out.

// Work per task while Replace All goes through a document's blocks.

import { nodeChars, nodeMarkup } from './markup-nodes.js';
import { blocksMoving, documentNodes, settleDeferredAddresses, windowOf } from './document-blocks.js';
import {
  adjustDocumentWindow,
  bringChunkIn,
  bringWindowTo,
  holdChunk,
  keepingViewStill,
  onDocumentWindowOpen,
  setWindowPadding,
} from './document-window.js';
import {
  leaveWholeSelection,
  selectWholeDocument,
  selectWindowContent,
  selectionCoversWindow,
} from './whole-document-selection.js';
import { nextFindTask } from './find-tasks.js';

const REPLACE_STEP_MS = 8;

const emptyHeldSide = () => ({ holder: document.createElement('div'), chunks: [] });

function watchHeldEdits(editor, win) {
  // An undo of Replace All under way: { edit, neighbours ([previous, next] of the nodes it takes
  // out) }; a redo of a held edit: { edit }.
  let undoing = null;
  let redoing = null;
  editor.addEventListener('beforeinput', (event) => {
    if (event.inputType === 'historyUndo') {
      const edit = win.heldEdits.findLast((e) => e.done);
      undoing = null;
      if (!edit?.pairs) return;
      bringNodesIn(editor, win, edit.inserted);
      undoing = { edit, neighbours: neighboursOf(editor, edit.inserted) };
    } else if (event.inputType === 'historyRedo') {
      const edit = win.heldEdits.find((e) => !e.done);
      redoing = null;
      if (!edit || !stepUndone(editor, edit)) return;
      bringNodesIn(editor, win, edit.window);
      const around = nodesAround(editor, edit.window);
      holdOutside(editor, win, win.before, around.before, true);
      holdOutside(editor, win, win.after, around.after, false);
      redoing = { edit };
    }
  });
  // Before the editor's other listeners: what they read of the document is whole again.
  editor.addEventListener(
    'input',
    (event) => {
      const type = event.inputType;
      if (type === 'historyUndo') {
        const edit = win.heldEdits.findLast((e) => e.done);
        const neighbours = undoing?.edit === edit ? undoing.neighbours : [null, null];
        undoing = null;
        if (edit && stepUndone(editor, edit)) undoHeldEdit(editor, win, edit, neighbours);
        return;
      }
      if (type === 'historyRedo') {
        const was = redoing;
        redoing = null;
        if (was && !stepUndone(editor, was.edit)) redoHeldEdit(editor, win, was.edit);
        return;
      }
      if (win.pendingHeldEdit) tieHeldEdit(editor, win);
      // A new step: the engine can redo nothing undone before it.
      if (win.heldEdits.some((e) => !e.done)) win.heldEdits = win.heldEdits.filter((e) => e.done);
    },
    true,
  );
}

// Whether the engine's step of `edit` is undone: the nodes it took out are in the editor again.
function stepUndone(editor, edit) {
  return edit.sentinels.some((node) => editor.contains(node));
}

function descendantsOf(root) {
  const nodes = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_ALL);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) nodes.push(node);
  return nodes;
}

// Starts a held edit whose engine step comes next, in this task: its input event ties the two.
function beginHeldEdit(editor, win, edit) {
  edit.done = true;
  edit.window = new Set(editor.childNodes);
  // Until the step is made, every node of the window may be one it takes out.
  edit.sentinels = descendantsOf(editor);
  win.heldEdits.push(edit);
  win.pendingHeldEdit = edit;
  // An edit the engine did not make (cancelled, or nothing to do) leaves the held chunks as they were.
  setTimeout(() => {
    if (win.pendingHeldEdit === edit) abandonHeldEdit(editor, win, edit);
  }, 0);
}

function tieHeldEdit(editor, win) {
  const edit = win.pendingHeldEdit;
  win.pendingHeldEdit = null;
  if (edit.pairs) edit.inserted = Array.from(editor.childNodes);
  edit.sentinels = edit.sentinels.filter((node) => !editor.contains(node));
  // A step that took nothing out could not be told apart from others when undone.
  if (edit.sentinels.length === 0) abandonHeldEdit(editor, win, edit);
}

function abandonHeldEdit(editor, win, edit) {
  if (win.pendingHeldEdit === edit) win.pendingHeldEdit = null;
  win.heldEdits = win.heldEdits.filter((e) => e !== edit);
  if (edit.held) setHeldSides(editor, win, edit.held.before, edit.held.after);
  else swapHeldPairs(editor, edit.pairs, false);
}

// An edit over the whole document selected is about to be made in the window: the held chunks
// leave the document with it.
export function holdWholeDocumentReplacement(editor) {
  const win = windowOf(editor);
  if (!win) return;
  leaveWholeSelection(editor);
  const edit = { held: { before: win.before, after: win.after }, pairs: null };
  setHeldSides(editor, win, emptyHeldSide(), emptyHeldSide());
  beginHeldEdit(editor, win, edit);
}

function setHeldSides(editor, win, before, after) {
  win.before = before;
  win.after = after;
  setWindowPadding(editor, win);
  heldChunksChanged(editor);
}

// The document's parts and the find bar's text of it are another document's now.
function heldChunksChanged(editor) {
  blocksMoving(editor, 'replaced')();
}

// Puts the replaced nodes of the held chunks in place of the originals (or back), wherever the
// window's moves have taken them since.
function swapHeldPairs(editor, pairs, forward) {
  for (const [original, replaced] of pairs) {
    const [from, to] = forward ? [original, replaced] : [replaced, original];
    if (from.parentNode) from.replaceWith(to);
  }
  heldChunksChanged(editor);
}

// The engine's undo and redo act on the nodes its step changed, which the window's moves may
// have taken out with chunks no edit marked.
function bringNodesIn(editor, win, nodes) {
  const held = (side) => Array.from(nodes).some((node) => side.holder.contains(node));
  if (held(win.before)) {
    keepingViewStill(editor, () => {
      while (win.before.chunks.length > 0 && held(win.before)) bringChunkIn(editor, win, win.before);
    });
  }
  while (win.after.chunks.length > 0 && held(win.after)) bringChunkIn(editor, win, win.after);
}

// The editor's top-level nodes just before and just after `nodes` (a run of them), if any.
function neighboursOf(editor, nodes) {
  const inEditor = Array.from(nodes).filter((node) => node.parentNode === editor);
  if (inEditor.length === 0) return [null, null];
  return [inEditor[0].previousSibling, inEditor[inEditor.length - 1].nextSibling];
}

// Moves the editor's top-level `nodes` between `neighbours`, where an undo or a redo of the engine's
// should have put them.
function placeBetween(editor, nodes, [previous, next]) {
  const placed = nodes.filter((node) => node.parentNode === editor);
  if (placed.length === 0) return;
  if (next?.parentNode === editor && placed[placed.length - 1].nextSibling !== next) next.before(...placed);
  else if (!next && previous?.parentNode === editor && placed[0].previousSibling !== previous)
    previous.after(...placed);
}

// The editor's top-level nodes that are not among `nodes`, before the first of them and after it.
function nodesAround(editor, nodes) {
  const before = [];
  const after = [];
  let seen = false;
  for (const node of editor.childNodes) {
    if (nodes.has(node)) seen = true;
    else (seen ? after : before).push(node);
  }
  return { before, after };
}

// Moves top-level nodes of the editor out to a held side, as one chunk, at its window end.
function holdOutside(editor, win, side, nodes, toBefore) {
  if (nodes.length === 0) return;
  const chars = nodes.reduce((sum, node) => sum + nodeChars(node), 0);
  holdChunk(editor, win, side, nodes, { chars, height: chars * win.pixelsPerChar, measured: false }, toBefore);
}

// The window's content before the edit is back in the editor: whatever else the editor holds
// belongs to the edit's document, which is held aside for a redo.
function undoHeldEdit(editor, win, edit, neighbours) {
  edit.done = false;
  if (edit.pairs) {
    placeBetween(editor, Array.from(edit.window), neighbours);
    swapHeldPairs(editor, edit.pairs, false);
    return;
  }
  const replaced = { before: win.before, after: win.after };
  const around = nodesAround(editor, edit.window);
  holdOutside(editor, win, replaced.before, around.before, true);
  holdOutside(editor, win, replaced.after, around.after, false);
  keepingViewStill(editor, () => setHeldSides(editor, win, edit.held.before, edit.held.after));
  edit.held = replaced;
  // The engine selects what its undo brought back: the whole document, as it was selected.
  if (selectionCoversWindow(editor)) selectWholeDocument(editor);
  adjustDocumentWindow(editor);
}

// The window's content before the edit was all the editor held (see watchHeldEdits): the held
// sides are the edit's again.
function redoHeldEdit(editor, win, edit) {
  edit.done = true;
  if (edit.pairs) {
    // The engine's step may keep a node of the window and change what is in it.
    edit.inserted = Array.from(editor.childNodes);
    swapHeldPairs(editor, edit.pairs, true);
    return;
  }
  const original = { before: win.before, after: win.after };
  setHeldSides(editor, win, edit.held.before, edit.held.after);
  edit.held = original;
}

// A copy of a top-level node with every match of `pattern` in each of its texts replaced, or
// null when it has none.
export function replacedCopy(node, pattern, replacement) {
  const texts = node.nodeType === Node.TEXT_NODE ? [node] : textNodesOf(node);
  let changed = null;
  for (let i = 0; i < texts.length; i++) {
    const text = texts[i].data.replace(pattern, () => replacement);
    if (text !== texts[i].data) (changed ||= new Map()).set(i, text);
  }
  if (!changed) return null;
  const copy = node.cloneNode(true);
  const copies = copy.nodeType === Node.TEXT_NODE ? [copy] : textNodesOf(copy);
  for (const [i, text] of changed) copies[i].data = text;
  return copy;
}

function textNodesOf(root) {
  const texts = [];
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) texts.push(node);
  return texts;
}

// Replace All in a large document: its blocks are gone through in steps, held ones where they
// are (detached, so nothing is laid out); then, in one task, the held blocks with matches give
// way to their replaced copies and the window's content to its replaced markup, as one step of
// the engine's undo (the window is brought to a match first, should it hold none). `run` is
// { stopped () }: checked between steps. Calls `done` with the number of blocks replaced, or
// null when the document changed meanwhile (nothing is replaced then).
export function replaceAllInDocumentWindow(editor, pattern, replacement, run, progress, done) {
  const win = windowOf(editor);
  // Images whose addresses are still to be put in would be copied without them.
  settleDeferredAddresses();
  const startCount = win.editCount;
  const nodes = documentNodes(editor);
  const pairs = new Map();
  let next = 0;
  const step = () => {
    if (run.stopped()) return;
    if (!editor.isConnected || win.editCount !== startCount) return done(null);
    const deadline = performance.now() + REPLACE_STEP_MS;
    while (next < nodes.length && performance.now() < deadline) {
      for (const end = Math.min(nodes.length, next + 16); next < end; next++) {
        const copy = replacedCopy(nodes[next], pattern, replacement);
        if (copy) pairs.set(nodes[next], copy);
      }
    }
    if (next < nodes.length) {
      progress(next / nodes.length);
      nextFindTask(step);
      return;
    }
    done(finishReplaceAll(editor, win, pairs));
  };
  step();
}

function finishReplaceAll(editor, win, pairs) {
  if (pairs.size === 0) return 0;
  if (!Array.prototype.some.call(editor.childNodes, (node) => pairs.has(node))) {
    bringWindowTo(editor, pairs.keys().next().value);
  }
  const windowNodes = Array.from(editor.childNodes);
  const markup = windowNodes.map((node) => nodeMarkup(pairs.get(node) || node)).join('');
  const held = Array.from(pairs).filter(([original]) => !editor.contains(original));
  const edit = { held: null, pairs: held };
  swapHeldPairs(editor, held, true);
  beginHeldEdit(editor, win, edit);
  editor.focus({ preventScroll: true });
  selectWindowContent(editor);
  document.execCommand('insertHTML', false, markup);
  if (win.pendingHeldEdit === edit) tieHeldEdit(editor, win);
  return pairs.size;
}

onDocumentWindowOpen(watchHeldEdits);

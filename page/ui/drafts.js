// Drafts of unsaved documents, kept in the page's IndexedDB so that a crash, a killed process or
// a web process that died loses nothing typed more than two seconds ago (see core/draft-records.js
// for the records). Every edit calls scheduleDraft, which only notes the tab (and the row, in a
// grid) and arms the one timer: the writing happens later, off the typing path. Each load of the
// page is a run with an id of its own; drafts that an earlier run left behind are offered on the
// welcome screen until the user restores or discards them.

import { joinedBytes } from '../core/text-file.js';
import { gridRowAt } from '../core/grid-model.js';
import { compactGridLayout, compactGridStores } from '../core/compact-grid.js';
import {
  DRAFT_PAUSE_MS,
  DRAFT_SOURCE_SPAN,
  draftDocumentContent,
  draftDueTime,
  draftKey,
  draftKeyRun,
  draftOfferText,
  draftRecord,
  draftsAfterRestart,
  draftsToOffer,
  isByteArray,
  restartNoticeText,
  tabsNotBroughtBack,
  restoredDraftContent,
} from '../core/draft-records.js';
import { onTabEvent } from './tab-events.js';
import { flushPendingViewEdits, viewOf } from './views.js';
import { activeTabId, addTab, tabs, takeTabId } from './state.js';
import { switchTab } from './tabs.js';
import { pendingEdit, storePendingEdit } from './large-documents.js';
import { documentPartMarkup } from './document-parts.js';

const DRAFT_DB_NAME = 'nolvi-drafts';
const DRAFT_DB_VERSION = 1;
const DRAFT_STORES = ['drafts', 'contents', 'sources', 'rows'];
// The bytes of a grid read from a file are stored in parts of this many.
export const DRAFT_SOURCE_PART_BYTES = 1 << 18;
// After a failed write the pending drafts are tried again this much later, or at the next edit.
const DRAFT_RETRY_MS = 10000;

export const draftRun = {
  id: Date.now().toString(36) + '-' + Math.random().toString(36).slice(2, 10),
  started: Date.now(),
};

// Tabs with changes not written yet: tab -> { rows }, the changed rows of a grid kept as its
// text (a Set), or null when which rows changed is not known (every row the grid holds as a
// list is written then).
export const pendingDrafts = new Map();
let pendingSince = null;
let lastDraftChange = 0;
// The order of the tabs or the active one changed: every draft's record is written again.
let draftOrderChanged = false;
// Tabs of this run whose draft is in storage: tab -> { kind, grid (the grid's store whose
// changed rows are stored), time, sourceBase (of the grid's source its record names) }.
export const draftedTabs = new Map();
// Tabs whose grid has its source text stored: tab -> { grid (the grid's store), base (the number
// of its first part) }; the tab whose source is being written; and the last base taken.
const storedSources = new Map();
let sourceInWrite = null;
let draftSourceBase = 0;
// The large document on screen keeps its draft in parts (document-parts.js): tab -> the ids of
// its parts in storage; and the tab whose parts are being written ahead of its draft's record.
const storedDocumentParts = new Map();
let documentPartsInWrite = null;
// A draft's new parts, up to this many, are written with its record; more (the first draft of
// a large document) are written ahead, a part at a time, so no write holds the page.
const DRAFT_PARTS_WITH_RECORD = 4;
// The tabs of the write under way, and keys of earlier runs to delete with the next write.
export let draftsInWrite = new Set();
let draftsToRetire = [];
export let draftTimer = null;
// How long each stretch of draft work held the page (ms), the latest last: drafts must never
// cost a keystroke its frame, and the benchmark reads these.
export const draftWorkTimes = [];
const DRAFT_WORK_TIMES_KEPT = 200;
let draftQueue = Promise.resolve(true);
let draftDb = null;
// The drafts of earlier runs on offer ({ drafts, active, time } of draftsToOffer), or null.
export let draftOffer = null;
export let draftOfferBusy = false;

export const draftElements = {
  offer: document.getElementById('draftOffer'),
  title: document.getElementById('draftOfferTitle'),
  time: document.getElementById('draftOfferTime'),
  names: document.getElementById('draftOfferNames'),
  notice: document.getElementById('draftNotice'),
  restart: document.getElementById('restartNotice'),
  restartText: document.getElementById('restartNoticeText'),
};

export function scheduleDraft(tab, change) {
  let pending = pendingDrafts.get(tab);
  if (!pending) {
    pending = { rows: new Set() };
    pendingDrafts.set(tab, pending);
  }
  if (change && Number.isSafeInteger(change.row)) pending.rows?.add(change.row);
  else pending.rows = null;
  noteDraftChange();
}

// The order of the tabs or the active one changed: drafts record both.
function noteTabsChanged() {
  if (draftedTabs.size === 0 && pendingDrafts.size === 0) return;
  draftOrderChanged = true;
  noteDraftChange();
}

// Through the names, not the functions as they are now: the benchmark turns drafts off by
// putting a function of its own in scheduleDraft's place.
onTabEvent('edited', (tab, change) => scheduleDraft(tab, change));
onTabEvent('typing', (tab, change) => scheduleDraft(tab, change));
onTabEvent('arranged', () => {
  noteTabsChanged();
  noteOpenTabs();
});
onTabEvent('saved', (tab) => dropDraft(tab));
onTabEvent('closed', (tab) => dropDraft(tab));

function noteDraftChange() {
  lastDraftChange = performance.now();
  if (pendingSince === null) pendingSince = lastDraftChange;
  if (draftTimer === null) draftTimer = setTimeout(onDraftTimer, DRAFT_PAUSE_MS);
}

// Writes once changes have paused, or once the first pending change has waited long enough.
export function onDraftTimer() {
  draftTimer = null;
  if (pendingSince === null) return;
  const wait = draftDueTime(pendingSince, lastDraftChange) - performance.now();
  if (wait > 1) draftTimer = setTimeout(onDraftTimer, wait);
  else queueDraftTask(writePendingDrafts);
}

// Resolves once every pending draft is written: true, or false when storage failed.
export function flushDrafts() {
  clearTimeout(draftTimer);
  draftTimer = null;
  return queueDraftTask(writePendingDrafts);
}

// Storage work runs one task at a time, in the order asked. A task resolves to whether it
// succeeded and never rejects.
function queueDraftTask(task) {
  const done = draftQueue.then(task).catch(() => false);
  draftQueue = done;
  return done;
}

function openDraftDb() {
  if (draftDb) return Promise.resolve(draftDb);
  return new Promise((resolve) => {
    let request;
    try {
      request = indexedDB.open(DRAFT_DB_NAME, DRAFT_DB_VERSION);
    } catch {
      resolve(null);
      return;
    }
    request.onupgradeneeded = () => {
      const db = request.result;
      const names = db.objectStoreNames;
      if (!names.contains('drafts')) db.createObjectStore('drafts', { keyPath: 'key' }).createIndex('run', 'run');
      if (!names.contains('contents')) db.createObjectStore('contents', { keyPath: 'key' });
      if (!names.contains('sources')) db.createObjectStore('sources', { keyPath: ['key', 'part'] });
      if (!names.contains('rows')) db.createObjectStore('rows', { keyPath: ['key', 'row'] });
    };
    request.onsuccess = () => {
      const db = request.result;
      // Another version of the page asks for the database: give it up, and open it again later.
      db.onversionchange = () => {
        db.close();
        if (draftDb === db) draftDb = null;
      };
      db.onclose = () => {
        if (draftDb === db) draftDb = null;
      };
      draftDb = db;
      resolve(db);
    };
    request.onerror = () => resolve(null);
  });
}

// Runs `work(stores)` in one transaction over every store; resolves once it is committed.
export async function draftTransaction(mode, work) {
  const db = await openDraftDb();
  if (!db) throw new DOMException('IndexedDB cannot be opened', 'UnknownError');
  return new Promise((resolve, reject) => {
    const tx = db.transaction(DRAFT_STORES, mode);
    let result;
    tx.oncomplete = () => resolve(result);
    tx.onabort = () => reject(tx.error || new DOMException('The transaction was aborted', 'AbortError'));
    try {
      const stores = Object.fromEntries(DRAFT_STORES.map((name) => [name, tx.objectStore(name)]));
      work(stores, (value) => {
        result = value;
      });
    } catch (error) {
      try {
        tx.abort();
      } catch {
        // already ending
      }
      reject(error);
    }
  });
}

// Runs `step(stores)` again each time the request it made last has succeeded, until it makes
// none (returns null), all in one transaction: each step runs in a task of its own, so the page
// paints between them, and the transaction commits once, at the end.
// A step puts parts until it has taken this long: a request's round trip costs more than a part.
const DRAFT_STEP_MS = 6;

function draftTransactionInSteps(step) {
  return draftTransaction('readwrite', (stores) => {
    const next = () => {
      const request = step(stores);
      if (request) request.onsuccess = next;
    };
    next();
  });
}

// Rows and source parts of a draft are keyed [draft key, number].
const draftPartsRange = (key) => IDBKeyRange.bound([key, -Infinity], [key, Infinity]);

function deleteDraftKeys(stores, keys) {
  for (const key of keys) {
    stores.drafts.delete(key);
    stores.contents.delete(key);
    stores.sources.delete(draftPartsRange(key));
    stores.rows.delete(draftPartsRange(key));
  }
}

// Whether a tab's content is a grid kept as its text (see compact-grid.js) whose text is not in
// storage yet.
function needsDraftSource(tab) {
  const grid = compactGridStores.get(tab.content);
  return grid !== undefined && storedSources.get(tab)?.grid !== grid;
}

// The parts of the large document on screen in `tab`, and those of them not in storage yet; null
// when the tab's draft is its content as one text.
function draftDocumentParts(tab) {
  const parts = viewOf(tab).contentParts?.(tab);
  if (!parts) return null;
  const stored = storedDocumentParts.get(tab);
  return { parts, unstored: stored ? parts.filter((part) => !stored.has(part.id)) : parts };
}

function needsDraftParts(tab) {
  const inParts = draftDocumentParts(tab);
  return inParts !== null && inParts.unstored.length > DRAFT_PARTS_WITH_RECORD;
}

const draftNotReady = (tab) => needsDraftSource(tab) || needsDraftParts(tab);

// The cell of `tab`'s grid being typed into, when its text differs from the cell's: the grid
// holds it only once the edit ends, and a draft keeps it meanwhile.
function draftedGridEdit(tab) {
  return viewOf(tab).editUnderWay?.(tab) ?? null;
}

// Whether a tab holds work its file does not: edits, or a cell being typed into.
const hasUnsavedWork = (tab) => tab.modified || draftedGridEdit(tab) !== null;

// Writes what is pending: first the drafts that are ready in one transaction, then what the
// others need written ahead, a part per transaction (a part's copy takes milliseconds, the
// whole at once would hold the page for a second or more): the source text of grids edited for
// the first time, the parts of large documents; then the drafts of those tabs.
export async function writePendingDrafts() {
  if (!(await commitDrafts())) return false;
  const waiting = Array.from(pendingDrafts.keys()).filter((tab) => hasUnsavedWork(tab) && tabs.includes(tab));
  if (!waiting.some(draftNotReady)) return true;
  for (const tab of waiting) {
    if (needsDraftSource(tab) && !(await writeDraftSource(tab))) return false;
    if (needsDraftParts(tab) && !(await writeDraftDocumentParts(tab))) return false;
  }
  return commitDrafts();
}

// Writes the parts of a large document that are not in storage, a batch per transaction, until
// few enough are left to go with the draft's record. Edits meanwhile make new parts, which the
// next round takes.
async function writeDraftDocumentParts(tab) {
  const key = draftKey(draftRun.id, tab.id);
  if (!storedDocumentParts.has(tab)) storedDocumentParts.set(tab, new Set());
  const stored = storedDocumentParts.get(tab);
  documentPartsInWrite = tab;
  // The ids put in this transaction: in storage once it commits.
  const written = [];
  const writtenNow = new Set();
  try {
    await draftTransactionInSteps((stores) => {
      if (documentPartsInWrite !== tab) return null;
      const start = performance.now();
      const inParts = draftDocumentParts(tab);
      const unstored = inParts ? inParts.unstored.filter((part) => !writtenNow.has(part.id)) : [];
      let request = null;
      for (const part of unstored.slice(0, Math.max(0, unstored.length - DRAFT_PARTS_WITH_RECORD))) {
        request = stores.sources.put({ key, part: part.id, text: documentPartMarkup(part) });
        written.push(part.id);
        writtenNow.add(part.id);
        if (performance.now() - start > DRAFT_STEP_MS) break;
      }
      noteDraftWork(start);
      return request;
    });
    // The draft was dropped meanwhile (its parts go with it).
    if (documentPartsInWrite !== tab || storedDocumentParts.get(tab) !== stored) return true;
    for (const id of written) stored.add(id);
    return true;
  } catch (error) {
    draftWriteFailed(error);
    return false;
  } finally {
    if (documentPartsInWrite === tab) documentPartsInWrite = null;
  }
}

// The copy of a large source goes on while the user types: copying a part, here and in the
// storage process, took the frame from keys that came meanwhile. While the user is at work a
// part goes just after the frame that showed their last input, the moment the next is least
// likely; after a pause of this long the parts follow one another.
const DRAFT_INPUT_QUIET_MS = 300;
let lastUserInput = -Infinity;
let resumeAfterInput = null;

function noteUserInput() {
  lastUserInput = performance.now();
  const resume = resumeAfterInput;
  resumeAfterInput = null;
  if (resume) requestAnimationFrame(() => setTimeout(resume, 0));
}

for (const type of ['keydown', 'pointerdown', 'wheel']) {
  addEventListener(type, noteUserInput, { capture: true, passive: true });
}

export function userAtWork() {
  return performance.now() - lastUserInput < DRAFT_INPUT_QUIET_MS;
}

export function draftSourceTurn() {
  const quietIn = lastUserInput + DRAFT_INPUT_QUIET_MS - performance.now();
  if (quietIn <= 0) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => {
      resumeAfterInput = null;
      resolve();
    }, quietIn);
    resumeAfterInput = () => {
      clearTimeout(timer);
      resolve();
    };
  });
}

// One buffer carries every part to storage: a put copies its value before it returns, and a
// fresh copy per part left the whole source as garbage in the web process until collected.
let draftSourceBuffer = null;

// (A short last part is a copy of its own, since a stored view would carry its whole buffer.)
function draftSourcePart(bytes, at) {
  if (bytes.length - at < DRAFT_SOURCE_PART_BYTES) return bytes.slice(at);
  draftSourceBuffer ??= new Uint8Array(DRAFT_SOURCE_PART_BYTES);
  draftSourceBuffer.set(bytes.subarray(at, at + DRAFT_SOURCE_PART_BYTES));
  return draftSourceBuffer;
}

// The source is copied in transactions of its own under a fresh base, so that the copy can wait
// for the user: the draft's record goes on naming the last whole copy until this one is done.
async function writeDraftSource(tab) {
  const grid = compactGridStores.get(tab.content);
  const key = draftKey(draftRun.id, tab.id);
  const { bytes } = grid;
  draftSourceBase += DRAFT_SOURCE_SPAN;
  const base = draftSourceBase;
  sourceInWrite = tab;
  try {
    let part = 0;
    const copied = () => part > 0 && part * DRAFT_SOURCE_PART_BYTES >= bytes.length;
    while (!copied()) {
      await draftSourceTurn();
      // Its draft was dropped meanwhile, with every part of it.
      if (sourceInWrite !== tab) return true;
      // A part while the user is at work; while they pause, parts until they are back (a
      // transaction's commit costs more than a part).
      const first = part;
      await draftTransactionInSteps((stores) => {
        if (sourceInWrite !== tab || copied() || (part > first && userAtWork())) return null;
        const start = performance.now();
        const request = stores.sources.put({
          key,
          part: base + part,
          bytes: draftSourcePart(bytes, part * DRAFT_SOURCE_PART_BYTES),
        });
        part++;
        noteDraftWork(start);
        return request;
      });
    }
  } catch (error) {
    if (sourceInWrite === tab) sourceInWrite = null;
    draftWriteFailed(error);
    return false;
  }
  if (sourceInWrite === tab) storedSources.set(tab, { grid, base });
  sourceInWrite = null;
  return true;
}

// Writes the drafts of the pending tabs that are ready and the records of every drafted tab
// (their order and which one is active), deletes the drafts of tabs that are no longer modified
// or open, and the keys of earlier runs whose tabs were restored: all in one transaction, so
// that a draft is either whole or not there at all.
async function commitDrafts() {
  const start = performance.now();
  const gone = (tab) => !hasUnsavedWork(tab) || !tabs.includes(tab);
  for (const tab of pendingDrafts.keys()) if (gone(tab)) pendingDrafts.delete(tab);
  const stale = Array.from(draftedTabs.keys()).filter(gone);
  const ready = Array.from(pendingDrafts.keys()).filter((tab) => !draftNotReady(tab));
  // Restored tabs replace the earlier run's drafts once all of them are written.
  const retiring = ready.length === pendingDrafts.size ? draftsToRetire : [];
  if (ready.length === 0 && !draftOrderChanged && retiring.length === 0 && stale.length === 0) {
    return true;
  }
  // A large document keeps its markup in the editor until something reads it; kept in parts,
  // its draft takes the parts instead.
  if (pendingEdit && pendingDrafts.has(pendingEdit.tab) && !draftDocumentParts(pendingEdit.tab)) {
    storePendingEdit();
  }
  const batch = new Map(ready.map((tab) => [tab, pendingDrafts.get(tab)]));
  for (const tab of ready) pendingDrafts.delete(tab);
  if (pendingDrafts.size === 0) pendingSince = null;
  draftOrderChanged = false;
  if (retiring.length > 0) draftsToRetire = [];
  // A tab whose draft is dropped meanwhile leaves this set, and its draft is not kept.
  draftsInWrite = new Set([...batch.keys(), ...draftedTabs.keys()]);
  const time = Date.now();
  const written = new Map();
  // tab -> the ids of its parts in storage once the transaction is committed (an empty set: the
  // draft is its content as one text).
  const partsWritten = new Map();
  try {
    await draftTransaction('readwrite', (stores) => {
      deleteDraftKeys(stores, retiring);
      deleteDraftKeys(
        stores,
        stale.map((tab) => draftKey(draftRun.id, tab.id)),
      );
      tabs.forEach((tab, order) => {
        // A grid whose new source is not stored yet keeps its last draft meanwhile.
        if (!hasUnsavedWork(tab) || !draftsInWrite.has(tab) || needsDraftSource(tab)) return;
        const info = draftedTabs.get(tab) || {};
        const grid = compactGridStores.get(tab.content);
        const changed = batch.get(tab);
        const record = draftRecord(draftRun, tab, {
          order,
          active: tab.id === activeTabId,
          time: changed ? time : info.time,
          grid,
          editing: draftedGridEdit(tab),
          sourceBase: storedSources.get(tab)?.base,
        });
        stores.drafts.put(record);
        written.set(
          tab,
          changed ? { kind: record.kind, grid: grid || null, time, sourceBase: record.sourceBase } : info,
        );
        if (changed) putDraftContent(stores, record.key, tab, grid, changed.rows, info, partsWritten);
      });
      noteDraftWork(start);
    });
  } catch (error) {
    for (const [tab, changed] of batch) {
      if (!draftsInWrite.has(tab)) continue;
      const pending = pendingDrafts.get(tab);
      if (!pending) pendingDrafts.set(tab, changed);
      else if (!changed.rows) pending.rows = null;
      else if (pending.rows) for (const row of changed.rows) pending.rows.add(row);
    }
    draftsToRetire = retiring.concat(draftsToRetire);
    draftOrderChanged = true;
    draftsInWrite = new Set();
    draftWriteFailed(error);
    return false;
  }
  for (const tab of stale) {
    draftedTabs.delete(tab);
    storedDocumentParts.delete(tab);
  }
  for (const [tab, info] of written) if (draftsInWrite.has(tab)) draftedTabs.set(tab, info);
  for (const [tab, ids] of partsWritten) {
    if (!draftsInWrite.has(tab)) continue;
    if (ids.size > 0) storedDocumentParts.set(tab, ids);
    else storedDocumentParts.delete(tab);
  }
  draftsInWrite = new Set();
  showDraftNotice('');
  return true;
}

// Storage refused a write (full, or failing): the page says so and editing goes on; what is
// pending is tried again later.
function draftWriteFailed(error) {
  pendingSince ??= performance.now();
  if (draftTimer === null) draftTimer = setTimeout(onDraftTimer, DRAFT_RETRY_MS);
  showDraftNotice(
    error && error.name === 'QuotaExceededError'
      ? 'Storage is full: unsaved changes are not kept as drafts'
      : 'Unsaved changes could not be kept as drafts',
  );
}

// The draft of a grid kept as its text is that text and the rows that changed since; that of
// the large document on screen is the list of its parts, with the parts not in storage yet.
function putDraftContent(stores, key, tab, grid, rows, info, partsWritten) {
  if (!grid) {
    if (info.kind === 'text-grid') stores.rows.delete(draftPartsRange(key));
    const stored = storedDocumentParts.get(tab) || new Set();
    const inParts = draftDocumentParts(tab);
    if (!inParts) {
      if (info.kind === 'text-grid' || stored.size > 0) stores.sources.delete(draftPartsRange(key));
      stores.contents.put({ key, content: tab.content });
      partsWritten.set(tab, new Set());
      return;
    }
    const ids = new Set(inParts.parts.map((part) => part.id));
    for (const part of inParts.unstored) {
      stores.sources.put({ key, part: part.id, text: documentPartMarkup(part) });
    }
    for (const id of stored) if (!ids.has(id)) stores.sources.delete([key, id]);
    stores.contents.put({ key, parts: Array.from(ids) });
    partsWritten.set(tab, ids);
    return;
  }
  if (info.kind === 'content') stores.contents.delete(key);
  // The parts of earlier copies of the source, and of a copy left unfinished, go.
  const base = storedSources.get(tab).base;
  if (info.sourceBase !== base) {
    stores.sources.delete(IDBKeyRange.bound([key, -Infinity], [key, base], false, true));
    stores.sources.delete(IDBKeyRange.bound([key, base + DRAFT_SOURCE_SPAN], [key, Infinity]));
  }
  // Rows were inserted, deleted or sorted (or columns changed): the changed rows are stored anew
  // beside the grid's row order.
  const layout = compactGridLayout(grid);
  if (info.grid !== grid || (rows === null && layout)) {
    stores.rows.delete(draftPartsRange(key));
    rows = null;
  }
  if (rows === null) {
    if (layout) stores.contents.put({ key, layout });
    else stores.contents.delete(key);
  }
  for (const row of rows || grid.kept.keys()) {
    if (row >= tab.content.length) continue;
    const cells = grid.kept.has(row) ? grid.kept.get(row) : gridRowAt(tab.content, row);
    stores.rows.put({ key, row, cells: Array.isArray(cells) ? cells : null });
  }
}

// The draft of a tab goes (it was saved, or closed without saving). A tab still modified then
// (edited after the save began) starts a draft anew.
export function dropDraft(tab) {
  const writing = sourceInWrite === tab || documentPartsInWrite === tab;
  if (sourceInWrite === tab) sourceInWrite = null;
  if (documentPartsInWrite === tab) documentPartsInWrite = null;
  const forgotten = [
    pendingDrafts.delete(tab),
    draftedTabs.delete(tab),
    draftsInWrite.delete(tab),
    storedSources.delete(tab),
    storedDocumentParts.delete(tab),
  ];
  const known = writing || forgotten.some(Boolean);
  if (!known) return Promise.resolve(true);
  const key = draftKey(draftRun.id, tab.id);
  const done = queueDraftTask(() => draftTransaction('readwrite', (stores) => deleteDraftKeys(stores, [key])));
  if (tabs.includes(tab) && tab.modified) scheduleDraft(tab);
  return done;
}

function forgetRunDrafts() {
  clearTimeout(draftTimer);
  draftTimer = null;
  pendingDrafts.clear();
  draftedTabs.clear();
  storedSources.clear();
  sourceInWrite = null;
  storedDocumentParts.clear();
  documentPartsInWrite = null;
  draftsInWrite = new Set();
  pendingSince = null;
  draftOrderChanged = false;
}

// The user closes without saving: every draft of this run goes. Edits made afterwards are kept
// as drafts again.
export function hostDiscardDrafts() {
  forgetRunDrafts();
  return queueDraftTask(() =>
    draftTransaction('readwrite', (stores) => {
      stores.drafts.index('run').getAllKeys(IDBKeyRange.only(draftRun.id)).onsuccess = (event) =>
        deleteDraftKeys(stores, event.target.result);
    }).then(() => true),
  );
}

// Every draft goes, of this run and of earlier ones.
export function discardAllDrafts() {
  forgetRunDrafts();
  draftsToRetire = [];
  draftOffer = null;
  renderDraftOffer();
  return queueDraftTask(() =>
    draftTransaction('readwrite', (stores) => {
      for (const store of Object.values(stores)) store.clear();
    }).then(() => true),
  );
}

// For the host, before it closes the window: the names of the modified tabs, once their drafts
// are written. The host waits a few seconds for the answer; the first draft of a grid of
// hundreds of megabytes can take longer, so the names come by then all the same, and the
// writing goes on.
const HOST_ANSWER_WAIT_MS = 3000;

export async function hostUnsavedDocuments() {
  flushPendingViewEdits();
  await Promise.race([flushDrafts(), new Promise((resolve) => setTimeout(resolve, HOST_ANSWER_WAIT_MS))]);
  return tabs.filter((tab) => tab.modified).map((tab) => tab.name);
}

function noteDraftWork(start) {
  draftWorkTimes.push(performance.now() - start);
  if (draftWorkTimes.length > DRAFT_WORK_TIMES_KEPT) draftWorkTimes.shift();
}

function showDraftNotice(text) {
  const { notice } = draftElements;
  if (notice.textContent !== text) notice.textContent = text;
  notice.classList.toggle('hidden', !text);
}

// --- The offer of an earlier run's drafts -------------------------------------------------

// The host loads the page with this mark after its process stopped unexpectedly; the run that
// stopped is the one that last noted itself in local storage.
const PAGE_RESTARTED_MARK = '#restarted';
const DRAFT_RUN_STORAGE_KEY = 'nolvi-page-run';
// The tabs this run has open, { run, tabs: [{ tabId, name }] }: a restart names those without
// changes, which it cannot bring back.
const OPEN_TABS_STORAGE_KEY = 'nolvi-page-run-tabs';

function noteOpenTabs() {
  const open = { run: draftRun.id, tabs: tabs.map((tab) => ({ tabId: tab.id, name: tab.name })) };
  try {
    localStorage.setItem(OPEN_TABS_STORAGE_KEY, JSON.stringify(open));
  } catch {
    // A full or failing store only loses the names a restart would give.
  }
}

// The tabs run `run` had open, as noteOpenTabs kept them.
function openTabsOf(run) {
  try {
    const open = JSON.parse(localStorage.getItem(OPEN_TABS_STORAGE_KEY));
    if (open?.run !== run || !Array.isArray(open.tabs)) return [];
    return open.tabs.filter((tab) => tab && typeof tab.name === 'string');
  } catch {
    return [];
  }
}

// The run before this one, and this one noted in its place.
function takeLastRun() {
  try {
    const last = localStorage.getItem(DRAFT_RUN_STORAGE_KEY);
    localStorage.setItem(DRAFT_RUN_STORAGE_KEY, draftRun.id);
    return last;
  } catch {
    return null;
  }
}

export async function startDrafts() {
  const lastRun = takeLastRun();
  const restarted = location.hash === PAGE_RESTARTED_MARK;
  const stoppedTabs = restarted ? openTabsOf(lastRun) : [];
  // A reload of its own later is not a restart.
  if (restarted) history.replaceState(null, '', location.href.slice(0, -PAGE_RESTARTED_MARK.length));
  let records;
  try {
    records = await draftTransaction('readonly', (stores, setResult) => {
      stores.drafts.getAll().onsuccess = (event) => setResult(event.target.result);
    });
  } catch {
    showDraftNotice('Drafts cannot be kept: storage is not available');
    if (restarted) showRestartNotice(restartNoticeText(null));
    return;
  }
  records ||= [];
  if (restarted) {
    const { restore, offer } = draftsAfterRestart(records, draftRun.id, lastRun);
    const closed = tabsNotBroughtBack(stoppedTabs, restore?.drafts ?? []);
    draftOffer = offer;
    renderDraftOffer();
    const restored = restore ? await bringBackDrafts(restore) : 0;
    if (restored === null) {
      draftOffer = draftsToOffer(records, draftRun.id);
      renderDraftOffer();
    }
    showRestartNotice(restartNoticeText(restored, closed));
  } else {
    draftOffer = draftsToOffer(records, draftRun.id);
    renderDraftOffer();
  }
  // Parts an earlier run wrote for a draft it never finished (the first source part of a large
  // grid, say) belong to no draft.
  const keys = new Set(records.map((record) => record && record.key));
  queueDraftTask(() =>
    draftTransaction('readwrite', (stores) => {
      for (const store of [stores.contents, stores.sources, stores.rows]) {
        store.getAllKeys().onsuccess = (event) => {
          for (const key of event.target.result) {
            const draft = Array.isArray(key) ? key[0] : key;
            if (draftKeyRun(key) !== draftRun.id && !keys.has(draft)) store.delete(key);
          }
        };
      }
    }).then(() => true),
  );
}

// The bar over the page that says it was restarted; it stays until dismissed.
function showRestartNotice(text) {
  draftElements.restartText.textContent = text;
  draftElements.restart.classList.remove('hidden');
}

export function dismissRestartNotice() {
  draftElements.restart.classList.add('hidden');
}

function draftTimeText(time) {
  const date = new Date(time);
  if (date.toDateString() === new Date().toDateString()) {
    return 'Last changed today at ' + date.toLocaleTimeString([], { hour: '2-digit', minute: '2-digit' });
  }
  return 'Last changed ' + date.toLocaleString([], { dateStyle: 'medium', timeStyle: 'short' });
}

function renderDraftOffer() {
  const { offer, title, time, names } = draftElements;
  offer.classList.toggle('hidden', !draftOffer);
  if (!draftOffer) return;
  const text = draftOfferText(draftOffer);
  title.textContent = text.title;
  time.textContent = draftTimeText(draftOffer.time);
  const items = text.names.map((name) => {
    const item = document.createElement('li');
    item.textContent = name;
    return item;
  });
  if (text.more > 0) {
    const item = document.createElement('li');
    item.className = 'restore-more';
    item.textContent = 'and ' + text.more + ' more';
    items.push(item);
  }
  names.replaceChildren(...items);
}

function setDraftOfferBusy(busy) {
  draftOfferBusy = busy;
  for (const button of draftElements.offer.querySelectorAll('button')) button.disabled = busy;
}

// The stored parts of each draft, in the offer's order: { content }, or { bytes, rows } (or
// { text, rows } as an earlier version stored a grid's source).
export function readDraftParts(drafts) {
  return draftTransaction('readonly', (stores, setResult) => {
    const parts = drafts.map(() => ({}));
    setResult(parts);
    drafts.forEach((record, i) => {
      if (record.kind === 'content') {
        let contents = null;
        stores.contents.get(record.key).onsuccess = (event) => {
          contents = event.target.result || null;
        };
        // Requests of a transaction succeed in the order they were made.
        stores.sources.getAll(draftPartsRange(record.key)).onsuccess = (event) => {
          parts[i] = draftDocumentContent(contents, event.target.result);
        };
        return;
      }
      const base = record.sourceBase ?? 0;
      const range = IDBKeyRange.bound([record.key, base], [record.key, base + DRAFT_SOURCE_SPAN], false, true);
      stores.sources.getAll(range).onsuccess = (event) => {
        const sourceParts = event.target.result;
        const whole = sourceParts.length > 0 && sourceParts.every((entry, part) => entry.part === base + part);
        if (whole && sourceParts.every((entry) => isByteArray(entry.bytes))) {
          parts[i].bytes = joinedBytes(sourceParts.map((entry) => entry.bytes));
        } else if (whole && sourceParts.every((entry) => typeof entry.text === 'string')) {
          parts[i].text = sourceParts.map((entry) => entry.text).join('');
        }
      };
      stores.rows.getAll(draftPartsRange(record.key)).onsuccess = (event) => {
        parts[i].rows = event.target.result;
      };
      stores.contents.get(record.key).onsuccess = (event) => {
        if (event.target.result) parts[i].layout = event.target.result.layout;
      };
    });
  });
}

export async function restoreDrafts() {
  const offer = draftOffer;
  if (!offer || draftOfferBusy) return;
  await bringBackDrafts(offer, () => {
    draftOffer = null;
    renderDraftOffer();
  });
}

// Brings back the tabs of an offer as they were: modified, in order, the same one active, with
// new ids; `taken()` runs once their drafts are read. Their drafts are written for this run in
// the same transaction that deletes the earlier run's, so a crash at any moment leaves one copy
// of each. Resolves to how many came back, or null when the drafts could not be read.
async function bringBackDrafts(offer, taken = () => {}) {
  setDraftOfferBusy(true);
  let parts;
  try {
    parts = await readDraftParts(offer.drafts);
  } catch {
    setDraftOfferBusy(false);
    showDraftNotice('The unsaved documents could not be read; they are kept');
    return null;
  }
  const restored = [];
  let unreadable = 0;
  offer.drafts.forEach((record, i) => {
    let content;
    try {
      content = restoredDraftContent(record, parts[i]);
    } catch {
      content = null;
    }
    if (content === null) unreadable++;
    else restored.push({ record, content, active: i === offer.active });
  });
  taken();
  setDraftOfferBusy(false);
  let shown = null;
  for (const { record, content, active } of restored) {
    // As createTab makes a tab; its edit count says the content is not the file's as read.
    const file = record.file ?? null;
    const tab = {
      id: takeTabId(),
      name: record.name,
      type: record.type,
      content,
      modified: true,
      edits: Math.max(1, record.edits || 0),
      file,
      notice: file ? file.notice : '',
    };
    addTab(tab);
    pendingDrafts.set(tab, { rows: null });
    if (active || !shown?.active) shown = { tab, active };
  }
  draftsToRetire.push(...offer.drafts.map((record) => record.key));
  if (shown) switchTab(shown.tab.id);
  if (unreadable > 0) {
    showDraftNotice(unreadable + ' unsaved document' + (unreadable === 1 ? '' : 's') + ' could not be read');
  }
  await flushDrafts();
  return restored.length;
}

// Deletes the drafts of every earlier run.
export async function discardDrafts() {
  if (!draftOffer || draftOfferBusy) return;
  setDraftOfferBusy(true);
  const done = await queueDraftTask(() =>
    draftTransaction('readwrite', (stores) => {
      for (const store of Object.values(stores)) {
        store.getAllKeys().onsuccess = (event) => {
          for (const key of event.target.result) if (draftKeyRun(key) !== draftRun.id) store.delete(key);
        };
      }
    }).then(() => true),
  );
  setDraftOfferBusy(false);
  if (!done) {
    showDraftNotice('The unsaved documents could not be discarded');
    return;
  }
  draftOffer = null;
  renderDraftOffer();
}

// TEMPORARY, for the test bridge of app.js: lets a test replace draftSourceTurn.
export function replaceDraftSourceTurnForTests(value) {
  // eslint-disable-next-line no-func-assign
  draftSourceTurn = value;
}

// TEMPORARY, for the test bridge of app.js: lets a test replace onDraftTimer.
export function replaceOnDraftTimerForTests(value) {
  // eslint-disable-next-line no-func-assign
  onDraftTimer = value;
}

// TEMPORARY, for the test bridge of app.js: lets a test replace scheduleDraft.
export function replaceScheduleDraftForTests(value) {
  // eslint-disable-next-line no-func-assign
  scheduleDraft = value;
}

// TEMPORARY, for the test bridge of app.js: lets a test replace userAtWork.
export function replaceUserAtWorkForTests(value) {
  // eslint-disable-next-line no-func-assign
  userAtWork = value;
}

// TEMPORARY, for the test bridge of app.js: lets a test replace writePendingDrafts.
export function replaceWritePendingDraftsForTests(value) {
  // eslint-disable-next-line no-func-assign
  writePendingDrafts = value;
}

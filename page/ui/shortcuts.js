import { activeTabId } from './state.js';
import { closeTab, getActiveTab, newDocument } from './tabs.js';
import { cancelOpens, openFile, openJobs } from './opening.js';
import { saveFile } from './saving.js';
import { openFindBar } from './find-bar.js';

const SHORTCUT_ACTIONS = new Map([
  ['o', () => openFile()],
  ['s', () => saveFile()],
  ['n', () => newDocument()],
  ['f', () => openFindBar(false)],
  ['h', () => openFindBar(true)],
  [
    'w',
    () => {
      if (getActiveTab()) closeTab(activeTabId);
    },
  ],
]);

export function handleShortcutKey(event) {
  if (event.key === 'Escape' && openJobs.size > 0) {
    event.preventDefault();
    cancelOpens();
    return;
  }
  if (!event.ctrlKey && !event.metaKey) return;
  const action = SHORTCUT_ACTIONS.get(event.key);
  if (!action) return;
  event.preventDefault();
  action();
}

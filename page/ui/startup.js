import { startDrafts } from './drafts.js';
import { loadRecent, renderRecent } from './recent-files.js';
import { handleShortcutKey } from './shortcuts.js';
import { scheduleFontWarmUp } from './font-warmup.js';

loadRecent();
renderRecent();
startDrafts();
document.addEventListener('keydown', handleShortcutKey);
scheduleFontWarmUp();

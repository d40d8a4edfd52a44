// What happened to the tabs, announced by the tab store (state.js, tabs.js) to whoever keeps
// something about them: drafts, the status bar. The store knows none of them.
//   'created'    (tab)          a tab was made and added
//   'edited'     (tab, change)  the user changed a tab's content; `change` as noteEdit has it
//   'typing'     (tab, change)  a cell is being typed into; its content is not changed yet
//   'saved'      (tab)          a tab's file was written with every edit in it
//   'closed'     (tab)          a tab was taken out
//   'activated'  (tab | null)   another tab (or none) became the active one
//   'arranged'   ()             the tabs or the active one changed: what records them follows
//   'shown'      (tab | null)   the editor area now shows this tab (or the welcome screen)
const tabListeners = new Map();

export function onTabEvent(event, listener) {
  if (!tabListeners.has(event)) tabListeners.set(event, []);
  tabListeners.get(event).push(listener);
}

// Listeners run in the order they subscribed, at once: the store goes on only after each has
// kept what it needs (a closed tab's draft goes before another tab is shown).
export function emitTabEvent(event, ...details) {
  for (const listener of tabListeners.get(event) || []) listener(...details);
}

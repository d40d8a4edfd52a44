'use strict';
// Readings of the workspace page that several test files share.

// The four written fields of the status bar: file, modified, words, type.
function statusFields(app) {
  return app.js(() =>
    ['statusFile', 'statusModified', 'statusWords', 'statusType'].map((id) => document.getElementById(id).textContent));
}

// The tabs as the tab bar shows them, and the page's own record of them.
function tabState(app) {
  return app.js(() => ({
    ids: tabs.map((t) => t.id),
    activeTabId: nolviTest.activeTabId(),
    tabCounter: nolviTest.lastTabId(),
    shown: Array.from(document.querySelectorAll('#tabBar .tab'), (el) => ({
      text: el.querySelector('.tab-name').textContent + el.querySelector('.tab-modified').textContent,
      active: el.classList.contains('active'),
    })),
  }));
}

// Whether an element is rendered (laid out with a size), the way a user could see it.
function isShown(app, css) {
  return app.js((selector) => {
    const el = document.querySelector(selector);
    return !!el && el.isConnected && el.getClientRects().length > 0;
  }, css);
}

module.exports = { statusFields, tabState, isShown };

function renderSpreadsheet(area, tab) {
  area.replaceChildren();
  const container = document.createElement('div');
  container.className = 'spreadsheet';
  if (isEmptyGridContent(tab.content)) tab.content = createDefaultGrid();
  const grid = tab.content;
  // A large grid holds rows of strings by construction: checking would decode every row.
  if (!Array.isArray(grid) || (!compactGridStores.has(grid) && !grid.every(Array.isArray))) {
    throw new Error('This content is not a grid of rows and cannot be shown as a spreadsheet');
  }

  const table = document.createElement('table');
  const head = document.createElement('thead');
  const headerRow = document.createElement('tr');
  const corner = document.createElement('th');
  corner.className = 'row-header';
  headerRow.append(corner);
  const columns = gridRowAt(grid, 0).length;
  for (let c = 0; c < columns; c++) {
    const label = document.createElement('th');
    label.textContent = columnLabel(c);
    headerRow.append(label);
  }
  head.append(headerRow);
  const body = document.createElement('tbody');
  const windowed = grid.length >= WINDOWED_GRID_MIN_ROWS;
  if (!windowed) for (let r = 0; r < grid.length; r++) body.append(buildGridRow(tab, r));
  table.append(head, body);

  table.addEventListener('input', (ev) => {
    const cell = ev.target;
    const r = parseInt(cell.dataset.r, 10);
    const c = parseInt(cell.dataset.c, 10);
    if (Number.isNaN(r) || Number.isNaN(c)) return;
    // textContent drops whatever elements editing put into the cell: the grid holds text only.
    if (!setGridCell(tab.content, r, c, cell.textContent)) return;
    noteEdit(tab, { row: r });
    renderTabs();
  });
  // Cells hold plain text, so pasted or dropped markup never enters them.
  table.addEventListener('paste', (ev) => {
    ev.preventDefault();
    const text = ev.clipboardData ? ev.clipboardData.getData('text/plain') : '';
    if (text) document.execCommand('insertText', false, text);
  });
  table.addEventListener('drop', (ev) => ev.preventDefault());

  container.append(table);
  area.append(container);
  if (windowed) startGridWindow(container, headerRow, body, tab);
}

function buildGridRow(tab, r) {
  const row = gridRowAt(tab.content, r);
  const tr = document.createElement('tr');
  const rowHeader = document.createElement('td');
  rowHeader.className = 'row-header';
  rowHeader.textContent = String(r + 1);
  tr.append(rowHeader);
  for (let c = 0; c < row.length; c++) {
    const cell = document.createElement('td');
    cell.contentEditable = 'true';
    cell.dataset.r = String(r);
    cell.dataset.c = String(c);
    showCellText(cell, gridCellText(row[c]));
    tr.append(cell);
  }
  return tr;
}

// Spaces are part of a cell's text and show as they are. A cell with a line break shows it as a
// space instead: rows keep one height, which the windowed view of large grids relies on.
function showCellText(cell, text) {
  cell.textContent = text;
  const multiline = text.includes('\n');
  if (multiline !== cell.classList.contains('multiline')) cell.classList.toggle('multiline', multiline);
}

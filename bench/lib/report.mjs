// The benchmark's one table of figures.

/**
 * A figure to print. `value` null means it could not be measured and `note`
 * says why. `target`, when given, is { limit, atMost } and is only printed
 * beside the figure: the benchmark reports, it never fails on a target.
 */
export function figure(group, name, value, unit, { target, note, runs } = {}) {
  return { group, name, value, unit, target, note: note ?? '', runs };
}

export function notMeasured(group, name, unit, reason) {
  return figure(group, name, null, unit, { note: reason });
}

function formatNumber(value, unit) {
  if (unit === 'ms') return value < 10 ? value.toFixed(1) : Math.round(value).toString();
  if (unit === '×') return value.toFixed(3);
  if (unit === 'MiB' || unit === 'MiB/s') return value.toFixed(1);
  return String(value);
}

function verdict(value, target) {
  if (!target || value === null) return '';
  const met = target.atMost ? value <= target.limit : value >= target.limit;
  return met ? 'met' : 'MISSED';
}

function targetText(target, unit) {
  if (!target) return '';
  return `${target.atMost ? '≤' : '≥'} ${formatNumber(target.limit, unit)} ${unit}`;
}

/** Renders the figures as a fixed-width text table, grouped in the order given. */
export function renderTable(figures, title) {
  const header = ['figure', 'median', 'target', '', 'runs', 'note'];
  const lines = [];
  const rows = [];
  let group = null;
  for (const f of figures) {
    if (f.group !== group) {
      group = f.group;
      rows.push({ heading: group });
    }
    const value = f.value === null ? 'n/a' : `${formatNumber(f.value, f.unit)} ${f.unit}`;
    rows.push({
      cells: [
        '  ' + f.name,
        value,
        targetText(f.target, f.unit),
        verdict(f.value, f.target),
        f.runs ? String(f.runs) : '',
        f.note,
      ],
    });
  }
  const widths = header.map((h, i) =>
    Math.max(h.length, ...rows.filter((r) => r.cells).map((r) => [...r.cells[i]].length)),
  );
  const pad = (cells) =>
    cells
      .map((c, i) => (i === cells.length - 1 ? c : c + ' '.repeat(widths[i] - [...c].length)))
      .join(' | ')
      .trimEnd();
  lines.push(title, '');
  lines.push(pad(header));
  lines.push(widths.map((w) => '-'.repeat(w)).join('-+-'));
  for (const row of rows) lines.push(row.heading !== undefined ? row.heading : pad(row.cells));
  return lines.join('\n');
}

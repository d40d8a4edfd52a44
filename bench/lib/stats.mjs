// Summaries of repeated measurements.

/** Median of the finite numbers in `values`; null when there are none. */
export function median(values) {
  return percentile(values, 50);
}

/**
 * Nearest-rank percentile (0 < p <= 100) of the finite numbers in `values`;
 * null when there are none. Nearest rank keeps every reported figure one that
 * was actually measured, which matters for "worst" and for small samples.
 */
export function percentile(values, p) {
  const sorted = values.filter(Number.isFinite).sort((a, b) => a - b);
  if (sorted.length === 0) return null;
  const rank = Math.ceil((p / 100) * sorted.length);
  return sorted[Math.min(sorted.length, Math.max(1, rank)) - 1];
}

export function maximum(values) {
  const finite = values.filter(Number.isFinite);
  return finite.length === 0 ? null : Math.max(...finite);
}

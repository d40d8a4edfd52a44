// Scripts that run in the page, sent as their source text (they may use nothing of a module).

/** Intervals between animation frames over `ms` with nothing else asked of the page. */
export function idleFrames(ms) {
  return new Promise((resolve) => {
    const gaps = [];
    let last = null;
    let began = null;
    const frame = (time) => {
      if (last !== null) gaps.push(time - last);
      last = time;
      began ??= time;
      if (time - began < ms) requestAnimationFrame(frame);
      else resolve(gaps);
    };
    requestAnimationFrame(frame);
  });
}

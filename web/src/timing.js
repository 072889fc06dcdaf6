// The page's benchmark: each builder timed with performance.now() on the current text. A build
// of a short text takes microseconds, far below the timer's resolution, so builds are timed in
// batches long enough to read (at least 5 ms), over several batches; each figure is the median
// time per build, with the spread of the batches around it.

const batch_ms = 5;
const batches = 11;

// The median and the lowest and highest of a list of numbers.
export function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  const median =
    sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  return { median, low: sorted[0], high: sorted[sorted.length - 1] };
}

// For each builder that the module times (`module.timed_builders()`: [{builder, label}]):
// {label, builds (per batch), batches, median, low, high} in milliseconds per build.
// `module.repeat_build(json, builder, text, times)` builds the tree `times` times.
export function time_builders(module, grammar, text, clock = () => performance.now()) {
  const json = grammar === 'json';
  return module.timed_builders().map(({ builder, label }) => {
    // The batch's length is found from the fastest of three runs, so that a run stretched by the
    // thread being put aside cannot pass for a long enough batch.
    const fastest = (builds) => {
      let best = Infinity;
      for (let run = 0; run < 3; ++run) {
        const start = clock();
        module.repeat_build(json, builder, text, builds);
        best = Math.min(best, clock() - start);
      }
      return best;
    };
    let builds = 1;
    for (;;) {
      const elapsed = fastest(builds);
      if (elapsed >= batch_ms || builds >= 1 << 24) {
        break;
      }
      builds = elapsed <= 0 ? builds * 16 : Math.ceil((builds * batch_ms * 1.2) / elapsed);
    }
    const per_build = [];
    for (let i = 0; i < batches; ++i) {
      const start = clock();
      module.repeat_build(json, builder, text, builds);
      per_build.push((clock() - start) / builds);
    }
    return { label, builds, batches, ...summary(per_build) };
  });
}

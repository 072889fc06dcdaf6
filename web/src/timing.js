// The page's benchmark: each builder timed with performance.now() on the current text. A build
// of a short text takes microseconds, far below the timer's resolution, so builds are timed in
// batches long enough to read (at least 10 ms). The batches come in rounds, with a pause between
// rounds; each round gives its median time per build, and a builder's figure is the median of its
// rounds' medians, its spread the lowest to the highest of them. A batch held up by the
// scheduler moves its round's median little and the spread not at all, while a stretch in which
// the machine runs slower or faster for a round or more (another process on the same core, a
// clock that changes) shows in the spread: the spread is that of independent rounds, which is
// where the figure of another run on the same machine lands. Each builder first runs untimed until
// it stops getting faster: the browser compiles WebAssembly quickly first and well later, and a
// figure taken across that change would not be repeated by the next run.

const batch_ms = 10;
const rounds = 8;
const batches_a_round = 3;
const batches = rounds * batches_a_round;
const pause_ms = 100;
const settle_ms = 300;
const longest_warm_up_ms = 3000;
// A batch shorter than this many ticks of the timer gives a figure at the timer's resolution.
const fewest_ticks = 50;

export function summary(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = sorted.length >> 1;
  const median =
    sorted.length % 2 === 1 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
  return { median, low: sorted[0], high: sorted[sorted.length - 1] };
}

// The timer's resolution in milliseconds: the smallest step seen between two readings of
// `clock`, over a few steps; Infinity when it does not move within `tries` readings.
export function timer_resolution(clock = () => performance.now(), tries = 1e6) {
  let smallest = Infinity;
  for (let step = 0; step < 8; ++step) {
    const start = clock();
    let now = start;
    for (let i = 0; i < tries && now === start; ++i) {
      now = clock();
    }
    if (now !== start) {
      smallest = Math.min(smallest, now - start);
    }
  }
  return smallest;
}

// For each builder that the module times for the grammar (`module.timed_builders(json)`:
// [{builder, label}]):
// {label, builds (per batch), batches, rounds, median, low, high} in milliseconds per build: the
// median, lowest and highest of the rounds' medians; `ticks` the timer's ticks in the shortest
// batch, `at_resolution` whether that is too few for the figure to be finer than the timer, and
// `too_wide` whether the spread of the rounds is wider than the figure itself (which then is no
// figure). `module.repeat_build(json, builder, text, times)` builds the tree `times` times;
// `resolution` is the clock's, in milliseconds; `pause(ms)` gives way between rounds.
export async function time_builders(
  module,
  grammar,
  text,
  clock = () => performance.now(),
  resolution = 0,
  pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms)),
) {
  const json = grammar === 'json';
  // Each builder warmed up and its batch's length found; then the batches taken in turns, one of
  // each builder a round, so that each builder's batches span the whole run and a slower or
  // faster stretch of the machine shows in every builder's spread rather than in one figure.
  const plans = module.timed_builders(json).map(({ builder, label }) => {
    const run = (builds) => {
      const start = clock();
      module.repeat_build(json, builder, text, builds);
      return clock() - start;
    };
    // The batch's length is found from the fastest of three runs, so that a run stretched by the
    // thread being put aside cannot pass for a long enough batch.
    const calibrate = (from) => {
      let builds = from;
      for (;;) {
        const elapsed = Math.min(run(builds), run(builds), run(builds));
        if (elapsed >= batch_ms || builds >= 1 << 24) {
          return { builds, elapsed };
        }
        builds = elapsed <= 0 ? builds * 16 : Math.ceil((builds * batch_ms * 1.2) / elapsed);
      }
    };
    // Untimed batches until the builds stop getting faster: no batch 3% faster than the best for
    // `settle_ms`, or `longest_warm_up_ms` in all. The browser's better code for the module comes
    // from a compiler in the background, later on a busy machine.
    const warm_start = clock();
    let { builds, elapsed: best } = calibrate(1);
    let improved = clock();
    while (clock() - improved < settle_ms && clock() - warm_start < longest_warm_up_ms) {
      const elapsed = run(builds);
      if (elapsed < best * 0.97) {
        best = elapsed;
        improved = clock();
      }
    }
    ({ builds } = calibrate(builds));
    return { builder, label, builds, shortest: Infinity, round_medians: [] };
  });
  for (let round = 0; round < rounds; ++round) {
    if (round > 0) {
      await pause(pause_ms);
    }
    const per_build = plans.map(() => []);
    for (let i = 0; i < batches_a_round; ++i) {
      plans.forEach((plan, index) => {
        const start = clock();
        module.repeat_build(json, plan.builder, text, plan.builds);
        const elapsed = clock() - start;
        plan.shortest = Math.min(plan.shortest, elapsed);
        per_build[index].push(elapsed / plan.builds);
      });
    }
    plans.forEach((plan, index) => plan.round_medians.push(summary(per_build[index]).median));
  }
  return plans.map(({ label, builds, shortest, round_medians }) => {
    const figures = summary(round_medians);
    const ticks = resolution > 0 ? shortest / resolution : Infinity;
    return {
      label,
      builds,
      batches,
      rounds,
      ...figures,
      ticks,
      at_resolution: ticks < fewest_ticks,
      too_wide: figures.high - figures.low > figures.median,
    };
  });
}

// Whether a run's figure lands within the spread of an earlier run of the same builder on the
// same text (rows as time_builders gives them), as the spread claims another run does; a row
// without a figure claims nothing and so agrees with any.
export function lands_within(earlier, later) {
  if (earlier.too_wide || later.too_wide) {
    return true;
  }
  return earlier.low <= later.median && later.median <= earlier.high;
}

// The page's benchmark arithmetic, on a clock and a module made for the test.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { lands_within, summary, time_builders, timer_resolution } from '../../src/timing.js';

test('summary: the median of an odd and of an even count, and the extremes', () => {
  assert.deepEqual(summary([5, 1, 3]), { median: 3, low: 1, high: 5 });
  assert.deepEqual(summary([4, 1, 3, 2]), { median: 2.5, low: 1, high: 4 });
});

test('builds are batched until a batch lasts 10 ms, and timed per build', async () => {
  // A build takes 2 µs for the syntax tree, 3 µs for the parse tree and 0.5 µs to recognise;
  // the clock moves only when the module builds.
  let now = 0;
  const cost = { syntax: 0.002, parse: 0.003, recognizer: 0.0005 };
  const calls = [];
  const module = {
    timed_builders: () => [
      { builder: 'syntax', label: 'syntax tree' },
      { builder: 'parse', label: 'parse tree' },
      { builder: 'recognizer', label: 'recognizer' },
    ],
    repeat_build(json, builder, text, times) {
      calls.push({ json, builder, text, times });
      now += cost[builder] * times;
    },
  };
  const rows = await time_builders(
    module,
    'json',
    '[1]',
    () => now,
    0,
    async () => {},
  );
  assert.deepEqual(
    rows.map((row) => row.label),
    ['syntax tree', 'parse tree', 'recognizer'],
  );
  rows.forEach((row, index) => {
    const seconds = Object.values(cost)[index];
    assert.ok(Math.abs(row.median - seconds) < 1e-12, `${row.label}: ${row.median}`);
    assert.ok(row.builds * seconds >= 10, `${row.label}: ${row.builds} builds a batch`);
    assert.deepEqual([row.batches, row.rounds], [24, 8]);
    assert.deepEqual([row.too_wide, row.at_resolution], [false, false]);
  });
  assert.ok(calls.every((call) => call.json === true && call.text === '[1]'));
});

test('a run stretched once during the calibration does not shorten the batches', async () => {
  // Builds of 1 µs; the first run of all is held up by 10 ms, as a thread put aside would be.
  let now = 0;
  let runs = 0;
  const module = {
    timed_builders: () => [{ builder: 'syntax', label: 'syntax tree' }],
    repeat_build(json, builder, text, times) {
      runs += 1;
      now += 0.001 * times + (runs === 1 ? 10 : 0);
    },
  };
  const [row] = await time_builders(
    module,
    'expr',
    '1',
    () => now,
    0,
    async () => {},
  );
  assert.ok(row.builds * 0.001 >= 10, `${row.builds} builds a batch`);
  assert.ok(row.low > 0);
});

test('the builders run untimed until they stop getting faster', async () => {
  // Builds of 1 µs that take 3 µs until 250 ms of building have passed, as code compiled quickly
  // first and well later would: the figure is the later cost.
  let now = 0;
  let built = 0;
  const module = {
    timed_builders: () => [{ builder: 'syntax', label: 'syntax tree' }],
    repeat_build(json, builder, text, times) {
      for (let i = 0; i < times; ++i) {
        now += built < 250 ? 0.003 : 0.001;
        built += built < 250 ? 0.003 : 0.001;
      }
    },
  };
  const [row] = await time_builders(
    module,
    'expr',
    '1',
    () => now,
    0,
    async () => {},
  );
  assert.ok(Math.abs(row.median - 0.001) < 1e-9, `${row.median} ms`);
  assert.ok(Math.abs(row.high - 0.001) < 1e-9, `${row.high} ms`);
});

test('the timer resolution, and figures at it or with too wide a spread', async () => {
  // A clock that ticks every 0.1 ms: each reading advances it by a tenth of a tick.
  let reads = 0;
  const coarse = () => Math.floor(reads++ / 10) * 0.1;
  assert.ok(Math.abs(timer_resolution(coarse) - 0.1) < 1e-12);
  assert.equal(
    timer_resolution(() => 5, 1000),
    Infinity,
  );
  // Batches of 10 ms at a resolution of 1 ms are 10 ticks: at the resolution.
  let now = 0;
  const steady = {
    timed_builders: () => [{ builder: 'syntax', label: 'syntax tree' }],
    repeat_build: (json, builder, text, times) => (now += 0.001 * times),
  };
  const [row] = await time_builders(
    steady,
    'expr',
    '1',
    () => now,
    1,
    async () => {},
  );
  assert.ok(row.ticks >= 10 && row.ticks < 13, `${row.ticks} ticks`);
  assert.deepEqual([row.at_resolution, row.too_wide], [true, false]);
  const [fine] = await time_builders(
    steady,
    'expr',
    '1',
    () => now,
    0.005,
    async () => {},
  );
  assert.equal(fine.at_resolution, false);
  // A machine that builds in 1 µs in the first three rounds and the last, and in 10 µs in the
  // four between (the pauses count the rounds): the rounds' medians are 1 µs four times and
  // 10 µs four times, their median 5.5 µs and their spread, 9 µs, wider than it.
  let round = 0;
  const erratic = {
    timed_builders: () => [
      { builder: 'syntax', label: 'syntax tree' },
      { builder: 'parse', label: 'parse tree' },
      { builder: 'recognizer', label: 'recognizer' },
    ],
    repeat_build(json, builder, text, times) {
      now += (round >= 3 && round < 7 ? 0.01 : 0.001) * times;
    },
  };
  const [wild] = await time_builders(
    erratic,
    'expr',
    '1',
    () => now,
    0.005,
    async () => {
      round += 1;
    },
  );
  assert.ok(Math.abs(wild.median - 0.0055) < 1e-9, JSON.stringify(wild));
  assert.deepEqual(
    [wild.low, wild.high].map((ms) => Math.round(ms * 1e6)),
    [1000, 10000],
  );
  assert.equal(wild.too_wide, true, JSON.stringify(wild));
});

// The three builders' costs per build in milliseconds, and a module whose builds advance `clock`
// by them times the machine's slowness, which `slowness(builder)` gives at each batch.
function machine(slowness) {
  const cost = { syntax: 0.002, parse: 0.003, recognizer: 0.0005 };
  const clock = { now: 0 };
  const module = {
    timed_builders: () => Object.keys(cost).map((builder) => ({ builder, label: builder })),
    repeat_build(json, builder, text, times) {
      clock.now += cost[builder] * times * slowness(builder);
    },
  };
  return { cost, clock, module };
}

test('a batch held up once a round moves neither the figure nor its spread', async () => {
  // After each pause, the next batch of every builder takes ten times as long, as a batch during
  // which the thread was put aside would: one batch in three of every round but the first.
  let held = new Set();
  const { cost, clock, module } = machine((builder) => (held.delete(builder) ? 10 : 1));
  const rows = await time_builders(
    module,
    'expr',
    '1',
    () => clock.now,
    0,
    async () => {
      held = new Set(Object.keys(cost));
    },
  );
  for (const row of rows) {
    const expected = cost[row.label];
    for (const figure of [row.median, row.low, row.high]) {
      assert.ok(Math.abs(figure - expected) < 1e-12, `${row.label}: ${JSON.stringify(row)}`);
    }
    assert.equal(row.too_wide, false);
  }
});

test("a second run lands within the first run's spread, and a run elsewhere is told apart", async () => {
  // The first run meets a machine a third slower in two of its eight rounds (the third and the
  // fourth); its figure is the builds' cost at full speed and its spread reaches 1.5 times that.
  let round = 0;
  let slowness = () => (round === 2 || round === 3 ? 1.5 : 1);
  const { cost, clock, module } = machine((builder) => slowness(builder));
  const pause = async () => {
    round += 1;
  };
  const first = await time_builders(module, 'expr', '1', () => clock.now, 0, pause);
  for (const row of first) {
    assert.ok(Math.abs(row.median - cost[row.label]) < 1e-12, JSON.stringify(row));
    assert.ok(Math.abs(row.high - 1.5 * cost[row.label]) < 1e-12, JSON.stringify(row));
    assert.equal(row.too_wide, false);
  }
  // A second run on a machine a fifth slower throughout lands within the first run's spread; one
  // at a third of the speed does not, and is told apart, whichever run comes first.
  slowness = () => 1.25;
  const second = await time_builders(module, 'expr', '1', () => clock.now, 0, pause);
  slowness = () => 3;
  const third = await time_builders(module, 'expr', '1', () => clock.now, 0, pause);
  first.forEach((row, index) => {
    assert.equal(lands_within(row, second[index]), true, row.label);
    assert.equal(lands_within(row, third[index]), false, row.label);
    assert.equal(lands_within(third[index], row), false, row.label);
  });
});

test('a row without a figure claims no spread that another run could miss', () => {
  const figure = { median: 1, low: 0.9, high: 1.2, too_wide: false };
  const none = { median: 1, low: 0.1, high: 5, too_wide: true };
  for (const [earlier, later, agree] of [
    [figure, { ...figure, median: 1.2 }, true],
    [figure, { ...figure, median: 0.9 }, true],
    [figure, { ...figure, median: 1.3 }, false],
    [figure, { ...figure, median: 0.8 }, false],
    [none, { ...figure, median: 9 }, true],
    [figure, { ...none, median: 9 }, true],
  ]) {
    assert.equal(lands_within(earlier, later), agree, JSON.stringify([earlier, later]));
  }
});

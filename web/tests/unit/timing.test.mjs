// The page's benchmark arithmetic, on a clock and a module made for the test.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { summary, time_builders, timer_resolution } from '../../src/timing.js';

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
    assert.equal(row.batches, 24);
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
  // Every fourth run takes 10 µs a build, the others 1 µs. The three builders take turns, so the
  // first builder's batches are every third run: a quarter of them are slow, the median is 1 µs
  // and the spread, 9 µs, is wider than it.
  let call = 0;
  const erratic = {
    timed_builders: () => [
      { builder: 'syntax', label: 'syntax tree' },
      { builder: 'parse', label: 'parse tree' },
      { builder: 'recognizer', label: 'recognizer' },
    ],
    repeat_build(json, builder, text, times) {
      now += (call++ % 4 === 0 ? 0.01 : 0.001) * times;
    },
  };
  const [wild] = await time_builders(
    erratic,
    'expr',
    '1',
    () => now,
    0.005,
    async () => {},
  );
  assert.ok(Math.abs(wild.median - 0.001) < 1e-9, JSON.stringify(wild));
  assert.equal(wild.too_wide, true, JSON.stringify(wild));
});

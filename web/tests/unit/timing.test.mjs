// The page's benchmark arithmetic, on a clock and a module made for the test.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { summary, time_builders } from '../../src/timing.js';

test('summary: the median of an odd and of an even count, and the extremes', () => {
  assert.deepEqual(summary([5, 1, 3]), { median: 3, low: 1, high: 5 });
  assert.deepEqual(summary([4, 1, 3, 2]), { median: 2.5, low: 1, high: 4 });
});

test('builds are batched until a batch lasts 5 ms, and timed per build', () => {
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
  const rows = time_builders(module, 'json', '[1]', () => now);
  assert.deepEqual(
    rows.map((row) => row.label),
    ['syntax tree', 'parse tree', 'recognizer'],
  );
  rows.forEach((row, index) => {
    const seconds = Object.values(cost)[index];
    assert.ok(Math.abs(row.median - seconds) < 1e-12, `${row.label}: ${row.median}`);
    assert.ok(row.builds * seconds >= 5, `${row.label}: ${row.builds} builds a batch`);
    assert.equal(row.batches, 11);
  });
  assert.ok(calls.every((call) => call.json === true && call.text === '[1]'));
});

test('a run stretched once during the calibration does not shorten the batches', () => {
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
  const [row] = time_builders(module, 'expr', '1', () => now);
  assert.ok(row.builds * 0.001 >= 5, `${row.builds} builds a batch`);
  assert.ok(row.low > 0);
});

// Browser tests of the playground: -p prints the console's text; the page's timing has sub-millisecond figures.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { open_text, set_expression } from './harness.mjs';
import { decoder, deepest, fresh_page, mask_times, run_native } from './setup.mjs';

for (const { name, text } of [
  { name: 'default', text: '2*(3+5)' },
  { name: 'deepest nesting', text: deepest },
]) {
  test(name, async () => {
    const expected = decoder
      .decode(run_native(Buffer.from(`-n ${text}\n-p\n`), { skip_start: true }))
      .split('\n')
      .slice(2)
      .join('\n'); // past the -n header and its tree line
    const { page, errors } = await fresh_page();
    await set_expression(page, text);
    await page.focus('#benchmark-run');
    await page.keyboard.press('Enter');
    await page.waitForFunction(
      () => /done/.test(document.querySelector('#benchmark-status').textContent),
      null,
      { timeout: 60000 },
    );
    const shown = await page.textContent('#benchmark-output');
    assert.equal(mask_times(shown), mask_times(expected));
    // The console's clock() counts whole milliseconds in a browser, so its times may read
    // `0 seconds` however many nodes were built: the page says so beside them.
    assert.equal(await page.isVisible('#benchmark-note'), true);
    assert.match(
      await page.textContent('#benchmark-note'),
      /clock\(\), which\s+in a browser counts whole\s+milliseconds: a run shorter than that prints as\s+0 seconds/,
    );
    assert.deepEqual(errors, []);
    await page.close();
  });
}

const units = { ns: 1e-6, µs: 1e-3, ms: 1 };
const figure = (text) => {
  const [, value, unit] = /^([0-9.]+) (ns|µs|ms)$/.exec(text.trim());
  return Number(value) * units[unit];
};
// Natively the deepest expression's syntax tree takes milliseconds and its recognizer tens of
// microseconds; the clock() of -p shows both as whole milliseconds or zero.
for (const { name, grammar, text } of [
  { name: 'the deepest expression', grammar: 'expr', text: deepest },
  { name: 'a JSON text', grammar: 'json', text: '{"a": [1, 2.5, "x"], "b": {"c": null}}' },
]) {
  test(`the page's timing of ${name}: median and spread of each builder`, async () => {
    const { page, errors } = await fresh_page();
    await open_text(page, grammar, text);
    await page.click('#timing-run');
    await page.waitForFunction(
      () => /done/.test(document.querySelector('#timing-status').textContent),
      null,
      { timeout: 60000 },
    );
    const rows = await page.$$eval('#timing-chart .bar-row', (rows) =>
      rows.map((row) => [
        row.querySelector('.bar-label').textContent,
        row.querySelector('.bar-value').textContent,
        row.querySelector('.bar-remark').textContent,
      ]),
    );
    assert.deepEqual(
      rows.map(([label]) => label),
      ['syntax tree', 'parse tree', 'recognizer'],
    );
    assert.match(
      await page.textContent('#timing-status'),
      /the timer here (ticks every [0-9.]+ (ns|µs|ms)|did not tick while it was read)/,
    );
    // A builder whose rounds spread wider than their median gets no figure.
    const times = rows.map(([, value, remark]) => {
      const found = /^([^(]*) \(([^–]*)–([^)]*)\)$/.exec(value);
      if (!found) {
        assert.equal(value, 'no figure');
        assert.match(remark, /^its rounds ranged over /);
        return null;
      }
      const [, median, low, high] = found;
      return { median: figure(median), low: figure(low), high: figure(high) };
    });
    for (const { median, low, high } of times.filter(Boolean)) {
      assert.ok(low > 0 && low <= median && median <= high, `${low} <= ${median} <= ${high}`);
      assert.ok(high - low <= median, 'a figure wider spread than itself is no figure');
    }
    // Finer than the millisecond: the recognizer of a short text takes microseconds.
    const [, parse, recognizer] = times;
    if (recognizer) {
      assert.ok(recognizer.median < 0.5, `recognizer ${recognizer.median} ms`);
      if (parse) {
        assert.ok(recognizer.median < parse.median, 'the recognizer builds no tree');
      }
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// The rows of a run, in milliseconds, made by hand: the page's request to the worker is replaced
// by one that answers them, so that what the page says of two runs does not hang on the machine.
const run_rows = (median, low, high) =>
  ['syntax tree', 'parse tree', 'recognizer'].map((label) => ({
    label,
    builds: 1000,
    batches: 24,
    rounds: 8,
    median,
    low,
    high,
    ticks: Infinity,
    at_resolution: false,
    too_wide: high - low > median,
  }));

test("a run whose figure is outside the last run's spread on the same text says so", async () => {
  const { page, errors } = await fresh_page();
  const run = async (rows) => {
    await page.evaluate((rows) => {
      window.playground.timing.request = async () => ({ rows, resolution: 1e-6 });
      document.getElementById('timing-status').textContent = '';
    }, rows);
    await page.click('#timing-run');
    await page.waitForFunction(() =>
      /done/.test(document.getElementById('timing-status').textContent),
    );
    return page.$$eval('#timing-chart .bar-row', (rows) =>
      rows.map((row) => [
        row.querySelector('.bar-value').textContent,
        row.querySelector('.bar-remark').textContent,
        row.className,
      ]),
    );
  };
  // 1 µs (0.9–1.2 µs); then 1.1 µs, within that spread; then 2 µs, outside the spread of the run
  // before it, 1.1 µs (1–1.3 µs). format_ms writes three digits.
  const first = ['1.00 µs (900 ns–1.20 µs)', '', 'bar-row'];
  assert.deepEqual(await run(run_rows(0.001, 0.0009, 0.0012)), [first, first, first]);
  const within = ['1.10 µs (1.00 µs–1.30 µs)', '', 'bar-row'];
  assert.deepEqual(await run(run_rows(0.0011, 0.001, 0.0013)), [within, within, within]);
  const moved = [
    '2.00 µs (1.90 µs–2.10 µs)',
    "outside the last run's spread (1.00 µs–1.30 µs): the machine's speed changed between the runs",
    'bar-row moved',
  ];
  assert.deepEqual(await run(run_rows(0.002, 0.0019, 0.0021)), [moved, moved, moved]);
  // Another text is not compared with this one's runs.
  await set_expression(page, '1+2');
  const other = ['4.00 µs (3.90 µs–4.10 µs)', '', 'bar-row'];
  assert.deepEqual(await run(run_rows(0.004, 0.0039, 0.0041)), [other, other, other]);
  assert.deepEqual(errors, []);
  await page.close();
});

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
    // A builder whose batches spread wider than their median gets no figure.
    const times = rows.map(([, value]) => {
      const found = /^([^(]*) \(([^–]*)–([^)]*)\)/.exec(value);
      if (!found) {
        assert.match(value, /^no figure: its batches ranged over /);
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

// Browser tests of the playground: the JSON grammar's trees and reports, as json_tree prints them.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { open_text } from './harness.mjs';
import { drawn_nodes, fresh_page, json_tree, pool_figures, printed_labels } from './setup.mjs';

const { page, errors } = await fresh_page();
for (const text of [
  '{"name": "peg_trees", "tags": ["parse", "syntax"], "size": 3, "stable": true}',
  '[1, [2, [3, [4]]], [], {}]',
  '[-0.5e+3, "tab\\t\\"quote\\"", "\\u00e9", "é → ✓"]',
  '  {"one": {"two": {"three": null}}}  ',
  `${'['.repeat(1000)}${']'.repeat(1000)}`,
]) {
  test(`trees of ${text.length > 60 ? `${text.slice(0, 20)}... (${text.length} bytes)` : text}`, async () => {
    await open_text(page, 'json', text);
    for (const [kind, args] of [
      ['syntax', []],
      ['parse', ['--parse-tree']],
    ]) {
      const printed = json_tree(text, args);
      assert.equal(printed.status, 0);
      // The header line, the tree (on several lines when it is wide), the counts.
      const lines = printed.stdout.trimEnd().split('\n');
      const [, in_tree, allocated] = /nodes: (\d+) in the tree, (\d+) allocated/
        .exec(lines.at(-1))
        .map(Number);
      const labels = printed_labels(lines.slice(1, -1).join('\n'));
      const drawn = await drawn_nodes(page, `${kind}-tree`);
      assert.deepEqual(
        drawn.map((node) => node.label),
        labels,
        `${kind} tree`,
      );
      const [in_use, allocated_count] = await pool_figures(page, `${kind}-pool`);
      assert.deepEqual([in_use, allocated_count], [in_tree, allocated], `${kind} pool`);
    }
    assert.match(await page.textContent('#expression-status'), /^A JSON text of \d+ bytes\.$/);
    assert.equal(await page.isVisible('#error-report'), false);
    assert.deepEqual(errors, []);
  });
}

// The report is the runtime's, as json_tree writes it (its name for the text aside).
for (const text of [
  '[tru]',
  '[\n  true,\n  fals e]',
  '{"a": 1,}',
  '{"a" 1}',
  '[1, 2',
  `${'['.repeat(1001)}${']'.repeat(1001)}`,
]) {
  test(`the report on ${JSON.stringify(text.length > 40 ? `${text.slice(0, 12)}...` : text)}`, async () => {
    await open_text(page, 'json', text);
    const printed = json_tree(text);
    assert.equal(printed.status, 1);
    const native = printed.stderr
      .split('\n')
      .slice(1)
      .join('\n')
      .replace(/^<stdin>:/, 'json:');
    assert.equal(`${await page.textContent('#error-report')}`, native);
    const [, line, column] = /^json:(\d+):(\d+):/.exec(native);
    assert.match(
      await page.textContent('#expression-status'),
      new RegExp(`^Not JSON: line ${line}, column ${column} \\(byte \\d+\\)`),
    );
    assert.match(await page.textContent('#parse-tree'), /No tree: the text is not JSON/);
    assert.equal(await page.textContent('#parse-pool'), '');
    assert.deepEqual(errors, []);
  });
}

test('switching grammars keeps each text, and the console parts go with the expressions', async () => {
  await open_text(page, 'json', '[true]');
  assert.equal(await page.isVisible('#console-input'), false);
  assert.equal(await page.isVisible('#parse-details'), false);
  await page.check('input[name="grammar"][value="expr"]');
  await page.waitForFunction(() => window.playground.state.analysis?.grammar === 'expr');
  assert.equal(await page.isVisible('#console-input'), true);
  await page.check('input[name="grammar"][value="json"]');
  await page.waitForFunction(() => window.playground.state.analysis?.grammar === 'json');
  assert.equal(await page.inputValue('#json-text'), '[true]');
  assert.deepEqual(errors, []);
});

test('a caret or a selection in the expression marks its smallest covering node', async () => {
  await open_text(page, 'expr', '2*(3+5)');
  for (const [from, to, expected] of [
    [3, 4, /^leaf '3' covers \[3, 4\)/],
    [3, 6, /^expr covers \[3, 6\)/],
    [0, 0, /^leaf '2' covers \[0, 1\)/],
  ]) {
    await page.focus('#expression');
    await page.evaluate(
      ([from, to]) => {
        const box = document.getElementById('expression');
        box.setSelectionRange(from, to);
        box.dispatchEvent(new Event('select'));
      },
      [from, to],
    );
    assert.match(await page.textContent('#selection-status'), expected);
  }
  assert.equal(await page.textContent('#expression-view mark'), '2');
  assert.deepEqual(errors, []);
});

test('selecting in the text marks the smallest node that covers it', async () => {
  const text = '{"a": [10, 20], "b": null}';
  await open_text(page, 'json', text);
  // In the syntax tree: 20 is a leaf; "[10, 2" lies in the array only; ": n" in member b.
  for (const [from, to, expected] of [
    [11, 13, /^leaf '20' covers \[11, 13\)/],
    [6, 12, /^array covers \[6, 14\)/],
    [19, 22, /^member covers \[16, 25\)/],
    [12, 12, /^leaf '20' covers/],
  ]) {
    await page.focus('#json-text');
    await page.evaluate(
      ([from, to]) => {
        const box = document.getElementById('json-text');
        box.setSelectionRange(from, to);
        box.dispatchEvent(new Event('select'));
      },
      [from, to],
    );
    assert.match(await page.textContent('#selection-status'), expected);
  }
  assert.deepEqual(errors, []);
});

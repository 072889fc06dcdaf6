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
      new RegExp(`^Not JSON: line ${line}, column ${column} \\(byte \\d+ of the text\\)`),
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

test('a selection in the text marks the smallest covering node in both trees', async () => {
  // 2*(3+5): the parse tree's atom over "(3+5)" covers [2, 7) exactly; the syntax tree folded
  // that atom into the inner expr [3, 6), so its smallest node over [2, 7) is mexpr [0, 7).
  await open_text(page, 'expr', '2*(3+5)');
  for (const [from, to, syntax, parse] of [
    [2, 7, 'mexpr', 'atom'],
    [3, 6, 'expr', 'expr'],
    [0, 1, '2', '2'],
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
    const marked = (id) =>
      page.$$eval(`#${id} g.node.selected text`, (texts) => texts.map((t) => t.textContent));
    assert.deepEqual(await marked('syntax-tree'), [syntax], `syntax tree over [${from}, ${to})`);
    assert.deepEqual(await marked('parse-tree'), [parse], `parse tree over [${from}, ${to})`);
  }
  await page.evaluate(() => {
    const box = document.getElementById('expression');
    box.setSelectionRange(2, 7);
    box.dispatchEvent(new Event('select'));
  });
  assert.equal(
    await page.textContent('#selection-status'),
    'mexpr covers [0, 7) "2*(3+5)" in the syntax tree; in the parse tree, atom covers [2, 7).',
  );
  assert.deepEqual(errors, []);
});

// Columns count characters, bytes are counted apart: é is 2 bytes of UTF-8, № and ✓ 3 each.
for (const { text, line, column, byte } of [
  { text: '["é", x]', line: 1, column: 7, byte: 7 },
  { text: '["№✓",\n  ✓]', line: 2, column: 3, byte: 13 },
  { text: '{"a": 1,}', line: 1, column: 9, byte: 8 },
  // The report stands where reading got furthest: past "tru", 18 characters and 28 bytes in.
  { text: '["é№✓", "é№✓", tru]', line: 1, column: 19, byte: 28 },
]) {
  test(`the error's column in characters: ${JSON.stringify(text)}`, async () => {
    await open_text(page, 'json', text);
    assert.match(
      await page.textContent('#expression-status'),
      new RegExp(`^Not JSON: line ${line}, column ${column} \\(byte ${byte} of the text\\): `),
    );
    // Go to the error: the character there is selected in the text box.
    await page.click('#error-go');
    const [start, end, focused] = await page.evaluate(() => {
      const box = document.getElementById('json-text');
      return [box.selectionStart, box.selectionEnd, document.activeElement === box];
    });
    const lines = text.split('\n');
    const index = lines.slice(0, line - 1).reduce((sum, l) => sum + l.length + 1, 0) + column - 1;
    assert.deepEqual([start, end, focused], [index, index + 1, true]);
    assert.deepEqual(errors, []);
  });
}

test('a long text has line numbers, and going to its error scrolls there', async () => {
  // The error, "x", stands on line 6001, column 3: after "[\n" (2 bytes) and 5999 lines of 5;
  // 3002 more lines follow it.
  const text = `[\n${'  1,\n'.repeat(5999)}  x,\n${'  1,\n'.repeat(3000)}  1\n]`;
  await open_text(page, 'json', text);
  assert.match(
    await page.textContent('#expression-status'),
    /^Not JSON: line 6001, column 3 \(byte 29999 of the text\)/,
  );
  assert.equal((await page.textContent('#json-lines')).split('\n').length, 9003, 'a number a line');
  await page.click('#error-go');
  const seen = await page.evaluate(() => {
    const box = document.getElementById('json-text');
    const gutter = document.getElementById('json-lines');
    const line_height = Number.parseFloat(getComputedStyle(box).lineHeight);
    return {
      selection: [box.selectionStart, box.selectionEnd],
      // The line numbers scroll with the box; the line at the box's middle.
      same_scroll: Math.abs(gutter.scrollTop - box.scrollTop) <= 1,
      middle: Math.floor((box.scrollTop + box.clientHeight / 2) / line_height) + 1,
    };
  });
  assert.deepEqual(seen.selection, [text.indexOf('x'), text.indexOf('x') + 1]);
  assert.equal(seen.same_scroll, true);
  assert.ok(Math.abs(seen.middle - 6001) <= 2, `line ${seen.middle} in the middle`);
  assert.deepEqual(errors, []);
});

test('an expression that the console rejects: where, and what the trees show', async () => {
  for (const [text, said] of [
    [
      '2*',
      /^The console rejects this text \(-n\): line 1, column 3 \(byte 2 of the text\): expected .*\. The trees show its longest leading expression, `2`\.$/,
    ],
    ['', /^The console rejects this text .*No expression begins the text, so there is no tree\.$/],
    ['é+1', /column 1 \(byte 0 of the text\).*No expression begins the text/],
    ['1+é', /column 3 \(byte 2 of the text\).*longest leading expression, `1`\.$/],
  ]) {
    await open_text(page, 'expr', text);
    const status = await page.textContent('#expression-status');
    if (typeof said === 'string') {
      assert.equal(status, said);
    } else {
      assert.match(status, said);
    }
    assert.doesNotMatch(status, /leading expression/.test(status) ? /No expression/ : /leading/);
  }
  await open_text(page, 'expr', '1+é');
  await page.click('#error-go');
  assert.deepEqual(
    await page.evaluate(() => {
      const box = document.getElementById('expression');
      return [box.selectionStart, box.selectionEnd];
    }),
    [2, 3],
  );
  assert.deepEqual(errors, []);
});

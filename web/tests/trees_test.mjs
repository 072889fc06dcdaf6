// Browser tests of the playground: the drawings hold the trees the native program prints.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { set_expression } from './harness.mjs';
import {
  console_text,
  decoder,
  deepest,
  drawn_nodes,
  fresh_page,
  longest_sum,
  pool_figures,
  printed_labels,
  run_native,
} from './setup.mjs';

// Expressions, and the pool figures [in use, allocated_count, free_count] known for some of them.
const tree_cases = [
  { name: 'default', text: '2*(3+5)', parse_pool: [14, 14, 0], syntax_pool: [7, 11, 4] },
  { name: 'lone integer', text: '7', syntax_pool: [1, 4, 3] },
  { name: 'parenthesised integer', text: '(7)', parse_pool: [7, 7, 0], syntax_pool: [1, 7, 6] },
  { name: 'chain of sums', text: '1-2+3' },
  { name: 'nested parentheses', text: '((1+2))' },
  { name: 'products of sums', text: '(1+2)*(3+4)*(5+6)*(7+8)' },
  { name: 'longest flat sum', text: longest_sum },
  { name: 'deepest nesting', text: deepest },
];

const { page, errors } = await fresh_page();

for (const { name, text, parse_pool, syntax_pool } of tree_cases) {
  test(name, async () => {
    const printed = decoder.decode(
      run_native(Buffer.from(`-n ${text}\n-t\n`), { skip_start: true }),
    );
    const parse_header = `Parse Tree of ${text} :\n`;
    const split = printed.lastIndexOf(parse_header);
    const syntax_text = printed.slice(0, split);
    const parse_text = printed.slice(split);
    const syntax_labels = printed_labels(syntax_text.slice(syntax_text.indexOf('\n')));
    const parse_labels = printed_labels(parse_text.slice(parse_header.length));

    await set_expression(page, text);
    const parse = await drawn_nodes(page, 'parse-tree');
    const syntax = await drawn_nodes(page, 'syntax-tree');
    assert.equal(parse.length, parse_labels.length, 'one shape per parse-tree node');
    assert.deepEqual(
      parse.map((node) => node.label),
      parse_labels,
    );
    assert.equal(syntax.length, syntax_labels.length, 'one shape per syntax-tree node');
    assert.deepEqual(
      syntax.map((node) => node.label),
      syntax_labels,
    );
    assert.ok(syntax.every((node) => !node.folded));
    // Without the marked nodes the parse tree reads exactly as the syntax tree.
    assert.deepEqual(
      parse.filter((node) => !node.folded).map((node) => node.label),
      syntax_labels,
      'the marked nodes are the ones the syntax tree folds away',
    );

    assert.equal(await console_text(page, 'parse'), parse_text);
    assert.equal(await console_text(page, 'syntax'), syntax_text);
    const parse_figures = await pool_figures(page, 'parse-pool');
    const syntax_figures = await pool_figures(page, 'syntax-pool');
    assert.equal(parse_figures[0], parse.length, 'parse-tree nodes in use');
    assert.equal(syntax_figures[0], syntax.length, 'syntax-tree nodes in use');
    if (parse_pool) {
      assert.deepEqual(parse_figures, parse_pool);
    }
    if (syntax_pool) {
      assert.deepEqual(syntax_figures, syntax_pool);
    }
    assert.deepEqual(errors, []);
  });
}

test('text that the console rejects: the trees of its longest leading expression', async () => {
  await set_expression(page, '2*');
  assert.match(await page.textContent('#expression-status'), /rejects/);
  assert.equal(
    await page.textContent('#validate-text'),
    'error in expression 2*\nonly characters   0123456789 + - * ( )  allowed, no blanks please\n',
  );
  assert.deepEqual(
    (await drawn_nodes(page, 'parse-tree')).map((node) => node.label),
    ['expr', 'mexpr', 'atom', '2'],
  );
  assert.deepEqual(await pool_figures(page, 'parse-pool'), [4, 6, 2]);
  assert.deepEqual(await pool_figures(page, 'syntax-pool'), [1, 5, 4]);
  assert.equal(await page.textContent('#expression-view .unread'), '*');

  await set_expression(page, ')');
  assert.match(await page.textContent('#parse-tree'), /No tree/);
  assert.deepEqual(await pool_figures(page, 'parse-pool'), [0, 3, 3]);
  // -n rejects ")", so the console keeps its previous expression: no -t text is shown as the
  // console's, and nothing of the previous text stays behind.
  assert.equal(await page.isVisible('#parse-details'), false);
  assert.equal(await page.textContent('#parse-text'), '');
  assert.match(await page.textContent('#parse-untold'), /prints no tree/);
});

// A redraw makes only some of a large drawing's new shapes in its own frame and the rest when
// the browser is idle; once idle, the window holds the shapes that a scroll would draw there.
// 173 levels make 1039 bytes: with "-n " the console's line stays within its 1047.
const nested_chain = `${'1*(2+'.repeat(173)}1${')'.repeat(173)}`;
for (const { name, before, text } of [
  { name: 'longest flat sum', before: '1', text: longest_sum },
  {
    name: 'a deep chain closed by its last parenthesis',
    before: nested_chain.slice(0, -1),
    text: nested_chain,
  },
]) {
  test(`after a redraw the window fills in: ${name}`, async () => {
    await set_expression(page, before);
    await set_expression(page, text);
    for (const id of ['parse-tree', 'syntax-tree']) {
      const [settled, scrolled] = await page.evaluate(async (id) => {
        const box = document.getElementById(id);
        const shown = () => [...box.querySelectorAll('g.node')].map((node) => node.dataset.i);
        const idle = () => new Promise((resolve) => requestIdleCallback(resolve));
        let last = '';
        for (let count = shown().join(); count !== last; count = shown().join()) {
          last = count;
          await idle();
          await idle();
        }
        const settled = shown();
        box.dispatchEvent(new Event('scroll'));
        await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
        return [settled, shown()];
      }, id);
      assert.ok(settled.length > 30, `${id}: more shapes than one frame makes`);
      assert.deepEqual(settled, scrolled, `${id}: the shapes of the window`);
    }
    assert.deepEqual(errors, []);
  });
}

test('pointing at a node or walking to it marks the text it covers', async () => {
  await set_expression(page, '2*(3+5)');
  // Pre-order: expr, mexpr, atom, 2, *, atom over "(3+5)".
  await page.hover('#parse-tree g.node:nth-of-type(6)');
  assert.equal(await page.textContent('#expression-view mark'), '(3+5)');
  assert.match(await page.textContent('#selection-status'), /atom covers \[2, 7\).*folds it/);

  // The syntax tree's expr node took over the span of its only child: no parentheses.
  await page.focus('#syntax-tree');
  for (const key of ['ArrowDown', 'ArrowRight', 'ArrowRight']) {
    await page.keyboard.press(key);
  }
  assert.equal(await page.textContent('#expression-view mark'), '3+5');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.textContent('#expression-view mark'), '2*(3+5)');
  await page.keyboard.press('Escape');
  assert.equal(await page.$('#expression-view mark'), null);
});

// Browser tests of the page of a test build whose grammars have one more kind of tree each
// (more_kinds/more_tree_kinds.hpp): the expression grammar's "sums" tree, the syntax tree but
// keeping every `expr` node, and JSON's "arrays" tree, keeping every `array` node. The page,
// unchanged, must show a panel for each, draw and export it, play its build and carry it in its
// links, and hide the panel of a kind that the grammar at hand does not build.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { open_text } from './harness.mjs';
import {
  browser,
  drawn_nodes,
  json_tree,
  open_page,
  pool_figures,
  printed_labels,
  server,
  settings,
} from './setup.mjs';

const context = await browser.newContext({
  viewport: { width: 1400, height: 1000 },
  permissions: ['clipboard-read', 'clipboard-write'],
  acceptDownloads: true,
});

// The headings of the tree panels shown, in order, as they read (a hidden command left out).
const shown_headings = (page) =>
  page.$$eval('#tree-panels section', (sections) =>
    sections
      .filter((section) => !section.hidden)
      .map((section) => section.querySelector('h2').innerText),
  );

// The sums tree of 2*(3+5), derived by hand from the parse tree expr(mexpr(atom(2) * atom(expr(
// mexpr(atom(3)) + mexpr(atom(5)))))): every atom and mexpr of one child folds into it (the
// atom of the parentheses becomes the inner expr), and both expr nodes stay, the outer one
// although it has a single child.
const sums_labels = ['expr', 'mexpr', '2', '*', 'expr', '3', '+', '5'];

test('the expression grammar: a panel for each of its three kinds, the new one drawn', async () => {
  const { page, errors } = await open_page(context);
  await open_text(page, 'expr', '2*(3+5)');
  assert.deepEqual(await shown_headings(page), [
    'Parse tree -t',
    'Syntax tree -a',
    'Sums-kept tree',
  ]);
  const drawn = await drawn_nodes(page, 'sums-tree');
  assert.deepEqual(
    drawn.map(({ label }) => label),
    sums_labels,
  );
  assert.ok(
    drawn.every(({ folded }) => !folded),
    'only a tree that keeps every node marks folds',
  );
  assert.equal((await pool_figures(page, 'sums-pool'))[0], sums_labels.length, 'nodes in use');
  // No console command prints the new kind: its panel has no console text.
  assert.equal(await page.$('#sums-details'), null);
  assert.equal(await page.isVisible('#parse-details'), true);
  // The legend names the tree that folds every node of one child.
  assert.equal(
    await page.textContent('#folded-key'),
    'folded away by the syntax tree (exactly one child)',
  );
  // Its toolbar works: the JSON export is the runtime's writing of the sums tree.
  const [file] = await Promise.all([
    page.waitForEvent('download'),
    page.click('.toolbar button[data-tree="sums"][data-action="json"]'),
  ]);
  assert.equal(file.suggestedFilename(), 'expr-sums-tree.json');
  // The writer's form: an inner node is the array of its own object and its children.
  const rules = [];
  const visit = (value) => {
    if (Array.isArray(value)) {
      rules.push(value[0].rule);
      value.slice(1).forEach(visit);
    } else {
      rules.push(value.rule);
    }
  };
  visit(JSON.parse(readFileSync(await file.path(), 'utf8')));
  assert.deepEqual(rules, ['expr', 'mexpr', 'int', 'operator', 'expr', 'int', 'operator', 'int']);
  await page.click('.toolbar button[data-tree="sums"][data-action="fit"]');
  assert.match(await page.textContent('#sums-note'), /^Fitted/);
  await page.screenshot({ path: join(settings.out, 'kinds-expr.png'), fullPage: true });
  assert.deepEqual(errors, []);
  await page.close();
});

test("JSON: its own third kind is shown, the expression grammar's is hidden", async () => {
  const { page, errors } = await open_page(context);
  const text = '[[1],2]';
  await open_text(page, 'json', text);
  assert.deepEqual(await shown_headings(page), ['Parse tree', 'Syntax tree', 'Arrays-kept tree']);
  // With arrays the only inner nodes, keeping them all gives the parse tree, as json_tree prints it.
  const parse_labels = printed_labels(json_tree(text, ['--parse-tree']).stdout);
  assert.deepEqual(parse_labels, ['array', 'array', '1', '2']);
  assert.deepEqual(
    (await drawn_nodes(page, 'arrays-tree')).map(({ label }) => label),
    parse_labels,
  );
  assert.deepEqual(
    (await drawn_nodes(page, 'syntax-tree')).map(({ label }) => label),
    ['array', '1', '2'],
  );
  const options = await page.$$eval('#player-kind option', (found) => found.map((o) => o.value));
  assert.deepEqual(options, ['parse', 'syntax', 'arrays']);
  // Back on the expressions, their own kinds again.
  await open_text(page, 'expr', '1+2');
  assert.deepEqual(await shown_headings(page), [
    'Parse tree -t',
    'Syntax tree -a',
    'Sums-kept tree',
  ]);
  assert.deepEqual(await page.$$eval('#player-kind option', (found) => found.map((o) => o.value)), [
    'parse',
    'syntax',
    'sums',
  ]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('the player plays the new kind, and its link opens on it', async () => {
  const { page, errors } = await open_page(context);
  await open_text(page, 'expr', '2*(3+5)');
  await page.locator('#player-heading').scrollIntoViewIfNeeded();
  await page.selectOption('#player-kind', 'sums');
  await page.waitForFunction(() =>
    /^0 \/ \d+$/.test(document.getElementById('player-count').textContent),
  );
  await page.click('#player-last');
  assert.match(await page.textContent('#player-event'), /the whole text matched/);
  assert.deepEqual(
    (await drawn_nodes(page, 'player-tree')).map(({ label }) => label.replace(/^#\d+ /, '')),
    sums_labels,
  );
  const count = await page.textContent('#player-count');
  await page.click('#share');
  await page.waitForFunction(() => document.getElementById('share-status').textContent !== '');
  const link = await page.evaluate(() => navigator.clipboard.readText());
  const [, events] = /^(\d+) \//.exec(count);
  assert.ok(link.endsWith(`&tree=sums&trace=${events}`), link);
  const opened = await open_page(context, link.slice(server.url.length));
  await opened.page.locator('#player-heading').scrollIntoViewIfNeeded();
  await opened.page.waitForFunction(
    (count) => document.getElementById('player-count').textContent === count,
    count,
  );
  assert.equal(await opened.page.inputValue('#player-kind'), 'sums');
  await page.screenshot({ path: join(settings.out, 'kinds-player.png'), fullPage: true });
  assert.deepEqual([...errors, ...opened.errors], []);
  await opened.page.close();
  await page.close();
});

test("the page's timing times the new kind's builder too", async () => {
  const { page, errors } = await open_page(context);
  await open_text(page, 'expr', '2*(3+5)');
  await page.click('#timing-run');
  await page.waitForFunction(
    () => /sums tree/.test(document.getElementById('timing-chart').textContent),
    null,
    {
      timeout: 120000,
    },
  );
  assert.match(await page.textContent('#timing-chart'), /parse tree[\s\S]*recognizer/);
  assert.deepEqual(errors, []);
  await page.close();
});

// A link whose tree is a kind of the other grammar only: the page opens it with a notice, as it
// does any link it does not understand, and keeps its own view rather than playing another tree.
for (const [fragment, said] of [
  [
    '#grammar=expr&text=1%2B2&tree=arrays&trace=3',
    'the grammar expr builds no tree "arrays": its trees are parse, syntax, sums',
  ],
  [
    '#grammar=json&text=%5B1%5D&tree=sums',
    'the grammar json builds no tree "sums": its trees are parse, syntax, arrays',
  ],
]) {
  test(`a link to a tree its grammar lacks opens with a notice: ${fragment}`, async () => {
    const { page, errors } = await open_page(context, fragment);
    assert.equal(await page.isVisible('#link-notice'), true);
    assert.equal(
      await page.textContent('#link-notice'),
      `This link was not opened: ${said}. The page shows what it showed before.`,
    );
    assert.equal(await page.isChecked('input[name="grammar"][value="expr"]'), true);
    assert.equal(await page.inputValue('#expression'), '2*(3+5)');
    assert.deepEqual(
      await page.evaluate(() => [window.playground.state.trace, window.playground.state.tree]),
      [null, 'parse'],
    );
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// Browser tests of the playground: collapse and expand, zoom and fit, the overview of a wide tree.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { open_text } from './harness.mjs';
import { drawn_nodes, fresh_page } from './setup.mjs';

const { page, errors } = await fresh_page();
const frame_width = (id) =>
  page.$eval(`#${id} .drawing`, (frame) => Number.parseFloat(frame.style.width));

test('Enter hides and shows a subtree; the hidden nodes are counted on their root', async () => {
  // The syntax tree of this text: member, its key "a", array, and the array's 3 leaves.
  await open_text(page, 'json', '{"a": [1, 2, 3], "b": true}');
  const before = await drawn_nodes(page, 'syntax-tree');
  await page.focus('#syntax-tree');
  // The root object; down to its first member, then right to the second.
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  const folded = await drawn_nodes(page, 'syntax-tree');
  // The member over "a": [1, 2, 3] holds 5 nodes below it (key, array, 3 numbers).
  assert.equal(folded.length, before.length - 5);
  assert.ok(
    folded.some((node) => node.label === 'member +5'),
    JSON.stringify(folded),
  );
  await page.keyboard.press('Enter');
  assert.deepEqual(await drawn_nodes(page, 'syntax-tree'), before);
  assert.deepEqual(errors, []);
});

test('zoom in and out, 100%, and fit to the window', async () => {
  // 21 integers: the tree fits the window at a readable zoom.
  await open_text(page, 'expr', `${'1+'.repeat(10)}1`);
  const actual = await frame_width('parse-tree');
  await page.click('.toolbar button[data-tree="parse"][data-action="zoom-in"]');
  const zoomed = await frame_width('parse-tree');
  assert.ok(Math.abs(zoomed / actual - 1.25) < 0.02, `${actual} -> ${zoomed}`);
  await page.click('.toolbar button[data-tree="parse"][data-action="fit"]');
  const fitted = await frame_width('parse-tree');
  const box = await page.$eval('#parse-tree', (box) => box.clientWidth);
  assert.ok(fitted <= box && fitted > box * 0.8, `fitted ${fitted} in a box of ${box}`);
  assert.match(await page.textContent('#parse-note'), /^Fitted: the tree shown at \d+%\.$/);
  await page.click('.toolbar button[data-tree="parse"][data-action="actual"]');
  assert.equal(await frame_width('parse-tree'), actual);
  assert.deepEqual(errors, []);
});

test('a wide tree has an overview, and a click on it moves the window there', async () => {
  await open_text(page, 'expr', `${'1+'.repeat(200)}1`);
  await page.waitForFunction(() => !document.getElementById('parse-overview').hidden);
  const box = await page.$('#parse-overview');
  const { width, height } = await box.boundingBox();
  await page.mouse.click(
    (await box.boundingBox()).x + width * 0.9,
    (await box.boundingBox()).y + height / 2,
  );
  const [left, scroll_width, client_width] = await page.$eval('#parse-tree', (tree) => [
    tree.scrollLeft,
    tree.scrollWidth,
    tree.clientWidth,
  ]);
  // Centred on 90% of the drawing, as far as the scroll goes.
  const wanted = Math.min(0.9 * scroll_width - client_width / 2, scroll_width - client_width);
  assert.ok(Math.abs(left - wanted) < client_width * 0.1, `scrolled to ${left}, wanted ${wanted}`);
  // A tree that fits has none.
  await open_text(page, 'expr', '1+2');
  await page.waitForFunction(() => document.getElementById('parse-overview').hidden);
  assert.deepEqual(errors, []);
});

// The size of the labels as drawn, in pixels: the drawing's font size at its zoom.
const font_size = (id) =>
  page.$eval(`#${id} svg`, (svg) => Number.parseFloat(svg.getAttribute('font-size')));
const box_height = (id) => page.$eval(`#${id}`, (box) => box.getBoundingClientRect().height);

// Fit never shrinks labels below 8 px: a tree too large for that has its deeper levels
// collapsed, or when even that cannot narrow it, it is shown at that scale and the note says so.
for (const { name, grammar, text, kind, note, collapses } of [
  {
    name: 'a flat sum of 81 integers',
    grammar: 'expr',
    text: `${'1+'.repeat(80)}1`,
    kind: 'parse',
    note: /^Shown at \d+%, the smallest readable zoom: the tree is \d+ px wide even so/,
    collapses: false,
  },
  {
    name: 'the longest flat sum',
    grammar: 'expr',
    text: `${'1+'.repeat(521)}1`,
    kind: 'syntax',
    note: /^Shown at \d+%, the smallest readable zoom/,
    collapses: false,
  },
  {
    name: '1,000 nested arrays',
    grammar: 'json',
    text: `${'['.repeat(1000)}${']'.repeat(1000)}`,
    kind: 'parse',
    note: /^Fitted at \d+%: the top \d+ of the 1000 levels; the subtrees below them are collapsed/,
    collapses: true,
  },
]) {
  test(`Fit keeps labels readable: ${name}`, async () => {
    await open_text(page, grammar, text);
    await page.click(`.toolbar button[data-tree="${kind}"][data-action="expand"]`);
    await page.click(`.toolbar button[data-tree="${kind}"][data-action="fit"]`);
    assert.match(await page.textContent(`#${kind}-note`), note);
    assert.ok((await font_size(`${kind}-tree`)) >= 8, 'labels of 8 px at least');
    const collapsed = await page.locator(`#${kind}-tree g.node.collapsed`).count();
    assert.equal(collapsed > 0, collapses, `${collapsed} collapsed subtrees`);
    if (collapses) {
      // What is shown fits the box, which is at most 70% of the window high.
      const height = await page.$eval(`#${kind}-tree .drawing`, (frame) =>
        Number.parseFloat(frame.style.height),
      );
      assert.ok(height <= (await box_height(`${kind}-tree`)), `drawing ${height} px high`);
    }
    assert.deepEqual(errors, []);
  });
}

test('Expand all shows every node, or says how far it went', async () => {
  await open_text(page, 'json', '{"a": [1, 2, 3], "b": true}');
  await page.focus('#syntax-tree');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await page.click('.toolbar button[data-tree="syntax"][data-action="expand"]');
  // object, 2 members, 2 keys, the array, its 3 numbers, true: 10 nodes.
  assert.equal(await page.textContent('#syntax-note'), 'Expanded: all 10 nodes are shown.');
  assert.equal((await drawn_nodes(page, 'syntax-tree')).length, 10);
  // 3000 arrays of 5 numbers: 18001 nodes. Level by level up to 16000: the root's 3000 children,
  // then the children of the first 2599 arrays (5 each), 15996 nodes; 401 arrays stay closed.
  const records = Array.from({ length: 3000 }, (_, i) => `[${i},${i},${i},${i},${i}]`);
  await open_text(page, 'json', `[${records.join(',')}]`);
  await page.click('.toolbar button[data-tree="syntax"][data-action="expand"]');
  assert.equal(
    await page.textContent('#syntax-note'),
    "Expanded as far as 16000 nodes: 15996 of the tree's 18001 nodes are shown, level by " +
      'level from the root; the 401 subtrees marked + stay collapsed (Enter or a double click ' +
      'opens one).',
  );
  assert.deepEqual(errors, []);
});

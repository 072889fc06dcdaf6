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
  await open_text(page, 'expr', `${'1+'.repeat(80)}1`);
  const actual = await frame_width('parse-tree');
  await page.click('.toolbar button[data-tree="parse"][data-action="zoom-in"]');
  const zoomed = await frame_width('parse-tree');
  assert.ok(Math.abs(zoomed / actual - 1.25) < 0.02, `${actual} -> ${zoomed}`);
  await page.click('.toolbar button[data-tree="parse"][data-action="fit"]');
  const fitted = await frame_width('parse-tree');
  const box = await page.$eval('#parse-tree', (box) => box.clientWidth);
  assert.ok(fitted <= box && fitted > box * 0.8, `fitted ${fitted} in a box of ${box}`);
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

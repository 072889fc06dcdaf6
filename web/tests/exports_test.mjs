// Browser tests of the playground: the drawn tree as SVG and PNG, the tree as JSON.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readFileSync } from 'node:fs';
import { open_text } from './harness.mjs';
import { decoder, fresh_page, ink, json_tree, printed_labels, run_native } from './setup.mjs';

const { page, errors } = await fresh_page();
const download = async (kind, format) => {
  const [file] = await Promise.all([
    page.waitForEvent('download'),
    page.click(`.toolbar button[data-tree="${kind}"][data-action="${format}"]`),
  ]);
  assert.equal(
    file.suggestedFilename(),
    `${await page.evaluate(() => window.playground.state.grammar)}-${kind}-tree.${format}`,
  );
  return readFileSync(await file.path());
};

for (const { grammar, text } of [
  { grammar: 'expr', text: '2*(3+5)-4' },
  { grammar: 'json', text: '{"a": [1, "x<&>"], "b": {}}' },
]) {
  const printed =
    grammar === 'expr'
      ? decoder.decode(run_native(Buffer.from(`-n ${text}\n-t\n`), { skip_start: true }))
      : json_tree(text, ['--parse-tree']).stdout;
  // The parse tree's labels in pre-order, as the native program prints them.
  const start = grammar === 'expr' ? printed.lastIndexOf('Parse Tree of') : 0;
  const labels = printed_labels(printed.slice(printed.indexOf('\n', start)));

  test(`${grammar}: the SVG holds every node, standing alone`, async () => {
    await open_text(page, grammar, text);
    const svg = (await download('parse', 'svg')).toString();
    const shapes = await page.evaluate((svg) => {
      const document = new DOMParser().parseFromString(svg, 'image/svg+xml');
      if (document.querySelector('parsererror')) {
        return null;
      }
      return [...document.querySelectorAll('g.node text')].map((text) => text.textContent);
    }, svg);
    assert.deepEqual(shapes, labels);
    assert.match(svg, /^<svg xmlns="http:\/\/www.w3.org\/2000\/svg" width="\d+" height="\d+"/);
    assert.deepEqual(errors, []);
  });

  test(`${grammar}: the PNG is the drawing at twice its size`, async () => {
    await open_text(page, grammar, text);
    const png = await download('parse', 'png');
    // A PNG file: its signature, then the IHDR chunk with the width and height (RFC 2083).
    assert.deepEqual([...png.subarray(0, 8)], [137, 80, 78, 71, 13, 10, 26, 10]);
    assert.equal(png.toString('latin1', 12, 16), 'IHDR');
    const [width, height] = [png.readUInt32BE(16), png.readUInt32BE(20)];
    const svg = await page.evaluate(() => window.playground.whole_svg('parse'));
    const [, svg_width, svg_height] = /width="(\d+)" height="(\d+)"/.exec(svg).map(Number);
    assert.deepEqual([width, height], [2 * svg_width, 2 * svg_height]);
    assert.ok((await ink(page, png)) > 0.01, 'the picture is not blank');
    assert.deepEqual(errors, []);
  });

  test(`${grammar}: the tree as JSON, spans and leaf texts as written`, async () => {
    await open_text(page, grammar, text);
    const tree = JSON.parse((await download('parse', 'json')).toString());
    const bytes = Buffer.from(text);
    const found = [];
    const walk = (node) => {
      assert.ok(node.begin <= node.end && node.end <= bytes.length);
      if (node.children) {
        found.push(node.rule);
        node.children.forEach(walk);
      } else {
        assert.equal(node.text, bytes.subarray(node.begin, node.end).toString());
        found.push(node.rule === 'array' || node.rule === 'object' ? node.rule : node.text);
      }
    };
    walk(tree);
    assert.deepEqual(found, labels);
    assert.deepEqual(errors, []);
  });
}

test('the tree as JSON names every node, operator leaves included', async () => {
  await open_text(page, 'expr', '2*(3+5)-4');
  const tree = JSON.parse((await download('parse', 'json')).toString());
  const leaves = [];
  const walk = (node) => (node.children ? node.children.forEach(walk) : leaves.push(node.rule));
  walk(tree);
  // The leaves of 2*(3+5)-4 in order: 2 * 3 + 5 - 4.
  assert.deepEqual(leaves, ['int', 'operator', 'int', 'operator', 'int', 'operator', 'int']);
  assert.deepEqual(errors, []);
});

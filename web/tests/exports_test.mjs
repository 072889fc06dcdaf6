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
    // An inner node is the array of its own object and its children.
    const walk = (value) => {
      const node = Array.isArray(value) ? value[0] : value;
      assert.ok(node.begin <= node.end && node.end <= bytes.length);
      if (Array.isArray(value)) {
        assert.equal(node.children, value.length - 1);
        found.push(node.rule);
        value.slice(1).forEach(walk);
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
  const walk = (value) =>
    Array.isArray(value) ? value.slice(1).forEach(walk) : leaves.push(value.rule);
  walk(tree);
  // The leaves of 2*(3+5)-4 in order: 2 * 3 + 5 - 4.
  assert.deepEqual(leaves, ['int', 'operator', 'int', 'operator', 'int', 'operator', 'int']);
  assert.deepEqual(errors, []);
});

// The PNG's width and height, from its IHDR chunk (RFC 2083).
const png_size = (png) => [png.readUInt32BE(16), png.readUInt32BE(20)];
const svg_size = (svg) => /width="(\d+)" height="(\d+)"/.exec(svg).slice(1).map(Number);

// A PNG is drawn at 200%, or at the largest of 150% and 100% that the canvas holds (32767 px a
// side); the note states the scale and the size.
for (const { name, grammar, text, kind, percent } of [
  { name: 'the default expression', grammar: 'expr', text: '2*(3+5)', kind: 'parse', percent: 200 },
  {
    name: 'the longest flat sum',
    grammar: 'expr',
    text: `${'1+'.repeat(521)}1`,
    kind: 'syntax',
    percent: 100,
  },
  {
    name: '1,000 nested arrays',
    grammar: 'json',
    text: `${'['.repeat(1000)}${']'.repeat(1000)}`,
    kind: 'parse',
    percent: 150,
  },
]) {
  test(`the PNG of ${name} is drawn at ${percent}%, and says so`, async () => {
    await open_text(page, grammar, text);
    await page.click(`.toolbar button[data-tree="${kind}"][data-action="expand"]`);
    const svg = await page.evaluate((kind) => window.playground.whole_svg(kind), kind);
    const [width, height] = svg_size(svg);
    const factor = percent / 100;
    const expected = [Math.ceil(width * factor), Math.ceil(height * factor)];
    // The scale is the largest that fits: twice the drawing is past the canvas.
    if (percent < 200) {
      assert.ok(Math.max(width, height) * (percent === 150 ? 2 : 1.5) > 32767);
    }
    const png = await download(kind, 'png');
    assert.deepEqual(png_size(png), expected);
    assert.match(
      await page.textContent(`#${kind}-note`),
      new RegExp(
        `^PNG at ${percent}% of the drawing's size \\(${expected[0]} × ${expected[1]} px\\), of the whole tree`,
      ),
    );
    assert.deepEqual(errors, []);
  });
}

test('a drawing past the canvas limits gets no PNG but a notice; SVG says what it holds', async () => {
  // The longest flat sum's parse tree, fully expanded: over 32767 px wide even at 100%.
  await open_text(page, 'expr', `${'1+'.repeat(521)}1`);
  await page.click('.toolbar button[data-tree="parse"][data-action="expand"]');
  const [width] = svg_size(await page.evaluate(() => window.playground.whole_svg('parse')));
  assert.ok(width > 32767, `${width} px wide`);
  let downloads = 0;
  page.on('download', () => ++downloads);
  await page.click('.toolbar button[data-tree="parse"][data-action="png"]');
  await page.waitForFunction(() =>
    /^No PNG/.test(document.getElementById('parse-note').textContent),
  );
  assert.match(
    await page.textContent('#parse-note'),
    new RegExp(
      `^No PNG: the drawing is ${width} × \\d+ px at 100%, past the browser's canvas limits`,
    ),
  );
  // The SVG of a tree with collapsed subtrees holds the nodes shown, and says so.
  await open_text(page, 'json', '{"a": [1, 2, 3], "b": true}');
  await page.focus('#syntax-tree');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await download('syntax', 'svg');
  // The first member's 5 nodes are hidden: 10 - 5 shown.
  assert.equal(
    await page.textContent('#syntax-note'),
    'SVG of the 5 nodes shown; the 5 nodes of the collapsed subtrees (marked +) are left out: ' +
      'Expand all or open them first to include them.',
  );
  await page.click('.toolbar button[data-tree="syntax"][data-action="expand"]');
  await download('syntax', 'svg');
  assert.equal(await page.textContent('#syntax-note'), 'SVG of the whole tree, 10 nodes.');
  assert.equal(downloads, 2, 'the two SVGs, no PNG');
  assert.deepEqual(errors, []);
});

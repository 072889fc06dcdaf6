// Browser tests of the playground: what a newcomer meets besides the trees: accessibility, steadiness, one download.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { set_expression } from './harness.mjs';
import {
  axe_violations,
  fresh_page,
  open_fragment,
  past_the_right_edge,
  server,
} from './setup.mjs';

for (const viewport of [
  { width: 1400, height: 1000 },
  { width: 390, height: 844 },
]) {
  // The default page, a rejected expression, a rejected JSON text with its report, and the
  // player in the middle of a build.
  for (const { name, fragment } of [
    { name: 'the default page', fragment: null },
    { name: 'a rejected expression', fragment: 'grammar=expr&text=2*' },
    {
      name: 'a wide tree with its overview',
      fragment: `grammar=expr&text=${'1%2B'.repeat(300)}1`,
    },
    { name: 'a rejected JSON text', fragment: 'grammar=json&text=%5Btru%5D' },
    {
      name: 'the player at work',
      fragment: 'grammar=json&text=%5B1%2C%7B%22a%22%3Anull%7D%5D&trace=9',
    },
  ]) {
    test(`axe-core at ${viewport.width} px on ${name}: no serious or critical violation`, async () => {
      const { page, errors } = await fresh_page(viewport);
      if (fragment) {
        await open_fragment(page, fragment);
      }
      assert.deepEqual(await axe_violations(page), []);
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
}

test('pointing at a node of a long expression moves nothing on the page', async () => {
  const { page, errors } = await fresh_page();
  const text = `${'(1+2)*'.repeat(30)}3`; // 181 characters: its status line is long
  await set_expression(page, text);
  await page.evaluate(() => {
    window.shifts = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        window.shifts += entry.value;
      }
    }).observe({ type: 'layout-shift' });
  });
  const top = () => page.$eval('#parse-tree', (box) => box.getBoundingClientRect().top);
  const before = await top();
  await page.hover('#parse-tree g.node:nth-of-type(1)');
  assert.match(await page.textContent('#selection-status'), /expr covers \[0, 181\)/);
  for (let frame = 0; frame < 5; ++frame) {
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(resolve)));
    assert.equal(await top(), before, `the tree's place at frame ${frame}`);
  }
  assert.equal(await page.evaluate(() => window.shifts), 0, 'layout shifts');
  assert.deepEqual(errors, []);
  await page.close();
});

test('rejected text: no panel claims to show console text that the console never prints', async () => {
  const { page, errors } = await fresh_page();
  await set_expression(page, '2*');
  for (const kind of ['parse', 'syntax']) {
    assert.equal(await page.isVisible(`#${kind}-details`), false, `${kind} console text`);
    assert.match(await page.textContent(`#${kind}-untold`), /prints no tree/);
    assert.equal(await page.isVisible(`#${kind}-untold`), true);
  }
  await set_expression(page, '2*3');
  for (const kind of ['parse', 'syntax']) {
    assert.equal(await page.isVisible(`#${kind}-details`), true);
    assert.equal(await page.isVisible(`#${kind}-untold`), false);
  }
  assert.deepEqual(errors, []);
  await page.close();
});

// A rejected text's panels say what their drawing is: the tree of the longest leading expression
// where one begins the text (`2`, `1`, `(1)` by the grammar: an expression is a sum of products of
// integers or parenthesised expressions), and nothing where none does. Every panel, the status
// and the drawings agree.
for (const [text, leading] of [
  ['2*', true],
  ['1+', true],
  ['(1)(', true],
  ['', false],
  [' ', false],
  ['(', false],
  [')', false],
  ['*2', false],
]) {
  test(`a rejected text's panels say what is drawn: ${JSON.stringify(text)}`, async () => {
    const { page, errors } = await fresh_page();
    await set_expression(page, text);
    const status = await page.textContent('#expression-status');
    for (const kind of ['parse', 'syntax']) {
      const untold = await page.textContent(`#${kind}-untold`);
      const drawing = await page.textContent(`#${kind}-tree`);
      if (leading) {
        assert.match(untold, /The drawing is the tree of the text's longest leading expression\.$/);
        assert.match(status, /The trees show its longest leading expression/);
        assert.doesNotMatch(drawing, /No tree/);
      } else {
        assert.match(untold, /No expression begins the text, so nothing is drawn\.$/);
        assert.doesNotMatch(untold, /longest leading/);
        assert.match(status, /No expression begins the text, so there is no tree\.$/);
        assert.match(drawing, /^No tree: the text does not begin with an expression\.$/);
      }
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('the WebAssembly module is fetched once, for the page and its worker', async () => {
  const fetched_before = server.requests.get('/peg_trees_web.wasm') ?? 0;
  const { page, errors } = await fresh_page();
  await set_expression(page, '1+2');
  // The worker has printed the console texts by then: it has its instance.
  assert.match(await page.textContent('#parse-text'), /^Parse Tree of 1\+2 :/);
  assert.equal(server.requests.get('/peg_trees_web.wasm') - fetched_before, 1);
  assert.deepEqual(errors, []);
  await page.close();
});

// At a phone's width nothing but the scrolling trees and texts is wider than the window, in any
// view: the page never scrolls sideways. The player is stepped through its whole build.
const phone_views = [
  { name: 'the default page', fragment: 'grammar=expr&text=2*(3%2B5)' },
  { name: 'a rejected expression', fragment: 'grammar=expr&text=2*' },
  { name: 'a wide tree', fragment: `grammar=expr&text=${'1%2B'.repeat(300)}1` },
  {
    name: 'the deepest expression',
    fragment: `grammar=expr&text=${'('.repeat(521)}1${')'.repeat(521)}`,
  },
  { name: 'a JSON text', fragment: 'grammar=json&text=%7B%22a%22%3A%20%5B1%2C%202%5D%7D' },
  {
    name: 'a rejected JSON text',
    fragment: 'grammar=json&text=%5B%0A%20%20true%2C%0A%20%20fals%20e%5D',
  },
  {
    // 120,007 characters, past the 100,000 that the box takes: shown read-only, its lines
    // numbered by the view.
    name: 'a JSON text too long for its box',
    fragment: `grammar=json&text=${encodeURIComponent(
      `[\n${'  {"name": "a rather long member name", "values": [1, 2, 3, 4, 5, 6, 7, 8, 9]},\n'.repeat(1500)}  1\n]`,
    )}`,
  },
  {
    name: 'the player on (1+2)*(3+4)*(5+6)',
    fragment: 'grammar=expr&text=(1%2B2)*(3%2B4)*(5%2B6)',
    player: true,
  },
  {
    name: "the syntax tree's player on (1+2)*(3+4)*(5+6)",
    fragment: 'grammar=expr&text=(1%2B2)*(3%2B4)*(5%2B6)&tree=syntax',
    player: true,
  },
];
for (const { name, fragment, player } of phone_views) {
  test(`at 390 px the page never scrolls sideways: ${name}`, async () => {
    const { page, errors } = await fresh_page({ width: 390, height: 844 });
    await open_fragment(page, fragment);
    const sideways = () =>
      page.evaluate(() => document.documentElement.scrollWidth - window.innerWidth);
    assert.equal(await sideways(), 0);
    assert.deepEqual(await past_the_right_edge(page), []);
    // The grammar's lines wrap in its box; the console's keep their columns and scroll in theirs.
    assert.equal(await page.isVisible('#notation-text'), true);
    assert.equal(
      await page.$eval('#notation-text', (box) => box.scrollWidth <= box.clientWidth),
      true,
      'the grammar wraps',
    );
    assert.deepEqual(
      await page.$$eval('.console-text', (boxes) =>
        boxes
          .filter((box) => box.getClientRects().length > 0 && box.scrollWidth > box.clientWidth)
          .filter((box) => getComputedStyle(box).overflowX !== 'auto')
          .map((box) => box.id),
      ),
      [],
      'a console text wider than its box scrolls in it',
    );
    // Each pool figure stays on one line.
    const broken = await page.$$eval('.pool .figure', (figures) =>
      figures.filter((figure) => figure.getClientRects().length > 1).map((f) => f.textContent),
    );
    assert.deepEqual(broken, []);
    if (player) {
      await page.locator('#player-heading').scrollIntoViewIfNeeded();
      await page.waitForFunction(() =>
        /^\d+ \/ \d+$/.test(document.getElementById('player-count').textContent),
      );
      const total = await page.evaluate(() => window.playground.player.events_count());
      for (
        let step = 0;
        step <= total;
        step += step + 10 > total && step < total ? total - step : 10
      ) {
        await page.evaluate((step) => window.playground.player.go(step), step);
        assert.equal(await sideways(), 0, `at event ${step}`);
        assert.deepEqual(await past_the_right_edge(page), [], `at event ${step}`);
        if (step === total) {
          break;
        }
      }
    }
    assert.deepEqual(errors, []);
    await page.close();
  });
}

test('the Examples menu shows the pick until the text is edited', async () => {
  const { page, errors } = await fresh_page();
  const picked = () =>
    page.$eval('#examples', (select) => select.options[select.selectedIndex].textContent);
  await page.selectOption('#examples', { label: 'products of sums' });
  await page.waitForFunction(() => window.playground.state.analysis?.text === '(1+2)*(3+4)*(5+6)');
  assert.equal(await picked(), 'products of sums');
  // To JSON and back: each grammar keeps its own pick.
  await page.check('input[name="grammar"][value="json"]');
  await page.waitForFunction(() => window.playground.state.analysis?.grammar === 'json');
  assert.equal(await picked(), 'Pick one ...');
  await page.check('input[name="grammar"][value="expr"]');
  await page.waitForFunction(() => window.playground.state.analysis?.grammar === 'expr');
  assert.equal(await picked(), 'products of sums');
  await set_expression(page, '(1+2)*(3+4)*(5+7)');
  assert.equal(await picked(), 'Pick one ...');
  assert.deepEqual(errors, []);
  await page.close();
});

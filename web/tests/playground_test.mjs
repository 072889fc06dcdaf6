// Browser tests of the playground: Chromium opens the page served from 127.0.0.1, and what the
// page shows is compared with what the native console program prints for the same input.
//   node playground_test.mjs --group console|trees|benchmark|screenshots --site DIR
//     --native PROGRAM --transcripts DIR --out DIR [--chromium PATH]
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after, test } from 'node:test';
import { launch, open_playground, open_text, options, serve, set_expression } from './harness.mjs';

const settings = options({
  group: { type: 'string' },
  native: { type: 'string' },
  'json-tree': { type: 'string' },
  'trace-dump': { type: 'string' },
  transcripts: { type: 'string' },
  out: { type: 'string' },
});
if (!existsSync(settings.native ?? '')) {
  throw new Error(
    `the native program ${settings.native} is missing: the browser tests compare ` +
      'the page with it; build it first with `cmake --preset release && ' +
      'cmake --build --preset release --target peg_trees`',
  );
}
for (const program of [settings['json-tree'], settings['trace-dump']]) {
  if (!existsSync(program ?? '')) {
    throw new Error(`the native program ${program} is missing: build the release preset first`);
  }
}
mkdirSync(settings.out, { recursive: true });

// What a native program prints for a text given as a file: {status, stdout, stderr}.
function run_on_text(program, text, args) {
  const file = join(settings.out, 'native-input.txt');
  writeFileSync(file, text);
  const result = spawnSync(program, [...args(file)], { maxBuffer: 1 << 28, timeout: 120000 });
  return {
    status: result.status,
    stdout: result.stdout.toString(),
    stderr: result.stderr.toString(),
  };
}

const max_line_length = 1047;
const deepest = `${'('.repeat(521)}1${')'.repeat(521)}`; // "-n " and it make 1046 characters
const longest_sum = `${'1+'.repeat(521)}1`; // 1043 characters
const decoder = new TextDecoder('utf-8');

// What the native program prints for `input` (bytes), without its start-up text when asked. It
// ends with status 1 at a line it does not read (longer than 1047 characters).
const native_start = run_native(Buffer.alloc(0));
function run_native(input, { skip_start = false } = {}) {
  const result = spawnSync(settings.native, { input, maxBuffer: 1 << 28, timeout: 120000 });
  assert.ok(
    result.status === 0 || result.status === 1,
    `${settings.native} failed: ${result.error ?? ''} ${result.stderr}`,
  );
  return skip_start ? result.stdout.subarray(native_start.length) : result.stdout;
}

const times = /\) = [0-9.e+-]+ seconds/g;
function mask_times(text) {
  return text.replace(times, ') = <t> seconds');
}
// Masks the times of bytes, keeping every other byte as it is.
function mask_bytes(bytes) {
  return mask_times(Buffer.from(bytes).toString('latin1'));
}

const server = await serve(settings.site);
// axe-core from the root package.json's node_modules.
const axe_path = join(
  createRequire(import.meta.url).resolve('axe-core/package.json'),
  '..',
  'axe.min.js',
);
const browser = await launch(settings.chromium);
after(async () => {
  await browser.close();
  await server.close();
});

function fresh_page(viewport) {
  return open_playground(browser, server.url, viewport);
}

// --- console: sessions of command lines, the text equal to the native program's -------------

function lines_of(bytes) {
  const lines = [];
  let start = 0;
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] === 0x0a) {
      lines.push(bytes.subarray(start, i));
      start = i + 1;
    }
  }
  if (start < bytes.length) {
    lines.push(bytes.subarray(start));
  }
  return lines;
}

// A line goes in through the command-line box when a text box can hold it (valid UTF-8, no
// carriage return, no NUL); otherwise as bytes through the same path.
function typeable(line) {
  if (line.includes(0x0d) || line.includes(0x00)) {
    return null;
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(line);
  } catch {
    return null;
  }
}

const transcript_sessions = readdirSync(settings.transcripts)
  .filter((name) => name.endsWith('.in'))
  .map((name) => ({
    name: `transcript ${name}`,
    input: readFileSync(join(settings.transcripts, name)),
  }));
const extra_sessions = [
  { name: 'typed bytes of 128 and above', text: '-n 1+é\né-t\n-ñ\n-n 2×3\n-t\n' },
  { name: 'deepest nesting through every command', text: `-n ${deepest}\n-t\n-a\n-p\n` },
  { name: 'longest flat sum', text: `-n ${longest_sum}\n-t\n-a\n` },
  { name: 'rejected expressions', text: '-n 1+\n-n (1+2\n-n )\n-n 1 +2\n-n 1+2\t\n-n 0x10\n-t\n' },
].map(({ name, text }) => ({ name, input: Buffer.from(text, 'utf8') }));

if (settings.group === 'console') {
  for (const session of [...transcript_sessions, ...extra_sessions]) {
    test(session.name, async () => {
      const expected = run_native(session.input);
      const { page, errors } = await fresh_page();
      let echoes = 0;
      for (const line of lines_of(session.input)) {
        if (line.length > max_line_length) {
          // The console ends its session at such a line; the page refuses it and prints nothing.
          const before_refusal = await page.evaluate(
            () => window.playground.printed_bytes().length,
          );
          await page.evaluate((bytes) => window.playground.submit_line(bytes), Array.from(line));
          assert.match(await page.textContent('#console-notice'), /at most 1047/);
          assert.equal(
            await page.evaluate(() => window.playground.printed_bytes().length),
            before_refusal,
          );
          break;
        }
        const text = typeable(line);
        if (text === null) {
          await page.evaluate((bytes) => window.playground.submit_line(bytes), Array.from(line));
        } else {
          await page.fill('#console-input', text);
          await page.press('#console-input', 'Enter');
        }
        echoes += 1;
        await page.waitForFunction(
          (count) => document.querySelectorAll('#console-output .echo').length === count,
          echoes,
        );
      }
      const printed = await page.evaluate(() => window.playground.printed_bytes());
      assert.equal(mask_bytes(printed), mask_bytes(expected), 'bytes the page printed');
      const shown = await page.$$eval('#console-output .out', (spans) =>
        spans.map((span) => span.textContent).join(''),
      );
      assert.equal(mask_times(shown), mask_times(decoder.decode(expected)), 'text the page shows');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
}

// --- trees: the drawings hold the trees the native program prints --------------------------

// The labels of a printed tree in pre-order: rule names of inner nodes, texts of leaves.
function printed_labels(tree_text) {
  return [...tree_text.matchAll(/([a-z]+)<|'([^']*)'/g)].map((m) => m[1] ?? m[2]);
}

// The node shapes of a drawing in pre-order. A drawing has shapes only around the visible
// window, so the whole drawing is scrolled through, window by window.
async function drawn_nodes(page, id) {
  return page.evaluate(async (id) => {
    const box = document.getElementById(id);
    const svg = box.querySelector('svg');
    if (!svg) {
      return [];
    }
    const frames = () =>
      new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
    const found = new Map();
    for (let y = 0; y < box.scrollHeight; y += box.clientHeight) {
      for (let x = 0; x < box.scrollWidth; x += box.clientWidth) {
        box.scrollTo(x, y);
        await frames();
        for (const node of box.querySelectorAll('g.node')) {
          found.set(Number(node.dataset.i), {
            label: node.querySelector('text').textContent,
            folded: node.classList.contains('folded'),
          });
        }
      }
    }
    box.scrollTo(0, 0);
    await frames();
    const indices = [...found.keys()].sort((a, b) => a - b);
    if (indices.some((index, position) => index !== position)) {
      throw new Error(`${id}: the shapes do not number the nodes in pre-order`);
    }
    return indices.map((index) => found.get(index));
  }, id);
}

// The console text under a drawing; a large one is shown when its panel is opened.
async function console_text(page, kind) {
  if (!(await page.$eval(`#${kind}-details`, (details) => details.open))) {
    await page.click(`#${kind}-summary`);
    // The panel is filled by its toggle event, which the browser fires in a task of its own.
    await page.waitForFunction(
      (id) => document.getElementById(id).textContent !== '',
      `${kind}-text`,
    );
  }
  return page.textContent(`#${kind}-text`);
}

async function pool_figures(page, id) {
  const text = await page.textContent(`#${id}`);
  return [...text.matchAll(/\d+/g)].map(Number);
}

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

if (settings.group === 'trees') {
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
          await new Promise((resolve) =>
            requestAnimationFrame(() => requestAnimationFrame(resolve)),
          );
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
}

// --- benchmark: -p prints the console's text; the page's timing has sub-millisecond figures ---

if (settings.group === 'benchmark') {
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
      const times = rows.map(([, value]) => {
        const [, median, low, high] = /^(.*) \((.*)–(.*)\)$/.exec(value);
        return { median: figure(median), low: figure(low), high: figure(high) };
      });
      for (const { median, low, high } of times) {
        assert.ok(low > 0 && low <= median && median <= high, `${low} <= ${median} <= ${high}`);
      }
      // Finer than the millisecond: the recognizer of a short text takes microseconds.
      assert.ok(times[2].median < 0.5, `recognizer ${times[2].median} ms`);
      assert.ok(times[2].median < times[1].median, 'the recognizer builds no tree');
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
}

// --- screenshots: saved in the build folder, checked not to be blank ------------------------

// The share of pixels that differ from the top-left one, decoded in the browser.
async function ink(page, png) {
  return page.evaluate(async (data) => {
    const image = new Image();
    image.src = `data:image/png;base64,${data}`;
    await image.decode();
    const canvas = new OffscreenCanvas(image.width, image.height);
    const context = canvas.getContext('2d');
    context.drawImage(image, 0, 0);
    const pixels = context.getImageData(0, 0, image.width, image.height).data;
    let differing = 0;
    for (let i = 0; i < pixels.length; i += 4) {
      if (pixels[i] !== pixels[0] || pixels[i + 1] !== pixels[1] || pixels[i + 2] !== pixels[2]) {
        differing += 1;
      }
    }
    return differing / (pixels.length / 4);
  }, png.toString('base64'));
}

// Opens a share link's state in a page and waits for it, the player's event included.
async function open_fragment(page, fragment) {
  await page.evaluate((fragment) => {
    location.hash = fragment;
  }, fragment);
  await page.waitForFunction(
    (fragment) =>
      document.body.dataset.analysed === 'done' &&
      window.playground.state.analysis?.text ===
        decodeURIComponent(/text=([^&]*)/.exec(fragment)[1]),
    fragment,
    { timeout: 60000 },
  );
  await page.evaluate(
    () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
  );
}

if (settings.group === 'screenshots') {
  const desktop = { width: 1400, height: 1000 };
  const phone = { width: 390, height: 844 };
  const expression = (text, trace) =>
    `grammar=expr&text=${encodeURIComponent(text)}${trace === undefined ? '' : `&trace=${trace}`}`;
  const json = (text, trace) =>
    `grammar=json&text=${encodeURIComponent(text)}${trace === undefined ? '' : `&trace=${trace}`}`;
  const shots = [
    { name: 'default', fragment: expression('2*(3+5)'), viewport: desktop },
    { name: 'deepest', fragment: expression(deepest), viewport: desktop },
    { name: 'phone', fragment: expression('(1+2)*3'), viewport: phone },
    { name: 'rejected', fragment: expression('2*(3+'), viewport: desktop },
    {
      name: 'json',
      fragment: json('{"name": "peg_trees", "tags": ["parse", "syntax"], "n": 3}'),
      viewport: desktop,
    },
    { name: 'json-rejected', fragment: json('[\n  true,\n  fals e]'), viewport: desktop },
    // The player on the default expression's parse tree: the first node, the inner expression
    // begun, the last leaf tried, the end; and "2*", whose operand fails after the operator: just
    // before the rollbacks, and on a phone after them.
    ...[2, 20, 52, 67].map((trace) => ({
      name: `player-${trace}`,
      fragment: expression('2*(3+5)', trace),
      viewport: desktop,
      element: 'section.player',
    })),
    {
      name: 'player-rollback',
      fragment: expression('2*', 24),
      viewport: desktop,
      element: 'section.player',
    },
    {
      name: 'player-phone',
      fragment: expression('2*', 27),
      viewport: phone,
      element: 'section.player',
    },
  ];
  for (const { name, fragment, viewport, element } of shots) {
    test(name, async () => {
      const { page, errors } = await fresh_page(viewport);
      await open_fragment(page, fragment);
      const path = join(settings.out, `playground-${name}.png`);
      const whole = element
        ? await page.locator(element).screenshot({ path })
        : await page.screenshot({ path, fullPage: true });
      console.log(`saved ${path}`);
      assert.ok((await ink(page, whole)) > 0.03, 'the picture is not blank');
      if (!element && !name.includes('rejected')) {
        const trees = await page.locator('#parse-tree').screenshot();
        assert.ok((await ink(page, trees)) > 0.01, 'the parse tree is drawn');
      }
      // Nothing wider than the window but the scrolling trees and console texts.
      assert.ok(
        await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth),
        'no sideways scrolling',
      );
      assert.deepEqual(errors, []);
      await page.close();
    });
  }
}

// --- page: what a newcomer meets besides the trees: accessibility, steadiness, one download ----

// The serious and critical violations that axe-core finds on the page as it stands.
async function axe_violations(page) {
  await page.addScriptTag({ path: axe_path });
  return page.evaluate(async () => {
    const { violations } = await window.axe.run(document, {
      runOnly: {
        type: 'tag',
        values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'best-practice'],
      },
    });
    return violations
      .filter((violation) => violation.impact === 'serious' || violation.impact === 'critical')
      .map(
        (violation) => `${violation.id}: ${violation.nodes.map((node) => node.target).join(' ')}`,
      );
  });
}

if (settings.group === 'page') {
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
}

// --- player: the page plays the runtime's trace, event for event -----------------------------

// The page's trace of the current build as peg::print_trace writes it, each event followed by
// the pool's counts from the page's own replay; and the page's replayed state after `count`
// events as trace_dump writes it.
async function page_trace(page, count) {
  return page.evaluate((count) => {
    const { player } = window.playground;
    const { events } = player.trace;
    const names = player.names(player.trace.grammar);
    const { replay, tree_of } = window.playground.trace_functions;
    const rule = (id) => names[id] ?? String(id);
    const lines = [];
    events.forEach((event, i) => {
      const state = replay(events, i + 1);
      const counts = ` [allocated ${state.allocated_count} free ${state.free_count}]`;
      const leaf = event.leaf ? 'leaf' : 'node';
      switch (event.step) {
        case 'enter':
        case 'fail':
          lines.push(`${event.step} ${leaf} ${rule(event.rule)} @${event.begin}`);
          break;
        case 'match':
          lines.push(`match ${leaf} ${rule(event.rule)} @${event.begin}-${event.end}`);
          break;
        case 'acquire':
          lines.push(
            `acquire #${event.node} ${rule(event.rule)} @${event.begin}-${event.end} ` +
              `${event.reused ? 'reused' : 'new'}${counts}`,
          );
          break;
        case 'link':
          lines.push(
            `link #${event.node} ${event.parent < 0 ? 'top' : `under #${event.parent}`} ` +
              `${event.previous < 0 ? 'first' : `after #${event.previous}`}`,
          );
          break;
        case 'keep':
          lines.push(`keep #${event.node} @${state.nodes[event.node].begin}-${event.end}`);
          break;
        case 'fold':
          lines.push(`fold #${event.node} takes #${event.child}${counts}`);
          break;
        case 'rollback':
          lines.push(
            `rollback #${event.node}:${event.released.map((n) => ` #${n}`).join('')}${counts}`,
          );
          break;
      }
    });
    const state = replay(events, count);
    const tree = [];
    const walk = (node, depth) => {
      tree.push(`${'  '.repeat(depth)}#${node.number} ${rule(node.id)} @${node.begin}-${node.end}`);
      node.children.forEach((child) => walk(child, depth + 1));
    };
    const root = tree_of(state, names);
    if (root) {
      walk(root, 0);
    }
    return {
      events: lines,
      state: [
        `after ${count} events`,
        ...tree,
        `free:${state.free.map((n) => ` #${n}`).join('')}`,
        `allocated ${state.allocated_count} free ${state.free_count}`,
      ],
    };
  }, count);
}

if (settings.group === 'player') {
  const { page, errors } = await fresh_page();
  // Texts whose builds link, fold and roll back: "2*" tries an operand after "*" and rolls back
  // the operator's leaf; "[1]x" is an array that the whole-text check discards.
  for (const { grammar, text, kind } of [
    { grammar: 'expr', text: '2*(3+5)', kind: 'parse' },
    { grammar: 'expr', text: '2*(3+5)', kind: 'syntax' },
    { grammar: 'expr', text: '2*', kind: 'parse' },
    { grammar: 'expr', text: '(1+2)-3*', kind: 'syntax' },
    { grammar: 'json', text: '{"a": [1, {"b": null}], "c": true}', kind: 'syntax' },
    { grammar: 'json', text: '[1]x', kind: 'parse' },
  ]) {
    test(`${grammar} ${kind} tree of ${JSON.stringify(text)}: events and states as the runtime's`, async () => {
      await open_text(page, grammar, text);
      await page.selectOption('#player-kind', kind);
      const full = run_on_text(settings['trace-dump'], text, (file) => [grammar, kind, file]);
      const native_events = full.stdout.trimEnd().split('\n');
      const total = native_events.length;
      // The events, in order.
      const shown = await page_trace(page, 0);
      assert.deepEqual(shown.events, native_events);
      assert.equal(await page.textContent('#player-count'), `0 / ${total}`);
      // The state at a few events: every third, the event after each rollback, and the end.
      const rollbacks = native_events.flatMap((line, i) =>
        line.startsWith('rollback') ? [i, i + 1] : [],
      );
      const counts = [
        ...new Set([1, 2, ...rollbacks, Math.floor(total / 3), Math.floor(total / 2), total]),
      ].filter((count) => count <= total);
      for (const count of counts) {
        const native = run_on_text(settings['trace-dump'], text, (file) => [
          grammar,
          kind,
          file,
          String(count),
        ]);
        const native_state = native.stdout.trimEnd().split('\n').slice(total);
        assert.deepEqual(
          (await page_trace(page, count)).state,
          native_state,
          `after ${count} events`,
        );
      }
      assert.deepEqual(errors, []);
    });
  }

  test('the player as a newcomer uses it: keyboard, words, marks, the pool', async () => {
    await open_text(page, 'expr', '2*');
    await page.selectOption('#player-kind', 'parse');
    const native = run_on_text(settings['trace-dump'], '2*', (file) => ['expr', 'parse', file]);
    const lines = native.stdout.trimEnd().split('\n');
    const rollback = lines.findIndex((line) => line.startsWith('rollback')) + 1; // its count
    // Forward by keyboard: Enter on the focused button steps one event.
    await page.focus('#player-forward');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    assert.equal(await page.textContent('#player-count'), `2 / ${lines.length}`);
    assert.match(
      await page.textContent('#player-event'),
      /^Event 2: node #0 for `expr`: acquired new from the heap/,
    );
    // The slider by keyboard: to the event before the rollback, where the operator's leaf and
    // the mexpr of the failed operand stand, marked as about to be rolled back.
    await page.focus('#player-slider');
    await page.keyboard.press('Home');
    for (let i = 0; i < rollback - 1; ++i) {
      await page.keyboard.press('ArrowRight');
    }
    assert.equal(await page.textContent('#player-count'), `${rollback - 1} / ${lines.length}`);
    const doomed = await page.$$eval('#player-tree g.node.doomed text', (texts) =>
      texts.map((t) => t.textContent),
    );
    assert.ok(doomed.length > 0, 'nodes marked as about to be rolled back');
    const drawn_before = await page.locator('#player-tree g.node').count();
    await page.keyboard.press('ArrowRight');
    const said = await page.textContent('#player-event');
    const released = /rollback #\d+:((?: #\d+)+)/
      .exec(lines[rollback - 1])[1]
      .trim()
      .split(' ');
    assert.match(
      said,
      new RegExp(`rolled back ${released.length} nodes? \\(${released.join(', ')}\\)`),
    );
    assert.equal(
      await page.locator('#player-tree g.node').count(),
      drawn_before - released.length,
      'the rolled-back nodes are gone from the tree',
    );
    // The free list after it, head first: the rollback's nodes, the last released at the head.
    assert.equal(await page.textContent('#player-free'), [...released].reverse().join(' → '));
    assert.match(
      await page.textContent('#player-pool'),
      new RegExp(`free_count ${released.length}`),
    );
    // The cursor's place and the rules being tried.
    assert.ok((await page.$$eval('#player-stack li', (items) => items.length)) >= 1);
    assert.equal(await page.locator('#player-text mark.cursor').count(), 1);
    // Play steps on by itself until paused.
    await page.click('#player-first');
    await page.click('#player-play');
    await page.waitForFunction(() =>
      /^([3-9]|\d\d+) \//.test(document.getElementById('player-count').textContent),
    );
    await page.click('#player-play');
    assert.equal(await page.textContent('#player-play'), '▶ Play');
    const paused = await page.textContent('#player-count');
    await page.waitForTimeout(1000);
    assert.equal(await page.textContent('#player-count'), paused, 'paused');
    // The last event: the finished build.
    await page.click('#player-last');
    assert.equal(await page.textContent('#player-count'), `${lines.length} / ${lines.length}`);
    assert.match(await page.textContent('#player-event'), /The build is finished/);
    assert.deepEqual(errors, []);
  });

  test('a share link opens the grammar, the text and the event', async () => {
    const text = '{"a": [1, 2]}';
    const native = run_on_text(settings['trace-dump'], text, (file) => ['json', 'parse', file]);
    const total = native.stdout.trimEnd().split('\n').length;
    for (const [asked, shown] of [
      [5, 5],
      [total + 40, total],
    ]) {
      const opened = await browser.newPage({ viewport: { width: 1400, height: 1000 } });
      const page_errors = [];
      opened.on('pageerror', (error) => page_errors.push(error));
      await opened.goto(
        `${server.url}#grammar=json&text=${encodeURIComponent(text)}&trace=${asked}`,
      );
      await opened.waitForSelector('body[data-ready="true"]');
      assert.equal(await opened.isChecked('input[name="grammar"][value="json"]'), true);
      assert.equal(await opened.inputValue('#json-text'), text);
      assert.equal(await opened.textContent('#player-count'), `${shown} / ${total}`);
      const state = (await page_trace(opened, shown)).state;
      const native_state = run_on_text(settings['trace-dump'], text, (file) => [
        'json',
        'parse',
        file,
        String(shown),
      ])
        .stdout.trimEnd()
        .split('\n')
        .slice(total);
      assert.deepEqual(state, native_state);
      assert.deepEqual(page_errors, []);
      await opened.close();
    }
    // The share button gives the link: copied, or shown where the clipboard is not allowed.
    await open_text(page, 'json', '[true]');
    await page.click('#share');
    await page.waitForFunction(() => document.getElementById('share-status').textContent !== '');
    const status = await page.textContent('#share-status');
    const link = await page.evaluate(() => location.href);
    assert.ok(status === 'Link copied.' || status === `Link: ${link}`, status);
    assert.match(link, /#grammar=json&text=%5Btrue%5D/);
    // The page writes its state back: typing changes the fragment, and a step is kept in it.
    await open_text(page, 'expr', '1+2');
    await page.fill('#expression', '1+2*3');
    await page.waitForFunction(() => location.hash.includes('text=1%2B2*3'));
    await page.click('#player-forward');
    assert.equal(await page.evaluate(() => location.hash), '#grammar=expr&text=1%2B2*3&trace=1');
  });
}

// --- json: the JSON grammar's trees and reports, as json_tree prints them ---------------------

function json_tree(text, args = []) {
  const result = spawnSync(settings['json-tree'], args, {
    input: Buffer.from(text),
    maxBuffer: 1 << 28,
    timeout: 120000,
  });
  return {
    status: result.status,
    stdout: result.stdout.toString(),
    stderr: result.stderr.toString(),
  };
}

if (settings.group === 'json') {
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
}

// --- limits: texts past the console's and the page's limits are refused, never half shown -------

// The longest tasks of the page's thread while `action` runs and the page settles after it, in
// milliseconds (the Long Tasks API reports tasks of more than 50 ms).
async function longest_task(page, action, settled) {
  await page.evaluate(() => {
    window.long_tasks = [];
    window.task_observer = new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) {
        window.long_tasks.push(entry.duration);
      }
    });
    window.task_observer.observe({ type: 'longtask' });
  });
  await action();
  await page.waitForFunction(settled, null, { timeout: 120000 });
  await page.evaluate(
    () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
  );
  await page.waitForTimeout(300);
  return page.evaluate(() => {
    window.task_observer.disconnect();
    return Math.max(0, ...window.long_tasks);
  });
}

if (settings.group === 'limits') {
  const { page, errors } = await fresh_page();

  test('an expression longer than the console reads is refused, and nothing stale stays', async () => {
    await set_expression(page, '1+2');
    // 522 levels: 1045 bytes, and "-n " with them 1048, one more than the console reads.
    const text = `${'('.repeat(522)}1${')'.repeat(522)}`;
    await set_expression(page, text);
    const status = await page.textContent('#expression-status');
    assert.match(status, /has 1045 bytes.*at most 1047 bytes.*makes 1048/);
    for (const kind of ['parse', 'syntax']) {
      assert.match(await page.textContent(`#${kind}-tree`), /No tree: the text is refused/);
      assert.equal(await page.locator(`#${kind}-tree g.node`).count(), 0);
      assert.equal(await page.textContent(`#${kind}-pool`), '');
      assert.equal(await page.isVisible(`#${kind}-details`), false);
      assert.equal(await page.textContent(`#${kind}-text`), '');
    }
    assert.match(await page.textContent('#player-event'), /No build/);
    assert.equal(await page.isVisible('#expression-view'), false);
    // One byte less is the deepest the console reads: drawn in full, no error.
    await set_expression(page, deepest);
    assert.match(await page.textContent('#expression-status'), /accepts/);
    assert.ok((await page.locator('#parse-tree g.node').count()) > 0);
    assert.deepEqual(errors, []);
  });

  test('bytes, not characters, count: 348 characters of three bytes each', async () => {
    await set_expression(page, '€'.repeat(348)); // 1044 bytes: accepted as a line, rejected by -n
    assert.match(await page.textContent('#expression-status'), /rejects/);
    await set_expression(page, '€'.repeat(349)); // 1047 bytes
    assert.match(
      await page.textContent('#expression-status'),
      /Refused: this expression has 1047 bytes/,
    );
    assert.deepEqual(errors, []);
  });

  test("the deepest expression: its longest task on the page's thread", async () => {
    await set_expression(page, '1');
    const longest = await longest_task(
      page,
      () => page.fill('#expression', deepest),
      () => document.body.dataset.texts === 'shown',
    );
    console.log(`longest main-thread task for the deepest expression: ${longest.toFixed(0)} ms`);
    assert.deepEqual(errors, []);
  });

  test("JSON at the nesting limit is read; one level deeper gets the runtime's message", async () => {
    await open_text(page, 'json', `${'['.repeat(1000)}${']'.repeat(1000)}`);
    assert.match(await page.textContent('#expression-status'), /^A JSON text of 2000 bytes/);
    assert.ok((await page.locator('#parse-tree g.node').count()) > 0);
    await open_text(page, 'json', `${'['.repeat(1001)}${']'.repeat(1001)}`);
    assert.match(
      await page.textContent('#expression-status'),
      /column 1001 \(byte 1000\): nested too deeply/,
    );
    assert.equal(await page.locator('#parse-tree g.node').count(), 0);
    assert.deepEqual(errors, []);
  });

  test('a 1 MB JSON text is read in the worker: no task of the page over 50 ms', async () => {
    const example = await page.evaluate(() => {
      // The example's generator, as the page offers it.
      const select = document.getElementById('examples');
      return [...select.options].find((option) => /1 MB/.test(option.textContent)).value;
    });
    // A busy machine stretches every task: of up to three readings, the best one counts.
    let longest = Infinity;
    for (let attempt = 0; attempt < 3 && longest > 50; ++attempt) {
      await open_text(page, 'json', '[]');
      const task = await longest_task(
        page,
        () => page.selectOption('#examples', example),
        () =>
          document.body.dataset.analysed === 'done' &&
          /^A JSON text of/.test(document.getElementById('expression-status').textContent),
      );
      longest = Math.min(longest, task);
    }
    const status = await page.textContent('#expression-status');
    const bytes = Number(/of (\d+) bytes/.exec(status)[1]);
    assert.ok(bytes >= 1000000 && bytes <= 1 << 20, `${bytes} bytes`);
    console.log(`longest main-thread task for a ${bytes}-byte JSON text: ${longest.toFixed(0)} ms`);
    assert.ok(longest <= 50, `longest task ${longest} ms`);
    // The trees are drawn with their deeper levels collapsed, the pool figures whole.
    assert.ok((await page.locator('#syntax-tree g.node.collapsed').count()) > 0);
    const [in_use] = await pool_figures(page, 'syntax-pool');
    assert.ok(in_use > 50000, `${in_use} nodes in use`);
    assert.deepEqual(errors, []);
  });

  test('a large paste goes to the read-only view, not into the text box', async () => {
    await open_text(page, 'json', '[1]');
    const text = `[${'"abc", '.repeat(20000)}1]`; // 140,003 characters
    await page.evaluate((text) => {
      const box = document.getElementById('json-text');
      box.focus();
      box.select();
      const data = new DataTransfer();
      data.setData('text/plain', text);
      box.dispatchEvent(
        new ClipboardEvent('paste', { clipboardData: data, bubbles: true, cancelable: true }),
      );
    }, text);
    await page.waitForFunction(
      (length) => window.playground.state.analysis?.text.length === length,
      text.length,
    );
    assert.equal(await page.isVisible('#json-text'), false);
    assert.equal(await page.isVisible('#json-large-view'), true);
    assert.equal(await page.inputValue('#json-text'), '[1]', 'the text box was left alone');
    assert.match(
      await page.textContent('#json-large-note'),
      /140003 characters, shown here read-only/,
    );
    assert.match(await page.textContent('#expression-status'), /^A JSON text of 140003 bytes/);
    // Only the lines in view are in the page.
    assert.ok((await page.textContent('#json-large-view')).length < 2000);
    // Asked for, the text goes into the box after all.
    await page.click('#json-large-edit');
    assert.equal((await page.inputValue('#json-text')).length, text.length);
    assert.deepEqual(errors, []);
  });

  test('a JSON text over 1 MiB is refused, saying why', async () => {
    const text = `[${'1,'.repeat(1 << 19)}1]`;
    await open_text(page, 'json', text);
    assert.match(
      await page.textContent('#expression-status'),
      new RegExp(
        `^Refused: this text has ${text.length} bytes; the page reads JSON texts of at most 1048576`,
      ),
    );
    assert.equal(await page.locator('#parse-tree g.node').count(), 0);
    assert.deepEqual(errors, []);
  });
}

// --- exports: the drawn tree as SVG and PNG, the tree as JSON -----------------------------------

if (settings.group === 'exports') {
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
}

// --- views: collapse and expand, zoom and fit, the overview of a wide tree ----------------------

if (settings.group === 'exports') {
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
    assert.ok(
      Math.abs(left - wanted) < client_width * 0.1,
      `scrolled to ${left}, wanted ${wanted}`,
    );
    // A tree that fits has none.
    await open_text(page, 'expr', '1+2');
    await page.waitForFunction(() => document.getElementById('parse-overview').hidden);
    assert.deepEqual(errors, []);
  });
}

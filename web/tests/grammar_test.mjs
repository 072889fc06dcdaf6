// Browser tests of "your grammar": the engine in the worker loads the grammar of the editor and
// builds both trees of the text, the grammar's errors are placed by line and column and can be
// gone to, a grammar that backtracks without bound leaves the page answering, the share link
// carries grammar and text (compressed when long, refused when too long), and "Export as C++"
// downloads the header. The trees and places expected here are derived by hand from the grammar.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { test } from 'node:test';
import {
  axe_violations,
  browser,
  drawn_nodes,
  open_page,
  past_the_right_edge,
  settings,
} from './setup.mjs';

const expression_grammar = await readFile(
  new URL('../../grammars/expression.peg', import.meta.url),
  'utf8',
);

const context = await browser.newContext({
  viewport: { width: 1366, height: 1000 },
  permissions: ['clipboard-read', 'clipboard-write'],
  acceptDownloads: true,
});

// Waits until the panel shows the answer for the editor's current grammar and text.
async function settled(page) {
  await page.waitForFunction(
    () => document.getElementById('grammar-panel').dataset.state === 'ready',
    null,
    { timeout: 60000, polling: 100 },
  );
}

async function choose_custom(page) {
  await page.check('input[name="grammar"][value="custom"]');
  await settled(page);
}

async function edit(page, grammar, text) {
  if (grammar !== null) {
    await page.fill('#grammar-text', grammar);
  }
  if (text !== null) {
    await page.fill('#grammar-input', text);
  }
  await settled(page);
}

const panel_of = (page) =>
  page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    return {
      grammar: document.getElementById('grammar-text').value,
      text: document.getElementById('grammar-input').value,
      status: text('grammar-status'),
      report: text('grammar-report'),
      parse: text('grammar-parse'),
      syntax: text('grammar-syntax'),
      diagnostics: [...document.querySelectorAll('#grammar-diagnostics li')].map((item) => ({
        severity: item.className,
        line: Number(item.dataset.line),
        column: Number(item.dataset.column),
        text: item.textContent,
      })),
    };
  });

// The rule names of an outline in pre-order.
const rules_of = (outline) => outline.split('\n').map((line) => line.trim().split(' ')[0]);

test('starts with the shipped expression grammar and builds both trees of 2*(3+5)', async () => {
  const { page, errors } = await open_page(context);
  await choose_custom(page);
  const panel = await panel_of(page);
  assert.equal(panel.grammar, expression_grammar);
  assert.equal(panel.text, '2*(3+5)');
  // The grammar's first rule, `text`, is its entry rule; its name is quoted as a name.
  assert.equal(panel.status, 'Accepted: the entry rule `text` matches all of the text.');
  assert.deepEqual(panel.diagnostics, []);
  // Every node rule keeps its node in the parse tree; `text` and `spacing` are plain and `(`, `)`
  // are literals of atom's body, which build nothing.
  assert.equal(
    panel.parse,
    [
      'expr [0, 7)',
      '  mexpr [0, 7)',
      '    atom [0, 1)',
      '      int [0, 1) "2"',
      '    mul_op [1, 2) "*"',
      '    atom [2, 7)',
      '      expr [3, 6)',
      '        mexpr [3, 4)',
      '          atom [3, 4)',
      '            int [3, 4) "3"',
      '        add_op [4, 5) "+"',
      '        mexpr [5, 6)',
      '          atom [5, 6)',
      '            int [5, 6) "5"',
    ].join('\n'),
  );
  // In the syntax tree a node of one child folds into it: expr [0,7) and both atoms of `2` and
  // `(3+5)`, and the chains mexpr-atom over 3 and over 5.
  assert.deepEqual(rules_of(panel.syntax), [
    'mexpr',
    'int',
    'mul_op',
    'expr',
    'int',
    'add_op',
    'int',
  ]);
  // The drawings show the same nodes: the parse tree marks as folded the nodes of one child
  // (expr [0,7), the atoms of 2 and (3+5), and mexpr and atom over 3 and over 5).
  const parse = await drawn_nodes(page, 'grammar-parse-drawing');
  assert.deepEqual(
    parse.map(({ label, folded }) => `${label}${folded ? ' (folded)' : ''}`),
    [
      'expr (folded)',
      'mexpr',
      'atom (folded)',
      '2',
      '*',
      'atom (folded)',
      'expr',
      'mexpr (folded)',
      'atom (folded)',
      '3',
      '+',
      'mexpr (folded)',
      'atom (folded)',
      '5',
    ],
  );
  const syntax = await drawn_nodes(page, 'grammar-syntax-drawing');
  assert.deepEqual(
    syntax.map(({ label }) => label),
    ['mexpr', '2', '*', 'expr', '3', '+', '5'],
  );
  assert.deepEqual(errors, []);
  await page.close();
});

// Grammars whose trees have several top-level nodes, and the labels of each drawing in
// pre-order, derived by hand: an entry rule without a mark builds nothing of its own, so its
// body's nodes are the top level; a splice at the root puts the root's children there in the
// syntax tree, while the parse tree keeps the root.
const forests = [
  {
    name: 'an entry rule without a mark over two leaves',
    grammar: "text <- word ' ' word !.\nleaf word <- [a-z]+\n",
    text: 'ab cd',
    parse: ['(2 top-level nodes)', 'ab', 'cd'],
    syntax: ['(2 top-level nodes)', 'ab', 'cd'],
  },
  {
    name: 'an entry rule without a mark over node rules',
    grammar: "text <- pair* !.\nnode pair <- 'a' 'b'?\n",
    text: 'aab',
    parse: ['(2 top-level nodes)', 'pair', 'pair'],
    syntax: ['(2 top-level nodes)', 'pair', 'pair'],
  },
  {
    name: 'a splice at the root',
    grammar: 'node:splice list <- item+ !.\nleaf item <- [a-z]\n',
    text: 'xyz',
    parse: ['list', 'x', 'y', 'z'],
    syntax: ['(3 top-level nodes)', 'x', 'y', 'z'],
  },
];

test("several top-level nodes are drawn side by side under a node marked as the page's", async () => {
  const { page, errors } = await open_page(context);
  await choose_custom(page);
  for (const { name, grammar, text, parse, syntax } of forests) {
    await edit(page, grammar, text);
    assert.match((await panel_of(page)).status, /^Accepted/, name);
    for (const [kind, labels] of [
      ['parse', parse],
      ['syntax', syntax],
    ]) {
      const id = `grammar-${kind}-drawing`;
      assert.equal(await page.isVisible(`#${id}`), true, `${name}: ${kind}`);
      const drawn = await drawn_nodes(page, id);
      assert.deepEqual(
        drawn.map(({ label }) => label),
        labels,
        `${name}: ${kind}`,
      );
      // Only the node over a forest is marked as the page's own.
      const marked = await page.$$eval(`#${id} g.node.forest text`, (found) =>
        found.map((label) => label.textContent),
      );
      assert.deepEqual(marked, labels[0].startsWith('(') ? [labels[0]] : [], `${name}: ${kind}`);
    }
  }
  // The player's tree at the end of the splice's syntax-tree build stands the same way.
  await page.locator('#player-heading').scrollIntoViewIfNeeded();
  await page.selectOption('#player-kind', 'syntax');
  await page.waitForFunction(() =>
    /^0 \/ \d+$/.test(document.getElementById('player-count').textContent),
  );
  await page.click('#player-last');
  assert.deepEqual(
    (await drawn_nodes(page, 'player-tree')).map(({ label }) => label.replace(/^#\d+ /, '')),
    ['(3 top-level nodes)', 'x', 'y', 'z'],
  );
  await page.screenshot({ path: join(settings.out, 'grammar-forest-1366.png'), fullPage: true });
  assert.deepEqual(errors, []);
  await page.close();
});

test('the parse tree marks as folded only the nodes whose rule the syntax tree folds', async () => {
  const { page, errors } = await open_page(context);
  await choose_custom(page);
  // Both `kept` and `folded` have one child; the mark keeps `kept` in the syntax tree, where
  // `folded` becomes its leaf b.
  await edit(
    page,
    'node top <- kept folded !.\nnode:keep kept <- item\nnode folded <- item\nleaf item <- [a-z]\n',
    'ab',
  );
  const label = ({ label, folded }) => `${label}${folded ? ' (folded)' : ''}`;
  assert.deepEqual((await drawn_nodes(page, 'grammar-parse-drawing')).map(label), [
    'top',
    'kept',
    'a',
    'folded (folded)',
    'b',
  ]);
  assert.deepEqual((await drawn_nodes(page, 'grammar-syntax-drawing')).map(label), [
    'top',
    'kept',
    'a',
    'b',
  ]);
  assert.deepEqual(errors, []);
  await page.close();
});

test('a rejected text gets the engine report with its line and column in characters', async () => {
  const { page } = await open_page(context);
  await choose_custom(page);
  // After `2*` the repetition (mul_op atom)* needs an atom at byte 2. Under the second grammar
  // the literal "x" is wanted after "ab\n" and "éé": at byte 7, line 2, column 3 in characters
  // (each é is two bytes).
  await edit(page, null, '2*');
  let panel = await panel_of(page);
  assert.match(panel.status, /^Rejected at line 1, column 3 \(byte 2\)/);
  assert.match(panel.report, /\^/);
  assert.equal(panel.parse, 'No tree.');
  await edit(page, 'text <- "ab\\n" "éé" "x" !.\n', 'ab\nééy');
  panel = await panel_of(page);
  assert.match(panel.status, /^Rejected at line 2, column 3 \(byte 7\)/);
  await edit(page, null, 'ab\nééx');
  panel = await panel_of(page);
  assert.match(panel.status, /^Accepted/);
  await page.close();
});

const grammar_errors = [
  {
    name: 'an undefined rule on the first line',
    grammar: "text <- 'a' missing\n",
    line: 1,
    column: 13,
    index: 12,
    message: /missing/,
  },
  {
    // "# café\n" is 7 characters; the reference stands 12 characters into the second line.
    name: 'an undefined rule after a line with a two-byte character',
    grammar: "# café\ntext <- 'é' missing\n",
    line: 2,
    column: 13,
    index: 19,
    message: /missing/,
  },
];

test('the grammar errors are listed by line and column and selected by their buttons', async () => {
  const { page } = await open_page(context);
  await choose_custom(page);
  for (const { name, grammar, line, column, index, message } of grammar_errors) {
    await edit(page, grammar, 'a');
    const panel = await panel_of(page);
    assert.equal(panel.diagnostics.length, 1, name);
    const [found] = panel.diagnostics;
    assert.equal(found.severity, 'error', name);
    assert.deepEqual([found.line, found.column], [line, column], name);
    assert.match(found.text, message, name);
    assert.match(panel.status, /does not load: 1 error/, name);
    assert.equal(panel.syntax, 'No tree: the grammar has errors.', name);
    await page.click('#grammar-diagnostics li button');
    const selected = await page.evaluate(() => {
      const box = document.getElementById('grammar-text');
      return [document.activeElement === box, box.selectionStart];
    });
    assert.deepEqual(selected, [true, index], name);
  }
  // An unused rule is a warning: the grammar loads and builds its trees.
  await edit(page, "text <- 'a'\nunused <- 'b'\n", 'a');
  const panel = await panel_of(page);
  assert.deepEqual(
    panel.diagnostics.map(({ severity, line, column }) => [severity, line, column]),
    [['warning', 2, 1]],
  );
  assert.match(panel.status, /^Accepted/);
  await page.close();
});

test('a grammar that backtracks without bound ends under the budget, the page answering', async () => {
  const { page } = await open_page(context);
  await choose_custom(page);
  // Each level of `a` tries its recursive prefix in both alternatives: 2^n calls for n bytes.
  await page.fill('#grammar-input', 'x'.repeat(60));
  await page.fill('#grammar-text', "text <- a !.\na <- 'x' a 'y' / 'x' a 'z' / 'x' 'q'\n");
  // The page's thread answers while the worker runs the grammar.
  assert.equal(await page.evaluate(() => 6 * 7), 42);
  await settled(page);
  const panel = await panel_of(page);
  assert.match(panel.status, /^Rejected/);
  assert.equal(panel.parse, 'No tree.');
  await page.close();
});

test('"Export as C++" downloads the header of the grammar, naming its rules', async () => {
  const { page } = await open_page(context);
  await choose_custom(page);
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.click('#grammar-export'),
  ]);
  assert.equal(download.suggestedFilename(), 'grammar.hpp');
  const header = await readFile(await download.path(), 'utf8');
  assert.match(header, /namespace peg_grammar/);
  for (const rule of ['expr', 'mexpr', 'atom', 'int', 'add_op', 'mul_op']) {
    assert.match(header, new RegExp(`"${rule}"`), rule);
  }
  await page.close();
});

// Letters from a fixed xorshift sequence: text that deflate cannot shrink below about 4.7 bits a
// letter, so 150,000 letters take some 88 KB compressed and 117,000 characters of base64url.
function scrambled(length) {
  let state = 2463534242;
  const letters = [];
  for (let i = 0; i < length; ++i) {
    state ^= state << 13;
    state ^= state >>> 17;
    state ^= state << 5;
    letters.push(String.fromCharCode(97 + ((state >>> 0) % 26)));
  }
  return letters.join('');
}

// The player as it shows a build: its tree, where it stands, what it says, the pool.
async function player_of(page) {
  await page.locator('#player-heading').scrollIntoViewIfNeeded();
  await page.waitForFunction(() =>
    /^\d+ \/ \d+$/.test(document.getElementById('player-count').textContent),
  );
  return page.evaluate(() => {
    const text = (id) => document.getElementById(id).textContent;
    return {
      tree: document.getElementById('player-kind').value,
      count: text('player-count'),
      event: text('player-event'),
      stack: text('player-stack'),
      free: text('player-free'),
      pool: text('player-pool'),
      drawn: [...document.querySelectorAll('#player-tree g.node text')].map(
        (label) => label.textContent,
      ),
    };
  });
}

test('the copied link opens the same grammar, text, trees and player; a long one is compressed', async () => {
  const long_grammar = `${expression_grammar}\n# ${'a comment that makes the grammar long. '.repeat(60)}\n`;
  // Each view with the player's tree and the steps taken in it, and what the link then holds.
  // The entry rule of the first builds nothing of its own: two top-level nodes, `a` and then `ab`.
  for (const [grammar, text, packed, tree, steps, tail, syntax] of [
    [
      "text <- pair* !.\nnode pair <- 'a' 'b'?\n",
      'aab',
      'u.',
      'syntax',
      3,
      '&tree=syntax&trace=3',
      'pair [0, 1)\npair [1, 3)',
    ],
    [long_grammar, '(1+2)*3', 'z.', 'parse', 40, '&trace=40', null],
    // A player not used: the link holds no tree and no event.
    ["text <- 'a'+ !.\n", 'aa', 'u.', null, 0, '', null],
  ]) {
    const { page } = await open_page(context);
    await choose_custom(page);
    await edit(page, grammar, text);
    await page.locator('#player-heading').scrollIntoViewIfNeeded();
    if (tree !== null) {
      await page.selectOption('#player-kind', tree);
    }
    await page.waitForFunction(() =>
      /^0 \/ \d+$/.test(document.getElementById('player-count').textContent),
    );
    for (let step = 0; step < steps; ++step) {
      await page.click('#player-forward');
    }
    const before = await panel_of(page);
    const played = await player_of(page);
    assert.equal(played.count.split(' ')[0], String(steps));
    await page.click('#share');
    await page.waitForFunction(() =>
      /Link copied/.test(document.getElementById('share-status').textContent),
    );
    const link = await page.evaluate(() => navigator.clipboard.readText());
    assert.ok(link.includes(`rules=${packed}`), link.slice(0, 200));
    // After the text come the player's fields, as the built-in grammars' links write them.
    assert.equal(link.slice(link.indexOf('&text=')).replace(/^&text=[^&]*/, ''), tail);
    const opened = await context.newPage();
    await opened.goto(link);
    await opened.waitForSelector('body[data-ready="true"]');
    await settled(opened);
    assert.equal(
      await opened.evaluate(() => document.querySelector('input[name="grammar"]:checked').value),
      'custom',
    );
    assert.deepEqual(await panel_of(opened), before);
    assert.deepEqual(await player_of(opened), played);
    assert.equal(before.grammar, grammar);
    if (syntax !== null) {
      assert.equal(before.syntax, syntax);
    }
    await opened.close();
    await page.close();
  }
});

test('a grammar or text too long for a link is not copied, and a broken link says so', async () => {
  const { page } = await open_page(context);
  await choose_custom(page);
  await page.evaluate(() => navigator.clipboard.writeText('untouched'));
  await edit(page, null, scrambled(150000));
  await page.click('#share');
  await page.waitForFunction(() =>
    /too long for a link/.test(document.getElementById('share-status').textContent),
  );
  assert.match(await page.textContent('#share-status'), /Nothing was copied/);
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'untouched');
  await page.close();

  const broken = await open_page(context, '#grammar=custom&rules=z.@@@&text=u.1');
  await broken.page.waitForFunction(() => !document.getElementById('link-notice').hidden);
  assert.match(
    await broken.page.textContent('#link-notice'),
    /not opened: the grammar is neither percent-encoded nor compressed UTF-8/,
  );
  await broken.page.close();
});

test('screenshots of the grammar view at 1366 and 390 pixels', async () => {
  for (const width of [1366, 390]) {
    const { page } = await open_page(context, '', { width, height: 900 });
    await choose_custom(page);
    await edit(page, `${expression_grammar}undefined_use <- nothing\n`, '2*(3+5)');
    await page.screenshot({
      path: join(settings.out, `grammar-errors-${width}.png`),
      fullPage: true,
    });
    assert.equal(await page.isVisible('#grammar-report'), false, 'an empty report is not drawn');
    await edit(page, expression_grammar, '2*(3+5)');
    await page.screenshot({
      path: join(settings.out, `grammar-view-${width}.png`),
      fullPage: true,
    });
    // The page never scrolls sideways.
    const overflow = await page.evaluate(
      () => document.documentElement.scrollWidth - document.documentElement.clientWidth,
    );
    assert.equal(overflow, 0, `${width} px`);
    assert.deepEqual(await past_the_right_edge(page), [], `${width} px`);
    assert.deepEqual(await axe_violations(page), [], `${width} px`);
    await page.close();
  }
});

const json_grammar = await readFile(new URL('../../grammars/json.peg', import.meta.url), 'utf8');

// The definitions marked at an event of the player, from trace_dump's lines of 2*(3+5)'s parse
// tree build: 1 "enter node expr", 7 "enter node atom", 11 "match terminal [0-9]" inside the
// leaf int, 17 "match terminal '*'" tried in mexpr's body (its first character test), 18 "enter
// leaf -100", the operator leaf, which the text writes as add_op and mul_op.
const marked_at = [
  [1, ['expr']],
  [7, ['atom']],
  [11, ['int']],
  [17, ['mexpr']],
  [18, ['add_op', 'mul_op']],
];

test('the built-in grammars are shown in the notation, the player marking the rule tried', async () => {
  const { page, errors } = await open_page(context, '#grammar=json&text=%5B1%5D');
  await page.waitForFunction(() => document.body.dataset.analysed === 'done');
  assert.equal(await page.textContent('#notation-text'), json_grammar);
  for (const [event, rules] of marked_at) {
    await page.evaluate((event) => {
      location.hash = `grammar=expr&text=${encodeURIComponent('2*(3+5)')}&trace=${event}`;
    }, event);
    await page.locator('#player-heading').scrollIntoViewIfNeeded();
    await page.waitForFunction(
      (event) => document.getElementById('player-count').textContent.startsWith(`${event} / `),
      event,
    );
    assert.equal(await page.textContent('#notation-text'), expression_grammar);
    const tried = await page.$$eval('#notation-text .tried', (spans) =>
      spans.map((span) => span.dataset.rule),
    );
    assert.deepEqual(tried, rules, `event ${event}`);
    assert.match(await page.textContent('#notation-status'), new RegExp(rules.join(', ')));
  }
  await page.screenshot({ path: join(settings.out, 'grammar-notation-1366.png'), fullPage: true });
  assert.deepEqual(errors, []);
  await page.close();
});

// The player's last event of each build of the expression grammar's parse tree, derived by hand:
// 2*(3+5) acquires its 14 nodes and frees none; on 2* the atom after `*` (#5) and the operator
// (#4) are rolled back, then the whole text fails at `!.` and the rest (#0-#3) goes too.
const player_ends = [
  ['2*(3+5)', 'nodes in use 14 · allocated_count 14 · free_count 0', /the whole text matched/],
  ['2*', 'nodes in use 0 · allocated_count 6 · free_count 6', /entry rule does not match all/],
];

test('the player plays the builds of your grammar', async () => {
  const { page, errors } = await open_page(context);
  await choose_custom(page);
  for (const [text, pool, end] of player_ends) {
    await edit(page, null, text);
    await page.locator('#player-heading').scrollIntoViewIfNeeded();
    await page.waitForFunction(() =>
      /^0 \/ \d+$/.test(document.getElementById('player-count').textContent),
    );
    await page.click('#player-last');
    assert.equal(await page.textContent('#player-pool'), pool, text);
    assert.match(await page.textContent('#player-event'), end, text);
  }
  await page.screenshot({ path: join(settings.out, 'grammar-player-1366.png'), fullPage: true });
  // Back on the built-in expressions, the player plays their build again. The page's layout
  // changes with the grammar, and the player records a build only while it is in view.
  await page.check('input[name="grammar"][value="expr"]');
  await page.locator('#player-heading').scrollIntoViewIfNeeded();
  await page.waitForFunction(
    () => /^0 \/ 82$/.test(document.getElementById('player-count').textContent),
    null,
    { polling: 100 },
  );
  assert.deepEqual(errors, []);
  await page.close();
});

// Builds of small grammars narrated step by step, derived by hand from the grammar and the
// runtime's trace: a node rule gives enter, acquire, link, its body, keep, match (or rollback,
// fail); a leaf rule enter, its body, acquire, link, match (or fail); a plain rule enter and
// match or fail; each terminal tested one event, `[a-z]+` one run of its class and `!.` the end
// of text. No attempt here can link a node and then fail, so no first character is tested ahead
// of one. Each row: the event, the cursor's byte after it, and the rule marked in the editor
// (the innermost rule being tried).
const narrated_builds = [
  {
    name: 'a list, the failed , test before )',
    grammar: "node list <- '(' item (',' item)* ')' !.\nleaf item <- [a-z]+\n",
    text: '(a,b)',
    steps: [
      ['enter node list @0', 0, 'list'],
      ['acquire #0 list @0-0 new', 0, 'list'],
      ['link #0 top first', 0, 'list'],
      ["match terminal '(' @0-1", 1, 'list'],
      ['enter leaf item @1', 1, 'item'],
      ['match terminal [a-z] @1-2', 2, 'item'],
      ['acquire #1 item @1-2 new', 2, 'item'],
      ['link #1 under #0 first', 2, 'item'],
      ['match leaf item @1-2', 2, 'item'],
      ["match terminal ',' @2-3", 3, 'list'],
      ['enter leaf item @3', 3, 'item'],
      ['match terminal [a-z] @3-4', 4, 'item'],
      ['acquire #2 item @3-4 new', 4, 'item'],
      ['link #2 under #0 after #1', 4, 'item'],
      ['match leaf item @3-4', 4, 'item'],
      ["fail terminal ',' @4", 4, 'list'],
      ["match terminal ')' @4-5", 5, 'list'],
      ['match terminal end of text @5-5', 5, 'list'],
      ['keep #0 @0-5', 5, 'list'],
      ['match node list @0-5', 5, 'list'],
    ],
  },
  {
    name: 'a plain rule, and a rejected text rolled back after the failed ) test',
    grammar: "node list <- '(' items ')' !.\nitems <- item (',' item)*\nleaf item <- [a-z]+\n",
    text: '(a,b',
    // The rules being tried at the test of ',' inside items.
    tried_at: [11, ['list from byte 0', 'items (builds no node) from byte 1']],
    steps: [
      ['enter node list @0', 0, 'list'],
      ['acquire #0 list @0-0 new', 0, 'list'],
      ['link #0 top first', 0, 'list'],
      ["match terminal '(' @0-1", 1, 'list'],
      ['enter rule items @1', 1, 'items'],
      ['enter leaf item @1', 1, 'item'],
      ['match terminal [a-z] @1-2', 2, 'item'],
      ['acquire #1 item @1-2 new', 2, 'item'],
      ['link #1 under #0 first', 2, 'item'],
      ['match leaf item @1-2', 2, 'item'],
      ["match terminal ',' @2-3", 3, 'items'],
      ['enter leaf item @3', 3, 'item'],
      ['match terminal [a-z] @3-4', 4, 'item'],
      ['acquire #2 item @3-4 new', 4, 'item'],
      ['link #2 under #0 after #1', 4, 'item'],
      ['match leaf item @3-4', 4, 'item'],
      ["fail terminal ',' @4", 4, 'items'],
      ['match rule items @1-4', 4, 'items'],
      ["fail terminal ')' @4", 4, 'list'],
      ['rollback #0: #1 #2 #0', 4, 'list'],
      ['fail node list @0', 0, 'list'],
    ],
  },
];

for (const { name, grammar, text, steps, tried_at } of narrated_builds) {
  test(`your grammar's player narrates every test: ${name}`, async () => {
    const { page, errors } = await open_page(context);
    await choose_custom(page);
    await edit(page, grammar, text);
    await page.locator('#player-heading').scrollIntoViewIfNeeded();
    await page.selectOption('#player-kind', 'parse');
    await page.waitForFunction(
      (total) => document.getElementById('player-count').textContent === `0 / ${total}`,
      steps.length,
    );
    const shown = await page.evaluate((total) => {
      const { player } = window.playground;
      const rows = [];
      for (let step = 1; step <= total; ++step) {
        player.go(step);
        const event = player.trace.events[step - 1];
        const at =
          event.end !== event.begin || event.step === 'terminal_match'
            ? `@${event.begin}-${event.end}`
            : `@${event.begin}`;
        const what = {
          enter: () =>
            `enter ${event.leaf ? 'leaf' : 'node'} ${player.names('custom')[event.rule]} @${event.begin}`,
          match: () =>
            `match ${event.leaf ? 'leaf' : 'node'} ${player.names('custom')[event.rule]} ${at}`,
          fail: () =>
            `fail ${event.leaf ? 'leaf' : 'node'} ${player.names('custom')[event.rule]} @${event.begin}`,
          acquire: () =>
            `acquire #${event.node} ${player.names('custom')[event.rule]} @${event.begin}-${event.end} ` +
            (event.reused ? 'reused' : 'new'),
          link: () =>
            `link #${event.node} ${event.parent < 0 ? 'top' : `under #${event.parent}`} ` +
            (event.previous < 0 ? 'first' : `after #${event.previous}`),
          keep: () =>
            `keep #${event.node} @${player.trace.events.find((e) => e.step === 'acquire' && e.node === event.node).begin}-${event.end}`,
          rollback: () => `rollback #${event.node}:${event.released.map((n) => ` #${n}`).join('')}`,
          terminal_match: () => `match terminal ${event.item} ${at}`,
          terminal_fail: () => `fail terminal ${event.item} ${at}`,
          rule_enter: () => `enter rule ${event.item} @${event.begin}`,
          rule_match: () => `match rule ${event.item} ${at}`,
          rule_fail: () => `fail rule ${event.item} @${event.begin}`,
        }[event.step];
        const cursor = document.getElementById('player-text').getAttribute('aria-label');
        rows.push({
          line: what ? what() : event.step,
          cursor: Number(/byte (\d+)/.exec(cursor)[1]),
          marked: [...document.querySelectorAll('#grammar-marks .tried')].map(
            (span) => span.dataset.rule,
          ),
          words: document.getElementById('player-event').textContent,
          item: event.item,
          begin: event.begin,
        });
      }
      return rows;
    }, steps.length);
    assert.deepEqual(
      shown.map(({ line, cursor, marked }) => [line, cursor, marked]),
      steps.map(([line, cursor, rule]) => [line, cursor, [rule]]),
    );
    // A terminal's words say what was tested, where, and whether it matched; a plain rule's
    // name it.
    for (const [i, { line, words, item, begin }] of shown.entries()) {
      if (line.includes(' terminal ')) {
        assert.ok(words.includes(`the terminal ${item} `), words);
        assert.ok(words.includes(`offset ${begin}`), words);
        assert.ok(words.includes(line.startsWith('match') ? 'matched' : 'is not at offset'), words);
      } else if (line.includes(' rule ')) {
        assert.ok(words.includes(`\`${item}\``), words);
      }
      assert.ok(words.startsWith(`Event ${i + 1}: `), words);
    }
    if (tried_at) {
      const [step, rules] = tried_at;
      const listed = await page.evaluate((step) => {
        window.playground.player.go(step);
        return [...document.querySelectorAll('#player-stack li')].map((item) => item.textContent);
      }, step);
      assert.deepEqual(listed, rules);
    }
    // The editor still holds the grammar, the marks lie under its very text.
    assert.equal(await page.inputValue('#grammar-text'), grammar);
    assert.equal(await page.textContent('#grammar-marks'), `${grammar} `);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

// Builds whose events are counted by hand: under `node text <- item*` with `leaf item <- 'a'`,
// text's node takes 3 events (enter, acquire, link), each `a` 5 (enter, the terminal 'a'
// matched, acquire, link, match), the failed try after the last 3 (enter, the terminal 'a'
// failed, fail), and text's end 2 (keep, match): 5n + 8 events for n letters. The player is
// given the first 2^18 = 262,144 events of a build.
const letters_grammar = "node text <- item*\nleaf item <- 'a'\n";
const recordings = [
  // Longer than the 20,000 bytes the player once took, and played in full.
  { letters: 30000, shown: '0 / 150008', notice: null },
  {
    letters: 100000,
    shown: '0 / 262144',
    notice: "The player holds the first 262,144 of this build's 500,008 events",
  },
];

test('the player plays long texts, and says so when it holds only the first events', async () => {
  const { page, errors } = await open_page(context);
  await choose_custom(page);
  await edit(page, letters_grammar, 'a');
  for (const { letters, shown, notice } of recordings) {
    await edit(page, null, 'a'.repeat(letters));
    await page.locator('#player-heading').scrollIntoViewIfNeeded();
    await page.waitForFunction(
      (shown) => document.getElementById('player-count').textContent === shown,
      shown,
      { timeout: 60000, polling: 100 },
    );
    assert.equal(await page.isVisible('#player-limit'), notice !== null, `${letters}`);
    await page.click('#player-last');
    const event = await page.textContent('#player-event');
    if (notice === null) {
      assert.match(event, /The build is finished: the whole text matched/);
    } else {
      assert.ok((await page.textContent('#player-limit')).startsWith(notice));
      assert.match(await page.textContent('#player-limit'), /recorded up to 262,144 events/);
      assert.doesNotMatch(event, /finished/);
      // Event 3 + 5k + j is step j (1 enter, 2 the terminal, 3 acquire, 4 link, 5 match) of
      // the letter at offset k: the last one kept, 262,144 = 3 + 5 * 52,428 + 1, is the try at
      // offset 52,428.
      assert.match(event, /^Event 262144: trying leaf `item` at offset 52428:/);
    }
  }
  await page.screenshot({ path: join(settings.out, 'grammar-player-limit-1366.png') });
  assert.deepEqual(errors, []);
  await page.close();
});

test('a shipped grammar can be picked to start from', async () => {
  const { page, errors } = await open_page(context);
  await choose_custom(page);
  const ini = await readFile(new URL('../../grammars/ini.peg', import.meta.url), 'utf8');
  await page.selectOption('#grammar-start', { label: 'INI-like configuration' });
  await page.waitForFunction((ini) => document.getElementById('grammar-text').value === ini, ini);
  await settled(page);
  const panel = await panel_of(page);
  assert.equal(panel.text, '[server]\nport = 8080\n');
  assert.match(panel.status, /^Accepted/);
  // config keeps its node: the whole text of 21 bytes, a section and then an entry.
  assert.equal(panel.syntax.split('\n')[0], 'config [0, 21)');
  assert.deepEqual(
    panel.syntax
      .split('\n')
      .filter((line) => /^ {2}\S/.test(line))
      .map((line) => line.trim().split(' ')[0]),
    ['section', 'entry'],
  );
  assert.deepEqual(errors, []);
  await page.close();
});

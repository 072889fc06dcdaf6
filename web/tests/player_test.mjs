// Browser tests of the playground: the page plays the runtime's trace, event for event.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { open_text } from './harness.mjs';
import {
  browser,
  fresh_page,
  page_names,
  page_trace,
  run_on_text,
  server,
  settings,
} from './setup.mjs';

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
    const native_events = full.stdout.trimEnd().split('\n').map(page_names);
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
      const native_state = native.stdout.trimEnd().split('\n').slice(total).map(page_names);
      assert.deepEqual(
        (await page_trace(page, count)).state,
        native_state,
        `after ${count} events`,
      );
    }
    assert.deepEqual(errors, []);
  });
}

// The words of every event of a build, from the first to the last.
async function all_words(page, grammar, text, kind) {
  await open_text(page, grammar, text);
  await page.selectOption('#player-kind', kind);
  return page.evaluate(() => {
    const { player } = window.playground;
    const words = [];
    for (let step = 1; step <= player.events_count(); ++step) {
      player.go(step);
      words.push(document.getElementById('player-event').textContent);
    }
    return words;
  });
}

test('every rule is named, operator leaves included', async () => {
  const words = await all_words(page, 'expr', '2*(3+5)', 'parse');
  assert.deepEqual(
    words.filter((said) => /rule -?\d|`leaf`|\(leaf\) from|undefined/.test(said)),
    [],
  );
  // The operator leaf "*" at offset 1 is tried and takes node #4: the events of trace_dump's
  // "enter leaf -100 @1" and "acquire #4 -100 @1-2".
  const native = run_on_text(settings['trace-dump'], '2*(3+5)', (file) => ['expr', 'parse', file]);
  const lines = native.stdout.split('\n');
  const tried = lines.indexOf('enter leaf -100 @1') + 1;
  const acquired = lines.findIndex((line) => line.startsWith('acquire #4 -100 @1-2')) + 1;
  assert.ok(acquired > tried);
  assert.equal(
    words[tried - 1],
    `Event ${tried}: trying leaf \`operator\` at offset 1: a leaf gets a node only when it matches.`,
  );
  assert.match(
    words[acquired - 1],
    new RegExp(`^Event ${acquired}: node #4 for \`operator\`: acquired new`),
  );
  const stack = await page.evaluate((step) => {
    window.playground.player.go(step);
    return [...document.querySelectorAll('#player-stack li')].map((item) => item.textContent);
  }, tried);
  assert.equal(stack.at(-1), 'operator (leaf) from byte 1');
  assert.deepEqual(errors, []);
});

// How each build ends: as the page's verdict on the text says, not "matched" for a rejected one.
for (const { grammar, text, kind, end } of [
  {
    grammar: 'expr',
    text: '2*',
    kind: 'parse',
    end: 'The build is finished: it matched the prefix `2`; the console rejects the rest (`*`), as the error report above says.',
  },
  {
    grammar: 'expr',
    text: '(1+2)-3*',
    kind: 'syntax',
    end: 'The build is finished: it matched the prefix `(1+2)-3`; the console rejects the rest (`*`), as the error report above says.',
  },
  {
    grammar: 'expr',
    text: ')',
    kind: 'parse',
    end: 'The build is finished: the text does not begin with an expression, so no tree is kept; the console rejects it.',
  },
  {
    grammar: 'expr',
    text: '2*(3+5)',
    kind: 'syntax',
    end: 'The build is finished: the whole text matched, and this is its tree.',
  },
  {
    grammar: 'json',
    text: '[1]x',
    kind: 'parse',
    end: 'The build is finished: the text is not JSON, so no tree is kept; the error report above says where it went wrong.',
  },
]) {
  test(`the build of ${JSON.stringify(text)} ends with what happened`, async () => {
    const words = await all_words(page, grammar, text, kind);
    assert.ok(words.at(-1).endsWith(` ${end}`), words.at(-1));
    assert.ok(words.slice(0, -1).every((said) => !said.includes('finished')));
    assert.deepEqual(errors, []);
  });
}

test('a fold says which node stays and which is freed', async () => {
  // The syntax tree of "7" (trace_dump): #2 atom takes #3 int, then #1 mexpr takes #2, which
  // holds int by then.
  const words = await all_words(page, 'expr', '7', 'syntax');
  const lines = run_on_text(settings['trace-dump'], '7', (file) => [
    'expr',
    'syntax',
    file,
  ]).stdout.split('\n');
  const first = lines.indexOf('fold #2 takes #3 [allocated 4 free 1]') + 1;
  const second = lines.indexOf('fold #1 takes #2 [allocated 4 free 2]') + 1;
  assert.ok(first > 0 && second > first);
  assert.equal(
    words[first - 1],
    `Event ${first}: folded node #2 \`atom\` into its only child node #3 \`int\`: node #2 keeps ` +
      "its number and place and takes the child's rule, span and children; the child's node #3 " +
      'is freed onto the free list.',
  );
  assert.match(
    words[second - 1],
    new RegExp(
      `^Event ${second}: folded node #1 \`mexpr\` into its only child node #2 \`int\`: node #1 keeps`,
    ),
  );
  assert.deepEqual(errors, []);
});

// Every terminal tested is an event: what was tried, where, whether it matched, where the cursor
// goes; none builds a node. {"a": 1,}: after the comma no member begins at 8, so the members
// end at 7; the object's '}' is tried there, where the comma stands, fails, and the object is
// rolled back.
test('terminals are narrated: what was tested, where, and the cursor', async () => {
  const text = '{"a": 1,}';
  const words = await all_words(page, 'json', text, 'syntax');
  const lines = run_on_text(settings['trace-dump'], text, (file) => [
    'json',
    'syntax',
    file,
  ]).stdout.split('\n');
  const comma = lines.indexOf("match terminal ',' @7-8") + 1;
  const brace = lines.indexOf("fail terminal '}' @7") + 1;
  assert.ok(comma > 0 && brace > comma, `${comma} ${brace}`);
  assert.equal(
    words[comma - 1],
    `Event ${comma}: the terminal ',' matched "," at offset 7; a terminal builds no node, and the ` +
      'cursor moves on to 8.',
  );
  assert.equal(
    words[brace - 1],
    `Event ${brace}: the terminal '}' is not at offset 7; it builds no node, and the cursor ` +
      'stays there.',
  );
  assert.match(lines[brace], /^rollback #0:/);
  const cursor = await page.evaluate((step) => {
    window.playground.player.go(step);
    return document.querySelector('#player-text mark.cursor').textContent;
  }, brace);
  assert.equal(cursor, ',');
  assert.deepEqual(errors, []);
});

test('the controls: disabled where they do nothing, keys step, Play has speeds', async () => {
  await open_text(page, 'expr', '1+2');
  await page.selectOption('#player-kind', 'parse');
  const total = await page.evaluate(() => window.playground.player.events_count());
  const enabled = () =>
    page.evaluate(() =>
      ['first', 'back', 'play', 'forward', 'last'].map(
        (name) => !document.getElementById(`player-${name}`).disabled,
      ),
    );
  assert.deepEqual(await enabled(), [false, false, true, true, true], 'at the first event');
  await page.focus('#player-forward');
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.textContent('#player-count'), `2 / ${total}`);
  assert.deepEqual(await enabled(), [true, true, true, true, true], 'in the middle');
  await page.keyboard.press('ArrowLeft');
  assert.equal(await page.textContent('#player-count'), `1 / ${total}`);
  await page.keyboard.press('End');
  assert.equal(await page.textContent('#player-count'), `${total} / ${total}`);
  assert.deepEqual(await enabled(), [true, true, true, false, false], 'at the last event');
  // The focused button was disabled: the keys still reach the player.
  await page.keyboard.press('Home');
  assert.equal(await page.textContent('#player-count'), `0 / ${total}`);
  // P plays and pauses; the speed menu divides the time between events.
  await page.evaluate(() => {
    window.intervals = [];
    const original = window.setInterval;
    window.setInterval = (action, ms) => {
      window.intervals.push(ms);
      return original(action, ms);
    };
  });
  await page.keyboard.press('p');
  assert.equal(await page.textContent('#player-play'), '⏸ Pause');
  await page.selectOption('#player-speed', '4');
  assert.equal(await page.textContent('#player-play'), '⏸ Pause');
  await page.focus('#player-play');
  await page.keyboard.press('p');
  assert.equal(await page.textContent('#player-play'), '▶ Play');
  assert.deepEqual(await page.evaluate(() => window.intervals), [450, 112.5]);
  assert.deepEqual(
    await page.$$eval('#player-speed option', (options) =>
      options.map((option) => option.textContent),
    ),
    ['¼×', '½×', '1×', '2×', '4×'],
  );
  assert.deepEqual(errors, []);
});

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
  assert.match(await page.textContent('#player-pool'), new RegExp(`free_count ${released.length}`));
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
    await opened.goto(`${server.url}#grammar=json&text=${encodeURIComponent(text)}&trace=${asked}`);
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

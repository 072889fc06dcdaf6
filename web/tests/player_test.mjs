// Browser tests of the playground: the page plays the runtime's trace, event for event.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { open_text } from './harness.mjs';
import { browser, fresh_page, page_trace, run_on_text, server, settings } from './setup.mjs';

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

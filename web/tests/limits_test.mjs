// Browser tests of the playground: texts past the console's and the page's limits are refused, never half shown.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { open_text, set_expression } from './harness.mjs';
import { deepest, fresh_page, longest_task, pool_figures } from './setup.mjs';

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
    /column 1001 \(byte 1000 of the text\): nested too deeply/,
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
  // The hidden box's line numbers are not left over the note above the view.
  assert.equal(await page.isVisible('#json-lines'), false);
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
  assert.equal(await page.isVisible('#json-lines'), true);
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

test('a large text in the read-only view: line numbers, and going to its error marks it', async () => {
  // 20000 lines of `  "abc",` (9 bytes each, after the 2 of "[\n") and an `x` on line 20002,
  // after 2 blanks: byte 2 + 180000 + 2.
  const text = `[\n${'  "abc",\n'.repeat(20000)}  x\n]`;
  await open_text(page, 'json', text);
  assert.equal(await page.isVisible('#json-large-view'), true);
  assert.match(
    await page.textContent('#expression-status'),
    /^Not JSON: line 20002, column 3 \(byte 180004 of the text\)/,
  );
  assert.match(await page.textContent('#json-large-view'), /^ {4}1 │ \[\n {4}2 │ {3}"abc",/);
  await page.click('#error-go');
  const marked = await page.evaluate(() => {
    const mark = document.querySelector('#json-large-view mark.error-place');
    const view = document.getElementById('json-large-view').getBoundingClientRect();
    const box = mark?.getBoundingClientRect();
    return mark
      ? {
          text: mark.textContent,
          in_view: box.top >= view.top && box.bottom <= view.bottom,
          line: mark.parentElement.textContent.split('\n').find((l) => l.endsWith('  x')),
        }
      : null;
  });
  assert.deepEqual(marked, { text: 'x', in_view: true, line: '20002 │   x' });
  assert.deepEqual(errors, []);
});

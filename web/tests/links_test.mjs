// Browser tests of the playground: every link the page copies opens the view it was copied from,
// a text too long for a link is never passed off as copied, and a link that is not understood
// opens with a notice of what was wrong, none of it applied.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { open_text } from './harness.mjs';
import { browser, open_page, server } from './setup.mjs';

const context = await browser.newContext({
  viewport: { width: 1400, height: 1000 },
  permissions: ['clipboard-read', 'clipboard-write'],
});

// Everything that shapes the view, as the page shows it.
async function view_of(page) {
  await page.locator('#player-heading').scrollIntoViewIfNeeded();
  await page.waitForFunction(() =>
    /^\d+ \/ \d+$/.test(document.getElementById('player-count').textContent),
  );
  return page.evaluate(() => {
    const grammar = document.querySelector('input[name="grammar"]:checked').value;
    const text = (id) => document.getElementById(id).textContent;
    return {
      grammar,
      text: document.getElementById(grammar === 'expr' ? 'expression' : 'json-text').value,
      tree: document.getElementById('player-kind').value,
      count: text('player-count'),
      event: text('player-event'),
      free: text('player-free'),
      pool: text('player-pool'),
      status: text('expression-status'),
    };
  });
}

// Views made as a person makes them: a grammar, a text, the player's tree and some steps.
const views = [
  { name: 'the page as it opens', steps: [] },
  {
    name: 'an expression at its third event',
    grammar: 'expr',
    text: '1+2*3',
    steps: ['forward', 'forward', 'forward'],
  },
  {
    name: "the syntax tree's build at event 5",
    grammar: 'expr',
    text: '2*(3+5)',
    tree: 'syntax',
    steps: ['forward', 'forward', 'forward', 'forward', 'forward'],
  },
  {
    name: 'a rejected text at its last event',
    grammar: 'expr',
    text: '2*',
    tree: 'syntax',
    steps: ['last'],
  },
  {
    name: 'JSON with characters that links encode',
    grammar: 'json',
    text: '{"é&=#": "%25 ✓",\n "b": [1, 2]}',
    steps: ['last', 'back'],
  },
];

for (const { name, grammar, text, tree, steps } of views) {
  test(`the copied link opens the same view: ${name}`, async () => {
    const { page, errors } = await open_page(context);
    if (grammar) {
      await open_text(page, grammar, text);
    }
    await page.locator('#player-heading').scrollIntoViewIfNeeded();
    if (tree) {
      await page.selectOption('#player-kind', tree);
    }
    for (const step of steps) {
      await page.click(`#player-${step}`);
    }
    const before = await view_of(page);
    await page.click('#share');
    await page.waitForFunction(() => document.getElementById('share-status').textContent !== '');
    assert.equal(await page.textContent('#share-status'), 'Link copied.');
    const link = await page.evaluate(() => navigator.clipboard.readText());
    assert.ok(link.startsWith(server.url), link);
    const opened = await open_page(context, link.slice(server.url.length));
    assert.deepEqual(await view_of(opened.page), before);
    assert.equal(await opened.page.isVisible('#link-notice'), false);
    assert.deepEqual([...errors, ...opened.errors], []);
    await page.close();
    await opened.page.close();
  });
}

test('a text too long for a link is not copied, and the page says how long it is', async () => {
  const { page, errors } = await open_page(context);
  await page.evaluate(() => navigator.clipboard.writeText('before'));
  const text = `[${'"abc", '.repeat(20000)}1]`;
  await open_text(page, 'json', text);
  await page.click('#share');
  // Each record `"abc", ` encodes as %22abc%22%2C%20: 15 characters; 20000 of them and `[1]`.
  const encoded = 15 * 20000 + '%5B1%5D'.length;
  assert.equal(encoded, encodeURIComponent(text).length);
  assert.equal(
    await page.textContent('#share-status'),
    `This text is too long for a link: ${Math.round(encoded / 1000)} KB encoded, and a link ` +
      'holds at most 100 KB. Nothing was copied.',
  );
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), 'before');
  // The address says the text was left out, and opening it says so too.
  const fragment = await page.evaluate(() => location.hash);
  assert.equal(fragment, `#grammar=json&omitted=${encoded}`);
  const opened = await open_page(context, fragment);
  assert.match(
    await opened.page.textContent('#link-notice'),
    new RegExp(`too long for a link \\(${Math.round(encoded / 1000)} KB encoded`),
  );
  assert.equal(await opened.page.isChecked('input[name="grammar"][value="json"]'), true);
  assert.deepEqual([...errors, ...opened.errors], []);
  await page.close();
  await opened.page.close();
});

// Broken links: the notice names what was not understood; the page keeps its own view.
for (const [fragment, said] of [
  ['#grammar=pascal&text=1', /the grammar "pascal" is none of expr, json/],
  ['#grammar=expr&text=1%2&trace=3', /the text is not valid percent-encoding/],
  ['#grammar=expr&text=1&trace=x', /the event "x" is not a whole number/],
  ['#grammar=expr&text=1&trace=-2', /the event "-2" is not a whole number/],
  [
    '#grammar=expr&text=1&tree=forest',
    /the tree "forest" is none of (parse, syntax|syntax, parse)/,
  ],
  ['#grammar=expr&text=1&colour=red', /"colour=red" is not a field/],
  ['#text=1%2B2', /names no grammar/],
]) {
  test(`a broken link opens with a notice, nothing of it applied: ${fragment}`, async () => {
    const { page, errors } = await open_page(context, fragment);
    assert.match(await page.textContent('#link-notice'), said);
    assert.match(await page.textContent('#link-notice'), /^This link was not opened/);
    assert.equal(await page.isVisible('#link-notice'), true);
    assert.equal(await page.inputValue('#expression'), '2*(3+5)');
    assert.deepEqual(
      await page.evaluate(() => [window.playground.state.trace, window.playground.state.tree]),
      [null, 'parse'],
    );
    // Given to a page already open, the same link changes nothing either.
    await open_text(page, 'expr', '1+2');
    await page.evaluate((fragment) => {
      location.hash = fragment;
    }, fragment);
    await page.waitForFunction(() => location.hash === '#grammar=expr&text=1%2B2');
    assert.equal(await page.inputValue('#expression'), '1+2');
    assert.match(await page.textContent('#link-notice'), said);
    assert.deepEqual(errors, []);
    await page.close();
  });
}

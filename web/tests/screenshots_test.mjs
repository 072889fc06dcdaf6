// Browser tests of the playground: pictures saved in the build folder, checked not to be blank.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { join } from 'node:path';
import { deepest, fresh_page, ink, open_fragment, settings } from './setup.mjs';

const desktop = { width: 1400, height: 1000 };
const phone = { width: 390, height: 844 };
const expression = (text, trace) =>
  `grammar=expr&text=${encodeURIComponent(text)}${trace === undefined ? '' : `&trace=${trace}`}`;
const json = (text, trace) =>
  `grammar=json&text=${encodeURIComponent(text)}${trace === undefined ? '' : `&trace=${trace}`}`;
const laptop = { width: 1366, height: 768 };
const shots = [
  { name: 'default', fragment: expression('2*(3+5)'), viewport: desktop },
  { name: 'default-1366', fragment: expression('2*(3+5)'), viewport: laptop },
  { name: 'rejected-1366', fragment: expression('2*'), viewport: laptop },
  { name: 'rejected-phone', fragment: expression('2*'), viewport: phone },
  {
    name: 'large-tree-1366',
    fragment: json(`${'['.repeat(1000)}${']'.repeat(1000)}`),
    viewport: laptop,
    fit: 'parse',
  },
  {
    name: 'player-phone-products',
    fragment: expression('(1+2)*(3+4)*(5+6)', 140),
    viewport: phone,
    element: 'section.player',
  },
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
  ...[2, 30, 63, 82].map((trace) => ({
    name: `player-${trace}`,
    fragment: expression('2*(3+5)', trace),
    viewport: desktop,
    element: 'section.player',
  })),
  {
    name: 'player-rollback',
    fragment: expression('2*', 29),
    viewport: desktop,
    element: 'section.player',
  },
  {
    name: 'player-phone',
    fragment: expression('2*', 32),
    viewport: phone,
    element: 'section.player',
  },
];
for (const { name, fragment, viewport, element, fit } of shots) {
  test(name, async () => {
    const { page, errors } = await fresh_page(viewport);
    await open_fragment(page, fragment);
    if (fit) {
      await page.click(`.toolbar button[data-tree="${fit}"][data-action="fit"]`);
    }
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

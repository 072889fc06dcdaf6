// Draws the pictures of docs/design.md with the playground's own renderer: for each expression
// the parse tree and the syntax tree as standalone SVG, and the README's screenshots of the page,
// of its player, and of "your grammar" with its player.
//   node draw_docs_images.mjs --site DIR --out DIR [--chromium PATH]
import { mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { launch, open_playground, options, serve, set_expression } from '../tests/harness.mjs';

const settings = options({ out: { type: 'string' } });
const pictures = [
  { name: 'default', text: '2*(3+5)' },
  { name: 'parenthesised', text: '(7)' },
  { name: 'chain', text: '1-2+3' },
];

mkdirSync(settings.out, { recursive: true });
const server = await serve(settings.site);
const browser = await launch(settings.chromium);
try {
  const { page } = await open_playground(browser, server.url);
  for (const { name, text } of pictures) {
    await set_expression(page, text);
    for (const kind of ['parse', 'syntax']) {
      const path = join(settings.out, `${name}-${kind}-tree.svg`);
      writeFileSync(
        path,
        `${await page.evaluate((kind) => window.playground.whole_svg(kind), kind)}\n`,
      );
      console.log(`wrote ${path}`);
    }
  }
  await page.close();

  // The page with the default expression, one node of the parse tree pointed at.
  const shot = await open_playground(browser, server.url, { width: 1280, height: 900 });
  await shot.page.hover('#parse-tree g.node:nth-of-type(6)');
  const path = join(settings.out, 'playground.png');
  await shot.page.screenshot({ path });
  console.log(`wrote ${path}`);

  // The player on "2*" just before its rollbacks: the operator's leaf and the atom of the
  // missing operand are marked as about to go.
  const player = await open_playground(browser, `${server.url}#grammar=expr&text=2*&trace=29`, {
    width: 1280,
    height: 900,
  });
  const player_path = join(settings.out, 'playground-player.png');
  await player.page.locator('section.player').screenshot({ path: player_path });
  console.log(`wrote ${player_path}`);

  // "Your grammar" with its player at the failed test of ',' before ')': the editor marks the
  // rule being tried, and the player says what was tested and where the cursor stands.
  const list_grammar = "node list <- '(' item (',' item)* ')' !.\nleaf item <- [a-z]+\n";
  const custom = await open_playground(
    browser,
    `${server.url}#grammar=custom&rules=u.${encodeURIComponent(list_grammar)}` +
      `&text=u.${encodeURIComponent('(a,b)')}&tree=parse&trace=16`,
    { width: 1280, height: 900 },
  );
  await custom.page.waitForFunction(
    () =>
      document.getElementById('grammar-panel').dataset.state === 'ready' &&
      document.getElementById('player-count').textContent.startsWith('16 / '),
    null,
    { timeout: 60000, polling: 100 },
  );
  const panel = await custom.page.locator('#grammar-panel').boundingBox();
  const played = await custom.page.locator('section.player').boundingBox();
  const custom_path = join(settings.out, 'playground-grammar.png');
  await custom.page.screenshot({
    path: custom_path,
    fullPage: true,
    clip: {
      x: Math.min(panel.x, played.x),
      y: panel.y,
      width: Math.max(panel.width, played.width),
      height: played.y + played.height - panel.y,
    },
  });
  console.log(`wrote ${custom_path}`);
} finally {
  await browser.close();
  await server.close();
}

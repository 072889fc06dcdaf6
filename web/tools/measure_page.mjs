// Measures the playground in Chromium: the load time (navigation to the first trees drawn) and
// the redraw time when the expression box changes, for the default, the longest flat and the
// deepest expression; prints the page's size with its WebAssembly module.
//   node measure_page.mjs --site DIR [--chromium PATH]
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { gzipSync } from 'node:zlib';
import { launch, open_playground, options, serve } from '../tests/harness.mjs';

const settings = options();
const server = await serve(settings.site);
const browser = await launch(settings.chromium);

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}
const ms = (value) => `${value.toFixed(1)} ms`;

try {
  let files = 0;
  let zipped = 0;
  for (const name of readdirSync(settings.site)) {
    const body = readFileSync(join(settings.site, name));
    files += body.length;
    zipped += gzipSync(body, { level: 9 }).length;
    console.log(`${name.padEnd(22)} ${String(body.length).padStart(8)} bytes`);
  }
  console.log(`${'page in all'.padEnd(22)} ${String(files).padStart(8)} bytes (${zipped} gzipped)`);

  const loads = [];
  for (let i = 0; i < 7; ++i) {
    const { page } = await open_playground(browser, server.url);
    loads.push(await page.evaluate(() => performance.getEntriesByName('playground-ready')[0].startTime));
    await page.close();
  }
  console.log(`load (navigation to first trees drawn), median of ${loads.length}: ${ms(median(loads))}`);

  const { page } = await open_playground(browser, server.url);
  const cases = {
    'default 2*(3+5)': '2*(3+5)',
    'longest flat sum (1043 chars)': `${'1+'.repeat(521)}1`,
    'deepest nesting (521 levels)': `${'('.repeat(521)}1${')'.repeat(521)}`,
  };
  for (const [name, text] of Object.entries(cases)) {
    const runs = await page.evaluate(async (text) => {
      const box = document.querySelector('#expression');
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const results = [];
      for (let i = 0; i < 22; ++i) {
        const value = i % 2 === 0 ? text : '1';
        await frame();
        box.value = value;
        box.dispatchEvent(new Event('input', { bubbles: true }));
        const drawn_in = await frame();  // the page redraws in this frame, before this callback
        const redraw = performance.getEntriesByName('redraw').at(-1).duration;
        const layout_start = performance.now();
        void document.body.offsetHeight;  // style and layout of the new drawing
        const layout = performance.now() - layout_start;
        // The next frame's start: one frame interval later when the drawn frame, painted
        // included, kept to its time.
        const interval = (await frame()) - drawn_in;
        if (value === text) {
          results.push({ redraw, layout, interval });
        }
      }
      return results;
    }, text);
    const redraw = median(runs.map((run) => run.redraw));
    const layout = median(runs.map((run) => run.layout));
    const interval = median(runs.map((run) => run.interval));
    const longest = Math.max(...runs.map((run) => run.interval));
    console.log(`${name}: redraw ${ms(redraw)} + style and layout ${ms(layout)} = ` +
        `${ms(redraw + layout)}; next frame after ${ms(interval)} (medians of ${runs.length}; ` +
        `longest frame ${ms(longest)})`);
  }
  await page.close();
} finally {
  await browser.close();
  await server.close();
}

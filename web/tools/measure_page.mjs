// Measures the playground in Chromium: the page's size with its WebAssembly module, the load time
// (navigation to the first trees drawn), and what typing costs. For each expression, its last
// characters are typed one at a time, over several rounds; every keystroke is measured twice:
//   - without tracing: the redraw's script time and the interval from the frame that drew it to
//     the next frame (16.7 ms when the frame kept to its time, a multiple when it did not);
//   - under a Chrome trace: the main thread's work in the frame that drew it, scripts plus style,
//     layout and paint.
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
// The longest expression the box takes: "-n " and it make the console's longest line, 1047 bytes.
const line_limit = 1044;

// A balanced tree of sums and products of the given depth.
function balanced(depth, counter = { n: 0 }) {
  if (depth === 0) {
    return String((counter.n++ % 9) + 1);
  }
  const operator = depth % 2 === 0 ? '*' : '+';
  return `(${balanced(depth - 1, counter)}${operator}${balanced(depth - 1, counter)})`;
}
// Terms joined by '+' up to the line limit, each made by `term(i)`; cut back to a whole term.
function joined(term) {
  let text = term(0);
  for (let i = 1; text.length + 1 + term(i).length <= line_limit; ++i) {
    text += `+${term(i)}`;
  }
  return text;
}
// A chain nested as deep as the line allows, a product and a sum on every level.
function chain() {
  const levels = Math.floor((line_limit - 1) / 6);
  let text = '';
  for (let i = 0; i < levels; ++i) {
    text += `${(i % 9) + 1}*(${((i + 4) % 9) + 1}+`;
  }
  return `${text}1${')'.repeat(levels)}`;
}

// Each case: the whole expression and how many of its last characters are typed.
const cases = [
  { name: 'default 2*(3+5), typed from 2*', text: '2*(3+5)', typed: 5 },
  { name: 'longest flat sum 1+1+...', text: `${'1+'.repeat(521)}1`, typed: 8 },
  {
    name: 'wide mix 1*2+3*4+...',
    text: joined((i) => `${((2 * i) % 9) + 1}*${((2 * i + 1) % 9) + 1}`),
    typed: 8,
  },
  { name: 'balanced sums of products', text: balanced(8), typed: 8 },
  { name: 'deep and wide chain 1*(5+2*(6+...', text: chain(), typed: 8 },
  {
    name: 'deepest nesting (((...1...)))',
    text: `${'('.repeat(521)}1${')'.repeat(521)}`,
    typed: 8,
  },
];
const rounds = 4;

// Types the last `typed` characters of `text` one at a time, `rounds` times, starting each round
// from the text without them; returns per keystroke the redraw's script time, its parts and the
// interval from the frame that drew it to the next one, and per round the time the console texts
// took once the page had settled, and that time for the whole text.
async function type_into(page, text, typed) {
  return page.evaluate(
    async ({ text, typed, rounds }) => {
      const box = document.querySelector('#expression');
      const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
      const set = (value) => {
        box.value = value;
        box.dispatchEvent(new Event('input', { bubbles: true }));
      };
      const results = [];
      const texts = [];
      for (let round = 0; round < rounds; ++round) {
        // The round starts from a settled page: the drawing complete, the console texts shown.
        set(text.slice(0, text.length - typed));
        await new Promise((resolve) => setTimeout(resolve, 300));
        texts.push(performance.getEntriesByName('console texts').at(-1)?.duration ?? 0);
        for (let length = text.length - typed + 1; length <= text.length; ++length) {
          await frame();
          performance.mark('keystroke');
          set(text.slice(0, length));
          const drawn_in = await frame(); // the page redraws in this frame, before this callback
          const redraw = performance.getEntriesByName('redraw').at(-1);
          // Its parts: the trees from the module, their layout, and the changes to the drawings.
          const parts = Object.fromEntries(
            ['tree nodes', 'tree layout', 'tree drawing'].map((name) => [
              name,
              performance
                .getEntriesByName(name)
                .filter((entry) => entry.startTime >= redraw.startTime)
                .reduce((total, entry) => total + entry.duration, 0),
            ]),
          );
          const interval = (await frame()) - drawn_in;
          results.push({ redraw: redraw.duration, parts, interval });
        }
      }
      await new Promise((resolve) => setTimeout(resolve, 300));
      const whole_texts = performance.getEntriesByName('console texts').at(-1)?.duration ?? 0;
      return { runs: results, texts, whole_texts };
    },
    { text, typed, rounds },
  );
}

// The main thread's work in the frame that redrew after each keystroke of a trace: the frame's
// scripts (its animation frame callbacks) and its rendering (style, layout, paint and the update
// of the compositor's layers, up to the next frame).
const rendering_phases = new Set(['UpdateLayoutTree', 'Layout', 'PrePaint', 'Paint', 'Layerize']);
function frames_of_redraws(events) {
  const thread = events.find(
    (event) => event.name === 'thread_name' && event.args.name === 'CrRendererMain',
  );
  const main = events
    .filter((event) => event.pid === thread.pid && event.tid === thread.tid)
    .sort((a, b) => a.ts - b.ts);
  const renders = main
    .filter((event) => event.name === 'AnimationFrame::Render' && event.ph === 'b')
    .map((event) => event.ts);
  const scripts = main.filter((event) => event.name === 'FireAnimationFrame' && event.ph === 'X');
  const inside = (event, from, to) => event.ts >= from && event.ts < to;
  const redraws = main.filter((event) => event.name === 'redraw-start').map((event) => event.ts);
  const frames = [];
  for (const keystroke of main.filter((event) => event.name === 'keystroke')) {
    const start = redraws.find((ts) => ts > keystroke.ts);
    const from = renders.findLast((ts) => ts <= start);
    const to = renders.find((ts) => ts > start) ?? Infinity;
    const frame_scripts = scripts.filter((event) => inside(event, from, to));
    const nested = (event) =>
      frame_scripts.some((script) => event.ts >= script.ts && event.ts < script.ts + script.dur);
    const sum = (list) => list.reduce((total, event) => total + event.dur / 1000, 0);
    const rendering = main.filter(
      (event) =>
        rendering_phases.has(event.name) &&
        event.ph === 'X' &&
        inside(event, from, to) &&
        !nested(event),
    );
    frames.push({
      scripts: sum(frame_scripts),
      rendering: sum(rendering),
      phases: [...rendering_phases]
        .map((phase) => `${phase} ${ms(sum(rendering.filter((event) => event.name === phase)))}`)
        .join(', '),
    });
  }
  return frames;
}

async function traced(page, work) {
  const cdp = await page.context().newCDPSession(page);
  const events = [];
  cdp.on('Tracing.dataCollected', ({ value }) => events.push(...value));
  const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.start', {
    traceConfig: { includedCategories: ['devtools.timeline', 'blink.user_timing', '__metadata'] },
    transferMode: 'ReportEvents',
  });
  await work();
  await cdp.send('Tracing.end');
  await complete;
  await cdp.detach();
  return events;
}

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
    loads.push(
      await page.evaluate(() => performance.getEntriesByName('playground-ready')[0].startTime),
    );
    await page.close();
  }
  console.log(
    `load (navigation to first trees drawn), median of ${loads.length}: ${ms(median(loads))}`,
  );

  const { page } = await open_playground(browser, server.url);
  console.log(`typing the last characters of each expression, ${rounds} rounds; per keystroke:`);
  for (const { name, text, typed } of cases) {
    const { runs, texts, whole_texts } = await type_into(page, text, typed);
    const frames = frames_of_redraws(await traced(page, () => type_into(page, text, typed)));
    const work = frames.map((frame) => frame.scripts + frame.rendering);
    const worst = frames[work.indexOf(Math.max(...work))];
    const slow = runs.filter((run) => run.interval > 20).length;
    const longest = runs.reduce((a, b) => (b.redraw > a.redraw ? b : a));
    console.log(
      `${name} (${text.length} chars, ${runs.length} keystrokes)\n` +
        `  redraw script ${ms(median(runs.map((run) => run.redraw)))} median, ` +
        `${ms(longest.redraw)} worst (${Object.entries(longest.parts)
          .map(([part, time]) => `${part} ${ms(time)}`)
          .join(', ')}); ` +
        `frame interval ${ms(median(runs.map((run) => run.interval)))} median, ` +
        `${ms(Math.max(...runs.map((run) => run.interval)))} worst, ${slow} over one frame\n` +
        `  traced frame work ${ms(median(work))} median, worst ${ms(worst.scripts + worst.rendering)}` +
        ` (scripts ${ms(worst.scripts)} + rendering ${ms(worst.rendering)}: ${worst.phases})\n` +
        `  console texts once typing pauses (scripts): ${ms(median(texts))} median before the ` +
        `typed characters, ${ms(whole_texts)} for the whole expression`,
    );
  }
  await page.close();
} finally {
  await browser.close();
  await server.close();
}

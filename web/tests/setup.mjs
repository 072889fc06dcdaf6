// What the browser tests share: their options, the native programs whose output the page must
// reproduce, the served site and one Chromium, and the helpers that read the page. Each group of
// tests is a file of its own (web/tests/*_test.mjs), run as
//   node GROUP_test.mjs --site DIR --native PROGRAM --json-tree PROGRAM --trace-dump PROGRAM
//     --transcripts DIR --out DIR [--chromium PATH]
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';
import { after } from 'node:test';
import { launch, open_playground, options, serve } from './harness.mjs';

export const settings = options({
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
export function run_on_text(program, text, args) {
  const file = join(settings.out, 'native-input.txt');
  writeFileSync(file, text);
  const result = spawnSync(program, [...args(file)], { maxBuffer: 1 << 28, timeout: 120000 });
  return {
    status: result.status,
    stdout: result.stdout.toString(),
    stderr: result.stderr.toString(),
  };
}

export const max_line_length = 1047;
export const deepest = `${'('.repeat(521)}1${')'.repeat(521)}`; // "-n " and it make 1046 characters
export const longest_sum = `${'1+'.repeat(521)}1`; // 1043 characters
export const decoder = new TextDecoder('utf-8');

// What the native program prints for `input` (bytes), without its start-up text when asked. It
// ends with status 1 at a line it does not read (longer than 1047 characters).
const native_start = run_native(Buffer.alloc(0));
export function run_native(input, { skip_start = false } = {}) {
  const result = spawnSync(settings.native, { input, maxBuffer: 1 << 28, timeout: 120000 });
  assert.ok(
    result.status === 0 || result.status === 1,
    `${settings.native} failed: ${result.error ?? ''} ${result.stderr}`,
  );
  return skip_start ? result.stdout.subarray(native_start.length) : result.stdout;
}

const times = /\) = [0-9.e+-]+ seconds/g;
export function mask_times(text) {
  return text.replace(times, ') = <t> seconds');
}
// Masks the times of bytes, keeping every other byte as it is.
export function mask_bytes(bytes) {
  return mask_times(Buffer.from(bytes).toString('latin1'));
}

export const server = await serve(settings.site);
// axe-core from the root package.json's node_modules.
export const axe_path = join(
  createRequire(import.meta.url).resolve('axe-core/package.json'),
  '..',
  'axe.min.js',
);
export const browser = await launch(settings.chromium);
after(async () => {
  await browser.close();
  await server.close();
});

export function fresh_page(viewport) {
  return open_playground(browser, server.url, viewport);
}

// Opens the playground at `fragment` in a page of `context` (a browser context of the test's
// own, with its permissions) and waits until the module is loaded and the text analysed:
// {page, errors}. `viewport` replaces the context's.
export async function open_page(context, fragment = '', viewport = null) {
  const page = await context.newPage();
  if (viewport) {
    await page.setViewportSize(viewport);
  }
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(`${server.url}${fragment}`);
  await page.waitForSelector('body[data-ready="true"]');
  await page.waitForFunction(() => document.body.dataset.analysed === 'done', null, {
    timeout: 60000,
  });
  return { page, errors };
}

// The labels of a printed tree in pre-order: rule names of inner nodes, texts of leaves.
export function printed_labels(tree_text) {
  return [...tree_text.matchAll(/([a-z]+)<|'([^']*)'/g)].map((m) => m[1] ?? m[2]);
}

// The node shapes of a drawing in pre-order. A drawing has shapes only around the visible
// window, so the whole drawing is scrolled through, window by window.
export async function drawn_nodes(page, id) {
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
export async function console_text(page, kind) {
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

export async function pool_figures(page, id) {
  const text = await page.textContent(`#${id}`);
  return [...text.matchAll(/\d+/g)].map(Number);
}

// The share of pixels that differ from the top-left one, decoded in the browser.
export async function ink(page, png) {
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
export async function open_fragment(page, fragment) {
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

// The serious and critical violations that axe-core finds on the page as it stands.
export async function axe_violations(page) {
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

// The page's trace of the current build as peg::print_trace writes it, each event followed by
// the pool's counts from the page's own replay; and the page's replayed state after `count`
// events as trace_dump writes it.
// trace_dump names rules as the console does, which leaves the operator leaf (rule -100) unnamed:
// the page names it `operator`.
export function page_names(line) {
  return line.replace(/ -100 @/g, ' operator @');
}

export async function page_trace(page, count) {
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
        case 'terminal_match':
          lines.push(`match terminal ${event.item} @${event.begin}-${event.end}`);
          break;
        case 'terminal_fail':
          lines.push(
            `fail terminal ${event.item} @${event.begin}` +
              (event.end !== event.begin ? `-${event.end}` : ''),
          );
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

export function json_tree(text, args = []) {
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

// The longest tasks of the page's thread while `action` runs and the page settles after it, in
// milliseconds (the Long Tasks API reports tasks of more than 50 ms).
export async function longest_task(page, action, settled) {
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

// The elements whose right edge is past the window's, each as tag#id.class, leaving out those
// inside a box that scrolls sideways and itself ends within the window (a hidden overflow does
// not count: it cuts off): what a reader of a narrow page would find cut off at its edge.
export async function past_the_right_edge(page) {
  return page.evaluate(() => {
    const width = document.documentElement.clientWidth;
    const within = (element) => element.getBoundingClientRect().right <= width + 0.5;
    const scrolls = (box) => ['auto', 'scroll'].includes(getComputedStyle(box).overflowX);
    const in_own_box = (element) => {
      for (let box = element.parentElement; box && box !== document.body; box = box.parentElement) {
        if (scrolls(box) && within(box)) {
          return true;
        }
      }
      return false;
    };
    const name = (element) =>
      `${element.tagName.toLowerCase()}${element.id ? `#${element.id}` : ''}` +
      [...element.classList].map((name) => `.${name}`).join('');
    return [...document.body.querySelectorAll('*')]
      .filter((element) => {
        const box = element.getBoundingClientRect();
        return box.width > 0 && box.height > 0 && !within(element) && !in_own_box(element);
      })
      .map(name);
  });
}

// What the browser tests and the page tools share: options, a static server for the site on
// 127.0.0.1, and Chromium driven by playwright-core.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { parseArgs } from 'node:util';
import { chromium } from 'playwright-core';

export function options(extra = {}) {
  const { values } = parseArgs({
    options: {
      site: { type: 'string' },
      chromium: { type: 'string', default: '/usr/bin/chromium' },
      ...extra,
    },
  });
  if (!values.site) {
    throw new Error('--site <folder of the built page> is required');
  }
  return values;
}

const content_types = {
  '.html': 'text/html; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
};

// Serves the files of `site` on 127.0.0.1, on `port` (a free one by default), counting the
// requests for each path.
export async function serve(site, port = 0) {
  const requests = new Map();
  const server = createServer(async (request, response) => {
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    requests.set(path, (requests.get(path) ?? 0) + 1);
    const file = normalize(join(site, path === '/' ? 'index.html' : path));
    if (!file.startsWith(normalize(site))) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, {
        'content-type': content_types[extname(file)] ?? 'application/octet-stream',
        'cache-control': 'no-store',
      });
      response.end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', resolve);
  });
  return {
    url: `http://127.0.0.1:${server.address().port}/`,
    requests,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}

// Debian's Chromium, headless, quiet on the network; playwright adds --no-sandbox.
export function launch(executable) {
  return chromium.launch({
    executablePath: executable,
    args: [
      '--headless',
      '--disable-gpu',
      '--disable-quic',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

// Opens the playground and waits until its module is loaded and the first trees are drawn.
export async function open_playground(browser, url, viewport = { width: 1400, height: 1000 }) {
  const page = await browser.newPage({ viewport });
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  await page.goto(url);
  await page.waitForSelector('body[data-ready="true"]');
  return { page, errors };
}

// Sets the expression box as typing would and waits for the redraw, which happens in the next
// animation frame, and for the console texts, which follow it.
export async function set_expression(page, text) {
  await page.fill('#expression', text);
  await page.evaluate(
    () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
  );
  await page.waitForSelector('body[data-texts="shown"]');
}

// Opens a text of either grammar as a share link would, and waits until it is analysed.
export async function open_text(page, grammar, text) {
  await page.evaluate(
    ([grammar, text]) => {
      location.hash = `grammar=${grammar}&text=${encodeURIComponent(text)}`;
    },
    [grammar, text],
  );
  await page.waitForFunction(
    ([grammar, text]) =>
      document.body.dataset.analysed === 'done' &&
      window.playground.state.analysis?.text === text &&
      window.playground.state.grammar === grammar,
    [grammar, text],
    { timeout: 60000 },
  );
  await page.evaluate(
    () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))),
  );
}

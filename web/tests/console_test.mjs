// Browser tests of the playground: console sessions of command lines, the text equal to the native program's.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import {
  decoder,
  deepest,
  fresh_page,
  longest_sum,
  mask_bytes,
  mask_times,
  max_line_length,
  run_native,
  settings,
} from './setup.mjs';

function lines_of(bytes) {
  const lines = [];
  let start = 0;
  for (let i = 0; i < bytes.length; ++i) {
    if (bytes[i] === 0x0a) {
      lines.push(bytes.subarray(start, i));
      start = i + 1;
    }
  }
  if (start < bytes.length) {
    lines.push(bytes.subarray(start));
  }
  return lines;
}

// A line goes in through the command-line box when a text box can hold it (valid UTF-8, no
// carriage return, no NUL); otherwise as bytes through the same path.
function typeable(line) {
  if (line.includes(0x0d) || line.includes(0x00)) {
    return null;
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(line);
  } catch {
    return null;
  }
}

const transcript_sessions = readdirSync(settings.transcripts)
  .filter((name) => name.endsWith('.in'))
  .map((name) => ({
    name: `transcript ${name}`,
    input: readFileSync(join(settings.transcripts, name)),
  }));
const extra_sessions = [
  { name: 'typed bytes of 128 and above', text: '-n 1+é\né-t\n-ñ\n-n 2×3\n-t\n' },
  { name: 'deepest nesting through every command', text: `-n ${deepest}\n-t\n-a\n-p\n` },
  { name: 'longest flat sum', text: `-n ${longest_sum}\n-t\n-a\n` },
  { name: 'rejected expressions', text: '-n 1+\n-n (1+2\n-n )\n-n 1 +2\n-n 1+2\t\n-n 0x10\n-t\n' },
].map(({ name, text }) => ({ name, input: Buffer.from(text, 'utf8') }));

for (const session of [...transcript_sessions, ...extra_sessions]) {
  test(session.name, async () => {
    const expected = run_native(session.input);
    const { page, errors } = await fresh_page();
    let echoes = 0;
    for (const line of lines_of(session.input)) {
      if (line.length > max_line_length) {
        // The console ends its session at such a line; the page refuses it and prints nothing.
        const before_refusal = await page.evaluate(() => window.playground.printed_bytes().length);
        await page.evaluate((bytes) => window.playground.submit_line(bytes), Array.from(line));
        assert.match(await page.textContent('#console-notice'), /at most 1047/);
        assert.equal(
          await page.evaluate(() => window.playground.printed_bytes().length),
          before_refusal,
        );
        break;
      }
      const text = typeable(line);
      if (text === null) {
        await page.evaluate((bytes) => window.playground.submit_line(bytes), Array.from(line));
      } else {
        await page.fill('#console-input', text);
        await page.press('#console-input', 'Enter');
      }
      echoes += 1;
      await page.waitForFunction(
        (count) => document.querySelectorAll('#console-output .echo').length === count,
        echoes,
      );
    }
    const printed = await page.evaluate(() => window.playground.printed_bytes());
    assert.equal(mask_bytes(printed), mask_bytes(expected), 'bytes the page printed');
    const shown = await page.$$eval('#console-output .out', (spans) =>
      spans.map((span) => span.textContent).join(''),
    );
    assert.equal(mask_times(shown), mask_times(decoder.decode(expected)), 'text the page shows');
    assert.deepEqual(errors, []);
    await page.close();
  });
}

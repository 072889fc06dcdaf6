import assert from 'node:assert/strict';
import { test } from 'node:test';
import { locate, report_text } from '../../src/error_report.js';

// Lines and byte columns counted by hand.
const cases = [
  { text: '[tru]', offset: 4, line: 1, column: 5, source: '[tru]', caret: '    ^' },
  {
    text: '[\n  true,\n  fals e]',
    offset: 16,
    line: 3,
    column: 7,
    source: '  fals e]',
    caret: '      ^',
  },
  {
    text: '{"é": x}',
    offset: 7,
    line: 1,
    column: 8,
    source: '{"é": x}',
    caret: '      ^',
    why: 'é is two bytes but one character before the caret',
  },
  {
    text: '[1,\n',
    offset: 4,
    line: 2,
    column: 1,
    source: '',
    caret: '^',
    why: 'the end of the text after a line feed',
  },
  { text: '\t[x]', offset: 2, line: 1, column: 3, source: '\t[x]', caret: '\t ^' },
];
for (const { text, offset, line, column, source, caret, why } of cases) {
  test(`${JSON.stringify(text)} at byte ${offset}${why ? `: ${why}` : ''}`, () => {
    assert.deepEqual(locate(text, offset), { line, column, source, caret });
  });
}

test("the report reads as a compiler's", () => {
  assert.equal(
    report_text('input', locate('[tru]', 4), "expected 'e'"),
    "input:1:5: error: expected 'e'\n[tru]\n    ^",
  );
});

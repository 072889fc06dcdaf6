// Texts to pick from, for each grammar; a function makes a text too large to write out.

// A JSON document of about `bytes` bytes: an array of records, each with a few fields of every
// kind, one record a line.
export function json_document(bytes) {
  const records = [];
  let size = 2;
  for (let i = 0; size < bytes; ++i) {
    const record =
      `{"id": ${i}, "name": "item ${i}", "price": ${(i * 0.37).toFixed(2)}, ` +
      `"tags": ["t${i % 7}", "u${i % 5}"], "active": ${i % 3 === 0}, "note": null}`;
    records.push(record);
    size += record.length + 2;
  }
  return `[\n${records.join(',\n')}\n]`;
}

export const examples = {
  expr: [
    { name: 'a product of a sum: 2*(3+5)', text: '2*(3+5)' },
    { name: 'parentheses around one integer: (7)', text: '(7)' },
    { name: 'a chain of sums: 1-2+3', text: '1-2+3' },
    { name: 'products of sums', text: '(1+2)*(3+4)*(5+6)' },
    { name: 'rejected: an operator without its operand', text: '2*' },
    { name: 'rejected: a blank', text: '1 +2' },
    { name: 'deep: 40 levels of parentheses', text: `${'('.repeat(40)}1${')'.repeat(40)}` },
    {
      name: 'the deepest the console reads: 521 levels',
      text: `${'('.repeat(521)}1${')'.repeat(521)}`,
    },
    { name: 'the longest flat sum the console reads', text: `${'1+'.repeat(521)}1` },
  ],
  json: [
    {
      name: 'a small object',
      text: '{\n  "name": "peg_trees",\n  "tags": ["parse", "syntax"],\n  "size": 3,\n  "stable": true\n}',
    },
    { name: 'nested arrays', text: '[1, [2, [3, [4]]], []]' },
    { name: 'strings with escapes and UTF-8', text: '["tab\\tquote\\"", "é → ✓", "\\u00e9"]' },
    { name: 'rejected: a literal cut short', text: '[tru]' },
    { name: 'rejected: a blank inside a literal', text: '[\n  true,\n  fals e]' },
    { name: 'rejected: a trailing comma', text: '{"a": 1,}' },
    {
      name: 'deep: 1000 levels of arrays (the limit)',
      text: `${'['.repeat(1000)}${']'.repeat(1000)}`,
    },
    {
      name: 'rejected: 1001 levels of arrays',
      text: `${'['.repeat(1001)}${']'.repeat(1001)}`,
    },
    { name: 'large: a 1 MB document', text: () => json_document(1000000) },
  ],
};

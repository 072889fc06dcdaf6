import assert from 'node:assert/strict';
import { test } from 'node:test';
import { link_of, read_fragment, size_text, write_fragment } from '../../src/url_state.js';

// The kinds of tree each grammar builds (the module's tables name them), the first played by
// default; here JSON has one the expressions lack.
const kinds = { expr: ['parse', 'syntax'], json: ['parse', 'syntax', 'arrays'] };
const none = { grammar: null, text: null, tree: null, trace: null, omitted: null, problems: [] };

// Fragments written by hand by the rules of percent-encoding (RFC 3986: UTF-8 bytes as %XX).
const cases = [
  {
    fragment: '#grammar=expr&text=2*(3%2B5)',
    state: { grammar: 'expr', text: '2*(3+5)', trace: null },
  },
  {
    fragment: '#grammar=json&text=%7B%22a%22%3A%20%5B1%5D%7D&trace=12',
    state: { grammar: 'json', text: '{"a": [1]}', trace: 12 },
  },
  {
    fragment: '#grammar=json&text=%5B%22%C3%A9%22%2C%0A1%5D',
    state: { grammar: 'json', text: '["é",\n1]', trace: null },
  },
  { fragment: '#grammar=expr&text=&trace=0', state: { grammar: 'expr', text: '', trace: 0 } },
  {
    fragment: '#grammar=expr&text=1-2&tree=syntax&trace=7',
    state: { grammar: 'expr', text: '1-2', tree: 'syntax', trace: 7 },
  },
  {
    fragment: '#grammar=json&text=%5B%5D&tree=arrays',
    state: { grammar: 'json', text: '[]', tree: 'arrays', trace: null },
  },
];
for (const { fragment, state } of cases) {
  test(`read ${fragment}`, () => {
    assert.deepEqual(read_fragment(fragment, kinds), { ...none, ...state });
  });
  test(`written and read back: ${fragment}`, () => {
    assert.equal(write_fragment({ ...state, default_tree: 'parse' }), fragment);
    assert.deepEqual(read_fragment(write_fragment({ ...state, default_tree: 'parse' }), kinds), {
      ...none,
      ...state,
    });
  });
}

test('a text left out is read as none; the parse tree, the first choice, is not written', () => {
  assert.equal(
    write_fragment({ grammar: 'json', text: null, tree: 'parse', default_tree: 'parse', trace: 3 }),
    '#grammar=json&trace=3',
  );
  assert.deepEqual(read_fragment('#grammar=json&trace=3', kinds), {
    ...none,
    grammar: 'json',
    trace: 3,
  });
});

test('"&" and "=" inside the text survive the round trip', () => {
  const state = { grammar: 'json', text: '{"a&b=c": "#%"}', trace: null };
  assert.deepEqual(read_fragment(write_fragment({ ...state, default_tree: 'parse' }), kinds), {
    ...none,
    ...state,
  });
});

test('a text whose encoding passes 100,000 characters is left out, its length said', () => {
  // "é" is two bytes of UTF-8, %C3%A9: six characters each.
  const fits = link_of({ grammar: 'json', text: 'é'.repeat(16666) });
  assert.deepEqual([fits.fits, fits.size], [true, 99996]);
  const long = link_of({ grammar: 'json', text: 'é'.repeat(16667), trace: 2 });
  assert.deepEqual(long, {
    fragment: '#grammar=json&omitted=100002&trace=2',
    fits: false,
    size: 100002,
  });
  assert.equal(read_fragment(long.fragment, kinds).omitted, 100002);
  assert.deepEqual([253000, 999, 1499, 1234567].map(size_text), [
    '253 KB',
    '1 KB',
    '1 KB',
    '1.2 MB',
  ]);
});

test('no fragment asks for nothing', () => {
  assert.deepEqual(read_fragment('', kinds), none);
  assert.deepEqual(read_fragment('#', kinds), none);
});

for (const [fragment, problems] of [
  [
    '#grammar=lisp&text=%ZZ&trace=-1',
    [
      'the grammar "lisp" is none of expr, json',
      'the text is not valid percent-encoding of UTF-8',
      'the event "-1" is not a whole number',
    ],
  ],
  ['#grammar=expr&trace=1.5', ['the event "1.5" is not a whole number']],
  ['#grammar=expr&tree=forest', ['the tree "forest" is none of parse, syntax, arrays']],
  // A tree that another grammar builds is no tree of this one, wherever the grammar stands.
  [
    '#grammar=expr&text=1&tree=arrays',
    ['the grammar expr builds no tree "arrays": its trees are parse, syntax'],
  ],
  [
    '#tree=arrays&text=1&grammar=expr',
    ['the grammar expr builds no tree "arrays": its trees are parse, syntax'],
  ],
  [
    '#grammar=lisp&tree=arrays',
    ['the grammar "lisp" is none of expr, json', 'the link names no grammar for its text'],
  ],
  [
    '#grammar=expr&zoom=2&x',
    ['"zoom=2" is not a field of the page\'s links', '"x" is not a field of the page\'s links'],
  ],
  ['#text=1', ['the link names no grammar for its text']],
  // A lone surrogate's encoding is no UTF-8.
  ['#grammar=json&text=%ED%A0%80', ['the text is not valid percent-encoding of UTF-8']],
]) {
  test(`what a fragment gets wrong is named: ${fragment}`, () => {
    assert.deepEqual(read_fragment(fragment, kinds).problems, problems);
  });
}

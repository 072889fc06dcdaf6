import assert from 'node:assert/strict';
import { test } from 'node:test';
import { read_fragment, write_fragment } from '../../src/url_state.js';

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
];
for (const { fragment, state } of cases) {
  test(`read ${fragment}`, () => {
    assert.deepEqual(read_fragment(fragment), state);
  });
  test(`written and read back: ${fragment}`, () => {
    assert.deepEqual(read_fragment(write_fragment(state)), state);
  });
}

test('a text left out is read as none', () => {
  assert.equal(write_fragment({ grammar: 'json', text: null, trace: 3 }), '#grammar=json&trace=3');
  assert.deepEqual(read_fragment('#grammar=json&trace=3'), {
    grammar: 'json',
    text: null,
    trace: 3,
  });
});

test('"&" and "=" inside the text survive the round trip', () => {
  const state = { grammar: 'json', text: '{"a&b=c": "#%"}', trace: null };
  assert.deepEqual(read_fragment(write_fragment(state)), state);
});

for (const [fragment, why] of [
  ['', 'no fragment'],
  ['#grammar=lisp&text=%ZZ&trace=-1', 'an unknown grammar, broken encoding, a negative step'],
  ['#trace=1.5', 'a step that is not a whole number'],
]) {
  test(`what a fragment gets wrong is left to the page: ${why}`, () => {
    const state = read_fragment(fragment);
    assert.equal(state.grammar, null);
    assert.equal(state.text, null);
    assert.equal(state.trace, null);
  });
}

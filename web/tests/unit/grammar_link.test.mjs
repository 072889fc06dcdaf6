// The links of "your grammar" and the split of a grammar text into definitions, in Node.js.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { test } from 'node:test';
import { grammar_link_of, pack, read_grammar_link, unpack } from '../../src/grammar_link.js';
import { definitions_of, tried_rule } from '../../src/notation_view.js';

test('a short text is percent-encoded, a long one compressed, and both read back', async () => {
  assert.equal(await pack("a <- 'é'"), `u.a%20%3C-%20'%C3%A9'`);
  const long = `# ${'the same words again and again, '.repeat(100)}\ntext <- 'x'\n`;
  const packed = await pack(long);
  assert.match(packed, /^z\.[A-Za-z0-9_-]+$/);
  // 3,300 characters of a repeated phrase compress to far fewer.
  assert.ok(packed.length < 300, String(packed.length));
  assert.equal(await unpack(packed), long);
  await assert.rejects(unpack('z.not base64'));
  await assert.rejects(unpack('x.abc'));
});

const kinds = ['syntax', 'parse'];

test('a link holds grammar and text; a broken one holds nothing and says why', async () => {
  const link = await grammar_link_of({ grammar: "text <- 'a'", text: 'a&b=c' });
  assert.ok(link.fits);
  assert.deepEqual(await read_grammar_link(link.fragment, kinds), {
    grammar: "text <- 'a'",
    text: 'a&b=c',
    tree: null,
    trace: null,
    problems: [],
  });
  const broken = await read_grammar_link('#grammar=custom&rules=u.%E0&extra=1', kinds);
  assert.equal(broken.grammar, null);
  assert.equal(broken.text, null);
  assert.deepEqual(broken.problems, [
    '"extra=1" is not a field of a grammar\'s link',
    'the grammar is neither percent-encoded nor compressed UTF-8',
    'the link holds no text',
  ]);
});

test("a link holds the player's tree and event, the default tree left out", async () => {
  const fields = { grammar: "text <- 'a'", text: 'a', default_tree: 'parse' };
  // The fragment as url_state.js writes the built-in grammars' fields: `tree` unless it is the
  // default, `trace` once the player was used (event 0 included).
  for (const [tree, trace, tail] of [
    ['syntax', 5, '&tree=syntax&trace=5'],
    ['parse', 0, '&trace=0'],
    ['parse', null, ''],
  ]) {
    const link = await grammar_link_of({ ...fields, tree, trace });
    assert.equal(link.fragment, `#grammar=custom&rules=u.text%20%3C-%20'a'&text=u.a${tail}`);
    const read = await read_grammar_link(link.fragment, kinds);
    assert.deepEqual([read.tree ?? 'parse', read.trace, read.problems], [tree, trace, []], tail);
  }
  for (const [tail, said] of [
    ['&tree=forest', 'the tree "forest" is none of syntax, parse'],
    ['&trace=-1', 'the event "-1" is not a whole number'],
    ['&trace=1e3', 'the event "1e3" is not a whole number'],
  ]) {
    const read = await read_grammar_link(`#grammar=custom&rules=u.x&text=u.y${tail}`, kinds);
    assert.deepEqual(read, {
      grammar: null,
      text: null,
      tree: null,
      trace: null,
      problems: [said],
    });
  }
});

test('the definitions of the shipped grammars, in order, continuation lines included', async () => {
  const text = await readFile(new URL('../../../grammars/expression.peg', import.meta.url), 'utf8');
  const parts = definitions_of(text);
  assert.equal(parts.map((part) => part.text).join(''), text);
  assert.deepEqual(
    parts.filter((part) => part.rule !== null).map((part) => part.rule),
    ['text', 'expr', 'mexpr', 'atom', 'int', 'add_op', 'mul_op', 'spacing'],
  );
  const json = await readFile(new URL('../../../grammars/json.peg', import.meta.url), 'utf8');
  const utf8 = definitions_of(json).find((part) => part.rule === 'utf8');
  // The choice of utf8 goes on for seven lines, the last of them its `'\xF4'` alternative.
  assert.equal(utf8.text.split('\n').length - 1, 7);
  assert.match(utf8.text, /'\\xF4' \[\\x80-\\x8F\]/);
});

test('the rule an event is about', () => {
  const names = { 3: 'expr', 4: 'int' };
  const state = { stack: [{ rule: 3 }, { rule: 4 }] };
  assert.equal(tried_rule({ step: 'rule_enter', item: 'spacing' }, state, names), 'spacing');
  assert.equal(tried_rule({ step: 'enter', rule: 3 }, state, names), 'expr');
  assert.equal(tried_rule({ step: 'terminal_fail', rule: -1 }, state, names), 'int');
  assert.equal(tried_rule({ step: 'link', rule: 0 }, { stack: [] }, names), null);
  assert.equal(tried_rule(undefined, state, names), null);
});

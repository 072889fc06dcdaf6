// The trace replay, on traces written by hand from the events' definitions: what each event does
// to the tree, the free list (last in, first out) and the counts is derived here step by step.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  advance,
  describe as tell,
  doomed_at,
  read_trace,
  replay,
  rollbacks,
  tree_of,
} from '../../src/trace.js';
import { forest_id } from '../../src/tree_data.js';

// A wire format as the binding describes its own: the fields in an order of its choosing, the
// steps by number.
const format = {
  fields: [
    'rule',
    'step',
    'leaf',
    'reused',
    'begin',
    'end',
    'node',
    'parent',
    'previous',
    'child',
    'released_first',
    'released_count',
  ],
  steps: [
    'enter',
    'match',
    'fail',
    'acquire',
    'link',
    'keep',
    'fold',
    'rollback',
    'terminal_match',
    'terminal_fail',
  ],
};
const steps = format.steps;

const names = { 1: 'mexpr', 3: 'expr' };
const ev = (step, fields = {}) => ({
  step,
  leaf: false,
  reused: false,
  rule: 0,
  begin: 0,
  end: 0,
  node: -1,
  parent: -1,
  previous: -1,
  child: -1,
  released: [],
  ...fields,
});

// A syntax-tree build of "7": expr holds mexpr, which holds the leaf 7 (rule 2); mexpr folds into
// the leaf; a second mexpr is tried after it on a node from the free list and rolled back; expr
// folds into its only child.
const build_of_7 = [
  ev('enter', { rule: 3 }),
  ev('acquire', { node: 0, rule: 3 }),
  ev('link', { node: 0 }),
  ev('enter', { rule: 1 }),
  ev('acquire', { node: 1, rule: 1 }),
  ev('link', { node: 1, parent: 0 }),
  ev('enter', { rule: 2, leaf: true }),
  ev('acquire', { node: 2, rule: 2, end: 1 }),
  ev('link', { node: 2, parent: 1 }),
  ev('match', { rule: 2, leaf: true, end: 1 }),
  ev('keep', { node: 1, end: 1 }), // 10
  ev('fold', { node: 1, child: 2 }), // free: 2
  ev('match', { rule: 1, end: 1 }),
  ev('enter', { rule: 1, begin: 1 }),
  ev('acquire', { node: 2, rule: 1, begin: 1, end: 1, reused: true }), // free: empty
  ev('link', { node: 2, parent: 0, previous: 1 }),
  ev('rollback', { node: 2, released: [2] }), // free: 2
  ev('fail', { rule: 1, begin: 1 }),
  ev('keep', { node: 0, end: 1 }),
  ev('fold', { node: 0, child: 1 }), // free: 1, 2
  ev('match', { rule: 3, end: 1 }), // 20
];

describe('replay', () => {
  test('the finished build: one node in use, the free list last in first', () => {
    const state = replay(build_of_7);
    assert.deepEqual(tree_of(state, names), {
      id: 2,
      name: undefined,
      begin: 0,
      end: 1,
      children: [],
      number: 0,
      kept: true,
      leaf: true, // it took the rule of the leaf 7 by the folds
    });
    assert.deepEqual(state.free, [1, 2]);
    assert.deepEqual([state.allocated_count, state.free_count], [3, 2]);
    assert.deepEqual(state.stack, []);
  });

  // After `count` events: the tree's shape (number: children), the free list, the counts, the
  // rules being tried and the cursor.
  const cases = [
    {
      count: 9,
      shape: { 0: { 1: { 2: {} } } },
      free: [],
      allocated: 3,
      stack: [3, 1, 2],
      cursor: 0,
    },
    { count: 12, shape: { 0: { 1: {} } }, free: [2], allocated: 3, stack: [3, 1], cursor: 1 },
    { count: 16, shape: { 0: { 1: {}, 2: {} } }, free: [], allocated: 3, stack: [3, 1], cursor: 1 },
    { count: 17, shape: { 0: { 1: {} } }, free: [2], allocated: 3, stack: [3, 1], cursor: 1 },
  ];
  const shape = (node) => ({ [node.number]: Object.assign({}, ...node.children.map(shape)) });
  for (const { count, shape: expected, free, allocated, stack, cursor } of cases) {
    test(`after ${count} events`, () => {
      const state = replay(build_of_7, count);
      assert.deepEqual(shape(tree_of(state, names)), expected);
      assert.deepEqual(state.free, free);
      assert.deepEqual([state.allocated_count, state.free_count], [allocated, free.length]);
      assert.deepEqual(
        state.stack.map((entry) => entry.rule),
        stack,
      );
      assert.equal(state.cursor, cursor);
    });
  }

  test("a fold hands the child's children to the node", () => {
    const events = [
      ev('acquire', { node: 0, rule: 3 }),
      ev('link', { node: 0 }),
      ev('acquire', { node: 1, rule: 1 }),
      ev('link', { node: 1, parent: 0 }),
      ev('acquire', { node: 2, rule: 2 }),
      ev('link', { node: 2, parent: 1 }),
      ev('acquire', { node: 3, rule: 2 }),
      ev('link', { node: 3, parent: 1, previous: 2 }),
      ev('keep', { node: 1, end: 3 }),
      ev('keep', { node: 0, end: 3 }),
      ev('fold', { node: 0, child: 1 }),
    ];
    const tree = tree_of(replay(events), names);
    assert.deepEqual([tree.number, tree.id, tree.name, tree.end], [0, 1, 'mexpr', 3]);
    assert.deepEqual(
      tree.children.map((child) => child.number),
      [2, 3],
    );
  });

  test('a rollback frees a chain in post-order and empties the link that held it', () => {
    // 0 holds 1; 1 is followed by 2, which holds 3. Rolling back 1 frees 1, 3, 2 (the runtime's
    // order: a node's subtree before the node, siblings first to last); the last freed is the
    // free list's head.
    const events = [
      ev('acquire', { node: 0 }),
      ev('link', { node: 0 }),
      ev('acquire', { node: 1 }),
      ev('link', { node: 1, parent: 0 }),
      ev('acquire', { node: 2 }),
      ev('link', { node: 2, parent: 0, previous: 1 }),
      ev('acquire', { node: 3 }),
      ev('link', { node: 3, parent: 2 }),
      ev('rollback', { node: 1, released: [1, 3, 2] }),
      ev('acquire', { node: 2, reused: true }),
      ev('link', { node: 2, parent: 0 }),
    ];
    const state = replay(events);
    assert.deepEqual(state.free, [3, 1]);
    assert.deepEqual(
      tree_of(state, names).children.map((child) => child.number),
      [2],
    );
  });

  test("a splice puts the node's children in its place and frees it alone", () => {
    // 0 holds 1, which holds 2 and 3; 1 is spliced: 0 holds 2 and 3, and the leaf linked after 3
    // (under 0) takes node 1 from the free list.
    const events = [
      ev('acquire', { node: 0 }),
      ev('link', { node: 0 }),
      ev('acquire', { node: 1 }),
      ev('link', { node: 1, parent: 0 }),
      ev('acquire', { node: 2 }),
      ev('link', { node: 2, parent: 1 }),
      ev('acquire', { node: 3 }),
      ev('link', { node: 3, parent: 1, previous: 2 }),
      ev('keep', { node: 1, end: 2 }),
      ev('splice', { node: 1 }),
      ev('acquire', { node: 1, reused: true, begin: 2, end: 3 }),
      ev('link', { node: 1, parent: 0, previous: 3 }),
    ];
    const after_splice = replay(events, 10);
    assert.deepEqual(after_splice.free, [1]);
    assert.deepEqual([after_splice.nodes[2].parent, after_splice.nodes[3].parent], [0, 0]);
    const state = replay(events);
    assert.deepEqual(state.free, []);
    assert.deepEqual(
      tree_of(state, names).children.map((child) => child.number),
      [2, 3, 1],
    );
  });

  test("several top-level nodes stand under a node of the page's own, in their order", () => {
    // An entry rule that builds nothing of its own: two leaves linked at the top, the second
    // after the first; a third, rolled back, leaves them as they were.
    const events = [
      ev('acquire', { node: 0, rule: 2, leaf: true, end: 1 }),
      ev('link', { node: 0 }),
      ev('acquire', { node: 1, rule: 2, leaf: true, begin: 1, end: 2 }),
      ev('link', { node: 1, previous: 0 }),
      ev('acquire', { node: 2, rule: 2, leaf: true, begin: 2, end: 3 }),
      ev('link', { node: 2, previous: 1 }),
      ev('rollback', { node: 2, released: [2] }),
    ];
    const tree = tree_of(replay(events), names);
    assert.equal(tree.id, forest_id);
    assert.equal(tree.name, '(2 top-level nodes)');
    assert.deepEqual([tree.begin, tree.end], [0, 2]);
    assert.deepEqual(
      tree.children.map((child) => child.number),
      [0, 1],
    );
    assert.equal(tree_of(replay(events, 2), names).number, 0, 'one top-level node is the root');
  });

  test('a state brought forward event by event equals the state replayed afresh', () => {
    const state = replay(build_of_7, 0);
    for (let count = 1; count <= build_of_7.length; ++count) {
      advance(state, build_of_7, count - 1, count);
      assert.deepEqual(state, replay(build_of_7, count), `after ${count} events`);
    }
    // A jump forward of several events too.
    assert.deepEqual(advance(replay(build_of_7, 3), build_of_7, 3, 17), replay(build_of_7, 17));
  });

  test('after a fold, the rules of its node and child as they were before it', () => {
    // Event 11 folds mexpr (#1, rule 1) into the leaf 7 (#2, rule 2); event 19 folds expr (#0,
    // rule 3) into #1, which holds rule 2 by then.
    assert.deepEqual(replay(build_of_7, 11).last_fold, null);
    assert.deepEqual(replay(build_of_7, 12).last_fold, { node: 1, child: 2 });
    assert.deepEqual(replay(build_of_7, 20).last_fold, { node: 3, child: 2 });
  });

  test('a drop empties the link that held the node and frees it', () => {
    const events = [
      ev('acquire', { node: 0 }),
      ev('link', { node: 0 }),
      ev('acquire', { node: 1 }),
      ev('link', { node: 1, parent: 0 }),
      ev('keep', { node: 1 }),
      ev('drop', { node: 1 }),
      ev('acquire', { node: 1, reused: true }),
      ev('link', { node: 1, parent: 0 }),
    ];
    assert.deepEqual(replay(events, 6).free, [1]);
    assert.equal(replay(events, 6).nodes[0].first, -1);
    assert.deepEqual(
      tree_of(replay(events), names).children.map((child) => child.number),
      [1],
    );
  });

  for (const [name, events] of [
    [
      'a drop of a node with a child',
      [
        ev('acquire', { node: 0 }),
        ev('link', { node: 0 }),
        ev('acquire', { node: 1 }),
        ev('link', { node: 1, parent: 0 }),
        ev('drop', { node: 0 }),
      ],
    ],
    [
      'a splice of a node that a sibling follows',
      [
        ev('acquire', { node: 0 }),
        ev('link', { node: 0 }),
        ev('acquire', { node: 1 }),
        ev('link', { node: 1, previous: 0 }),
        ev('splice', { node: 0 }),
      ],
    ],
    [
      'a reused node that is not the head of the free list',
      [
        ev('acquire', { node: 0 }),
        ev('acquire', { node: 1 }),
        ev('link', { node: 0 }),
        ev('link', { node: 1, parent: 0 }),
        ev('rollback', { node: 1, released: [1] }),
        ev('acquire', { node: 0, reused: true }),
      ],
    ],
    ['a new node out of turn', [ev('acquire', { node: 1 })]],
    ['a match of a rule not entered last', [ev('enter', { rule: 1 }), ev('match', { rule: 3 })]],
    [
      'a fold of a node with two children',
      [
        ev('acquire', { node: 0 }),
        ev('link', { node: 0 }),
        ev('acquire', { node: 1 }),
        ev('link', { node: 1, parent: 0 }),
        ev('acquire', { node: 2 }),
        ev('link', { node: 2, parent: 0, previous: 1 }),
        ev('fold', { node: 0, child: 1 }),
      ],
    ],
  ]) {
    test(`a trace that cannot be this runtime's is refused: ${name}`, () => {
      assert.throws(() => replay(events), /trace event/);
    });
  }
});

test("read_trace: the format's numbers an event, the released nodes beside them", () => {
  const rollback = steps.indexOf('rollback');
  const numbers = [
    2,
    steps.indexOf('acquire'),
    0,
    1,
    5,
    6,
    7,
    -1,
    -1,
    -1,
    0,
    0,
    0,
    rollback,
    0,
    0,
    0,
    0,
    7,
    -1,
    -1,
    -1,
    1,
    2,
  ];
  const [acquire, undo] = read_trace(numbers, Int32Array.from([9, 7, 3]), format);
  assert.deepEqual(
    [acquire.step, acquire.reused, acquire.rule, acquire.begin, acquire.node],
    ['acquire', true, 2, 5, 7],
  );
  assert.deepEqual([undo.step, undo.released], ['rollback', [7, 3]]);
});

test('the nodes that a later rollback removes are marked until it comes', () => {
  const spans = rollbacks(build_of_7);
  assert.deepEqual([...doomed_at(spans, 14)], []);
  assert.deepEqual([...doomed_at(spans, 15)], [2]);
  assert.deepEqual([...doomed_at(spans, 16)], [2]);
  assert.deepEqual([...doomed_at(spans, 17)], []);
});

test('events in plain words', () => {
  const text = '7';
  assert.equal(
    tell(build_of_7[14], names, text),
    'node #2 for `mexpr`: acquired from the free list (the node given back last is used again)',
  );
  assert.equal(
    tell(build_of_7[16], names, text),
    'rolled back 1 node (#2): the attempt failed, and its nodes go onto the free list',
  );
  // The fold of node #1 (rule 1, mexpr) into its leaf #2 (rule 2, int): #1 stays, #2 is freed.
  assert.equal(
    tell(build_of_7[11], { ...names, 2: 'int' }, text, { node: 1, child: 2 }),
    'folded node #1 `mexpr` into its only child node #2 `int`: node #1 keeps its number and ' +
      "place and takes the child's rule, span and children; the child's node #2 is freed onto " +
      'the free list',
  );
  // Every rule by its name, an operator leaf's included: no number stands in for a name.
  const operator = { ...names, [-100]: 'operator' };
  assert.equal(
    tell({ ...build_of_7[0], rule: -100, leaf: true }, operator, text),
    'trying leaf `operator` at offset 0: a leaf gets a node only when it matches',
  );
});

test('terminal events: the cursor moves past a match and stays at a failure; no node', () => {
  const events = [
    ev('enter', { rule: 1 }),
    ev('terminal_match', { begin: 0, end: 1, item: "'('" }),
    ev('terminal_fail', { begin: 1, end: 3, item: '"true"' }),
  ];
  assert.equal(replay(events, 2).cursor, 1);
  assert.equal(replay(events, 3).cursor, 1);
  assert.deepEqual(replay(events).nodes, []);
  assert.equal(
    tell(events[1], names, '(1'),
    `the terminal '(' matched "(" at offset 0; a terminal builds no node, and the cursor moves on to 1`,
  );
  assert.equal(
    tell(events[2], names, '(tru'),
    'the terminal "true" is not at offset 1 (read up to offset 3); it builds no node, and the ' +
      'cursor stays there',
  );
  // The binding's spellings, indexed by each terminal event's item.
  const numbers = [0, 8, 0, 0, 0, 1, -1, -1, -1, -1, 0, 0, 1];
  const format_with_item = { ...format, fields: [...format.fields, 'item'] };
  const [read] = read_trace(numbers, new Int32Array(), format_with_item, ["'x'", "'('"]);
  assert.deepEqual([read.step, read.item, read.begin, read.end], ['terminal_match', "'('", 0, 1]);
});

// A rule without a node is tried as the others are: entered onto the rules being tried, taken off
// when it matches or fails, the cursor following it; its events name it by their item. Derived
// from `items <- item (',' item)*` tried at offset 1 of "(a,b" inside list (rule 3), and from the
// same rule failing at once at offset 1 of "()".
test('plain rule events: tried as the others are, by name, the cursor following', () => {
  const events = [
    ev('enter', { rule: 3 }),
    ev('rule_enter', { rule: 4, begin: 1, item: 'items' }),
    ev('terminal_match', { begin: 2, end: 3, item: "','" }),
    ev('rule_match', { rule: 4, begin: 1, end: 4, item: 'items' }),
    ev('rule_enter', { rule: 4, begin: 1, item: 'items' }),
    ev('rule_fail', { rule: 4, begin: 1, item: 'items' }),
  ];
  const tried = (count) => replay(events, count).stack.map((entry) => entry.name ?? entry.rule);
  assert.deepEqual(tried(1), [3]);
  assert.deepEqual(tried(2), [3, 'items']);
  assert.equal(replay(events, 2).cursor, 1);
  assert.deepEqual(tried(3), [3, 'items']);
  assert.deepEqual(tried(4), [3]);
  assert.equal(replay(events, 4).cursor, 4);
  assert.deepEqual(tried(6), [3]);
  assert.equal(replay(events, 6).cursor, 1);
  assert.deepEqual(replay(events).nodes, []);
  // A rule that ends without having been entered last is not of this runtime's traces.
  assert.throws(() => replay([events[0], events[3]]), /event 1: rule_match of rule items/);
  assert.throws(
    () => replay([events[1], ev('rule_match', { rule: 5, begin: 1, end: 2, item: 'other' })]),
    /event 1: rule_match of rule other/,
  );
});

// The page's reading of the module's tree data, apart from the browser.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import {
  collapsed_for,
  covering_node,
  forest_id,
  read_forest_tree,
  read_tree,
  subtree_sizes,
} from '../../src/tree_data.js';

const names = { 0: 'atom', 1: 'mexpr', 3: 'expr' };

// The syntax tree of "2*(3+5)", derived by hand from the grammar: mexpr over [0, 7) with the leaf
// 2, the operator * and expr over [3, 6), which holds 3, + and 5 (rule id 2 for integers, -100
// for operators). Four numbers a node in pre-order: id, begin, end, children.
const syntax_2x3p5 = [
  1, 0, 7, 3, 2, 0, 1, 0, -100, 1, 2, 0, 3, 3, 6, 3, 2, 3, 4, 0, -100, 4, 5, 0, 2, 5, 6, 0,
];

function shape(node) {
  return node.children.length === 0
    ? [node.begin, node.end]
    : { [node.name]: node.children.map(shape) };
}

describe('read_tree', () => {
  test('a tree in pre-order with its names and spans', () => {
    assert.deepEqual(shape(read_tree(syntax_2x3p5, names)), {
      mexpr: [
        [0, 1],
        [1, 2],
        {
          expr: [
            [3, 4],
            [4, 5],
            [5, 6],
          ],
        },
      ],
    });
  });

  test('a leaf has no name even when its id has one', () => {
    const leaf = read_tree([3, 0, 1, 0], names);
    assert.equal(leaf.name, undefined);
    assert.deepEqual([leaf.begin, leaf.end, leaf.children], [0, 1, []]);
  });

  test('a childless node of an id that is always inner keeps its name', () => {
    // JSON's empty array "[]": rule id 1, no children.
    assert.equal(read_tree([1, 0, 2, 0], { 1: 'array' }, new Set([1])).name, 'array');
  });

  test('no numbers, no tree', () => {
    assert.equal(read_tree([], names), null);
  });

  for (const [name, numbers] of [
    ['a child count larger than the children given', [3, 0, 3, 2, 2, 0, 1, 0]],
    ['numbers after the root is complete', [2, 0, 1, 0, 2, 1, 2, 0]],
  ]) {
    test(`malformed data is refused: ${name}`, () => {
      assert.throws(() => read_tree(numbers, names));
    });
  }
});

describe('covering_node', () => {
  const root = read_tree(syntax_2x3p5, names);
  // [begin, end] of the selection in "2*(3+5)", and the span of the node expected.
  const cases = [
    { selection: [0, 0], covered: [0, 1], why: 'a caret before 2 is in the leaf 2' },
    { selection: [3, 4], covered: [3, 4], why: 'the character 3' },
    { selection: [3, 5], covered: [3, 6], why: '"3+" lies in the inner expr only' },
    { selection: [2, 3], covered: [0, 7], why: 'the parenthesis belongs to no smaller node' },
    { selection: [1, 4], covered: [0, 7], why: 'a selection across two children' },
    { selection: [7, 7], covered: [0, 7], why: "a caret at the end: the ) before it, the root's" },
  ];
  for (const { selection, covered, why } of cases) {
    test(why, () => {
      const node = covering_node(root, ...selection);
      assert.deepEqual([node.begin, node.end], covered);
    });
  }

  test('a caret at the end of "1+2" is in the leaf 2 before it', () => {
    const sum = read_tree([3, 0, 3, 3, 2, 0, 1, 0, -100, 1, 2, 0, 2, 2, 3, 0], names);
    const node = covering_node(sum, 3, 3);
    assert.deepEqual([node.begin, node.end], [2, 3]);
  });

  test('outside the tree, or no tree: nothing', () => {
    const short = read_tree([2, 0, 1, 0], names); // the tree of "2" in the text "2*"
    assert.equal(covering_node(short, 1, 2), null);
    assert.equal(covering_node(null, 0, 0), null);
  });
});

describe('subtree_sizes', () => {
  test('each node with its descendants, counted by hand', () => {
    // mexpr over 2, *, and expr over 3, +, 5.
    assert.deepEqual(Array.from(subtree_sizes(syntax_2x3p5)), [7, 1, 1, 4, 1, 1, 1]);
  });

  test("a lazily made tree finds each child past its elder siblings' subtrees", () => {
    const root = read_tree(syntax_2x3p5, names);
    assert.deepEqual(
      root.children.map((child) => [child.index, child.size, child.child_count]),
      [
        [1, 1, 0],
        [2, 1, 0],
        [3, 4, 3],
      ],
    );
    assert.equal(root.children[2].children[2].parent, root.children[2]);
  });
});

describe('collapsed_for', () => {
  // A root with three children, the last of which has two children of its own, the first of
  // which has one: indices 0; 1, 2, 3; 4, 6; 5.
  const numbers = [
    0, 0, 6, 3, 2, 0, 1, 0, 2, 1, 2, 0, 0, 2, 6, 2, 0, 2, 4, 1, 2, 2, 3, 0, 2, 4, 6, 0,
  ];
  const root = read_tree(numbers, names);
  for (const { budget, collapsed } of [
    { budget: 100, collapsed: [] },
    { budget: 6, collapsed: [4] }, // 1 + 3 + 2 shown; node 4's child would be the 7th
    { budget: 5, collapsed: [3] }, // the root's level fits, node 3's two children do not
    { budget: 3, collapsed: [0] }, // not even the root's children
  ]) {
    test(`at most ${budget} nodes shown`, () => {
      assert.deepEqual([...collapsed_for(root, budget)], collapsed);
    });
  }
});

describe('read_forest_tree', () => {
  // Two top-level trees, as an entry rule that builds nothing of its own leaves them: pair [0, 1)
  // with no children, then pair [1, 3) over the leaf b [2, 3) (ids 5 and 6, named below).
  const pair_names = { 5: 'pair', 6: 'b' };
  const two_pairs = [5, 0, 1, 0, 5, 1, 3, 1, 6, 2, 3, 0];

  test('several top-level trees stand under a node of their own, in their order', () => {
    const root = read_forest_tree(two_pairs, pair_names, new Set([5]));
    assert.equal(root.id, forest_id);
    assert.equal(root.name, '(2 top-level nodes)');
    assert.deepEqual([root.begin, root.end, root.size], [0, 3, 4]);
    assert.deepEqual(
      root.children.map((node) => [node.rule, node.begin, node.end, node.size]),
      [
        ['pair', 0, 1, 1],
        ['pair', 1, 3, 2],
      ],
    );
    assert.deepEqual(
      root.children[1].children.map((node) => [node.rule, node.begin, node.end]),
      [['b', 2, 3]],
    );
  });

  test('a single top-level tree is the root itself, and no numbers give no tree', () => {
    assert.deepEqual(
      shape(read_forest_tree(syntax_2x3p5, names)),
      shape(read_tree(syntax_2x3p5, names)),
    );
    assert.equal(read_forest_tree([], names), null);
  });

  test('numbers that end inside a node are refused', () => {
    assert.throws(() => read_forest_tree([5, 0, 1, 0, 5, 1, 3, 2, 6, 2, 3, 0], pair_names));
  });
});

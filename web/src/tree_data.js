// Reading the trees that the module hands over, apart from any drawing.

// The size of every node's subtree (the node itself included), from the numbers of the nodes
// as the binding hands them over, four a node in pre-order: rule id, begin and end offsets,
// number of children. Throws when the numbers are not one tree.
export function subtree_sizes(numbers) {
  const count = numbers.length / 4;
  const sizes = new Int32Array(count);
  const open = []; // the nodes whose children are not all read yet: [index, missing]
  for (let i = 0; i < count; ++i) {
    if (i > 0 && open.length === 0) {
      throw new Error(`read_tree: a node after the root's last child at ${i}`);
    }
    const children = numbers[4 * i + 3];
    if (children > 0) {
      open.push([i, children]);
      continue;
    }
    sizes[i] = 1;
    // A complete node completes its parent when it was the last child, and so on upwards.
    while (open.length > 0) {
      const top = open[open.length - 1];
      if (--top[1] > 0) {
        break;
      }
      sizes[top[0]] = i + 1 - top[0];
      open.pop();
    }
  }
  if (open.length > 0) {
    throw new Error('read_tree: the numbers end inside a node');
  }
  return sizes;
}

// One node of a tree read from the binding's numbers. Its children are made when first asked
// for, so that a tree of a million nodes costs only the nodes that are looked at.
class tree_node {
  constructor(tree, index, parent) {
    const at = 4 * index;
    const id = tree.numbers[at];
    this.id = id;
    this.child_count = tree.numbers[at + 3];
    this.name = this.child_count > 0 || tree.always_inner.has(id) ? tree.names[id] : undefined;
    this.rule = tree.names[id];
    this.begin = tree.numbers[at + 1];
    this.end = tree.numbers[at + 2];
    this.index = index;
    this.size = tree.sizes[index];
    this.parent = parent;
    Object.defineProperty(this, 'tree', { value: tree });
  }

  get children() {
    const children = [];
    for (let i = 0, at = this.index + 1; i < this.child_count; ++i, at += this.tree.sizes[at]) {
      children.push(new tree_node(this.tree, at, this));
    }
    Object.defineProperty(this, 'children', { value: children });
    return children;
  }
}

// The nodes as the binding hands them over (see subtree_sizes) as a tree of {id, name, rule,
// begin, end, children, child_count, index, size, parent}: inner nodes get their rule name from
// `names` (so do nodes of the ids in `always_inner`, such as JSON's empty arrays), every node its
// `rule` name; `index` is the node's place in pre-order, `size` the number of nodes of its
// subtree, `parent` null at the root. `sizes` may come computed (by the worker). Null for no
// nodes.
export function read_tree(numbers, names, always_inner = new Set(), sizes = null) {
  if (numbers.length === 0) {
    return null;
  }
  const tree = { numbers, names, always_inner, sizes: sizes ?? subtree_sizes(numbers) };
  return new tree_node(tree, 0, null);
}

// The id of the node that stands over the top-level nodes of a forest (see read_forest_tree);
// no rule has a negative id but the expression grammar's operator leaf, which is never a root.
export const forest_id = -1;

// The top-level trees that the binding hands over one after another (numbers as subtree_sizes
// reads them, each tree in pre-order) read as one tree: a single top-level node is the tree's
// root; several stand under a node of their own, of id forest_id, named "(N top-level nodes)"
// and spanning from the first one's begin to the last one's end, so that a drawing, which needs
// one root, shows them side by side. Null for no nodes. Throws when the numbers end inside a node.
export function read_forest_tree(given, names, always_inner = new Set()) {
  const numbers = Int32Array.from(given);
  const count = numbers.length / 4;
  const starts = [];
  for (let at = 0; at < count;) {
    starts.push(at);
    let end = at;
    for (let open = 1; open > 0; ++end) {
      if (end >= count) {
        throw new Error('read_forest_tree: the numbers end inside a node');
      }
      open += numbers[4 * end + 3] - 1;
    }
    at = end;
  }
  if (starts.length <= 1) {
    return read_tree(numbers, names, always_inner);
  }
  const last = starts[starts.length - 1];
  const joined = new Int32Array(numbers.length + 4);
  joined.set([forest_id, numbers[1], numbers[4 * last + 2], starts.length]);
  joined.set(numbers, 4);
  const label = `(${starts.length} top-level nodes)`;
  return read_tree(joined, { ...names, [forest_id]: label }, always_inner);
}

// The nodes to show collapsed so that at most `budget` nodes are drawn: the tree is opened level
// by level from the root, and the nodes whose children would go past the budget stay closed.
// Returns their pre-order indices.
export function collapsed_for(root, budget) {
  const collapsed = new Set();
  if (root === null) {
    return collapsed;
  }
  let shown = 1;
  let full = false;
  const queue = [root];
  for (let at = 0; at < queue.length; ++at) {
    const node = queue[at];
    const count = node.child_count ?? node.children.length;
    if (count === 0) {
      continue;
    }
    if (full || shown + count > budget) {
      full = true;
      collapsed.add(node.index);
      continue;
    }
    shown += count;
    for (const child of node.children) {
      queue.push(child);
    }
  }
  return collapsed;
}

// The smallest node whose span covers the text [begin, end); for a caret (begin equal to end) the
// character after it, or before it at the text's end. Null when the root does not cover it.
export function covering_node(root, begin, end = begin) {
  if (root === null) {
    return null;
  }
  let [from, to] = begin === end ? [begin, begin + 1] : [begin, end];
  if (begin === end && to > root.end) {
    [from, to] = [begin - 1, begin];
  }
  const covers = (node) => node.begin <= from && to <= node.end;
  if (!covers(root)) {
    return null;
  }
  let node = root;
  for (let inner = node; inner !== undefined; inner = node.children.find(covers)) {
    node = inner;
  }
  return node;
}

// Reading the trees that the module hands over, apart from any drawing.

// The nodes as the binding hands them over, four numbers each in pre-order (rule id, begin and
// end offsets, number of children), as a tree of {id, name, begin, end, children, index, size,
// parent}: inner nodes get their rule name from `names`, `index` is the node's place in
// pre-order, `size` the number of nodes of its subtree, `parent` null at the root. Null for no
// nodes.
export function read_tree(numbers, names, always_inner = new Set()) {
  const top = { children: [] };
  const all = [];
  const open = [{ node: top, missing: 1 }];
  for (let i = 0; i < numbers.length; i += 4) {
    const count = numbers[i + 3];
    const node = {
      id: numbers[i],
      name: count > 0 || always_inner.has(numbers[i]) ? names[numbers[i]] : undefined,
      rule: names[numbers[i]],
      begin: numbers[i + 1],
      end: numbers[i + 2],
      children: [],
      index: i / 4,
      size: 1,
      parent: null,
    };
    const parent = open[open.length - 1];
    if (parent === undefined) {
      throw new Error(`read_tree: a node after the root's last child at ${i / 4}`);
    }
    parent.node.children.push(node);
    node.parent = parent.node === top ? null : parent.node;
    all.push(node);
    if (--parent.missing === 0) {
      open.pop();
    }
    if (count > 0) {
      open.push({ node, missing: count });
    }
  }
  if (open.length > 0 && numbers.length > 0) {
    throw new Error('read_tree: the numbers end inside a node');
  }
  for (let i = all.length - 1; i > 0; --i) {
    all[i].parent.size += all[i].size;
  }
  return top.children[0] ?? null;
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
    if (node.children.length === 0) {
      continue;
    }
    if (full || shown + node.children.length > budget) {
      full = true;
      collapsed.add(node.index);
      continue;
    }
    shown += node.children.length;
    queue.push(...node.children);
  }
  return collapsed;
}

// The tree as JSON for other tools: per node its rule name (null for a nameless leaf), its byte
// span [begin, end) and, for a leaf, its text as written; inner nodes list their children.
export function tree_json(root, text_of) {
  const convert = (node) =>
    node.children.length === 0
      ? { rule: node.rule ?? null, begin: node.begin, end: node.end, text: text_of(node) }
      : { rule: node.name, begin: node.begin, end: node.end, children: node.children.map(convert) };
  return root === null ? null : convert(root);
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

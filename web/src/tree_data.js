// Reading the trees that the module hands over, apart from any drawing.

// The nodes as the binding hands them over, four numbers each in pre-order (rule id, begin and
// end offsets, number of children), as a tree of {id, name, begin, end, children}; inner nodes
// get their rule name from `names`. Null for no nodes.
export function read_tree(numbers, names) {
  const top = { children: [] };
  const open = [{ node: top, missing: 1 }];
  for (let i = 0; i < numbers.length; i += 4) {
    const count = numbers[i + 3];
    const node = {
      id: numbers[i],
      name: count > 0 ? names[numbers[i]] : undefined,
      begin: numbers[i + 1],
      end: numbers[i + 2],
      children: [],
    };
    const parent = open[open.length - 1];
    if (parent === undefined) {
      throw new Error(`read_tree: a node after the root's last child at ${i / 4}`);
    }
    parent.node.children.push(node);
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
  return top.children[0] ?? null;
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

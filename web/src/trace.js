// The trace of one build, replayed: the events that the runtime recorded (rules entered,
// matched and failed; terminals tested; nodes acquired, linked, kept, folded, spliced into their
// parent's chain, dropped and rolled back) give the tree, the pool's free list in its order and
// its counts after each event. Nodes are named by number, the order in which the pool made them.

import { forest_id } from './tree_data.js';

export const no_node = -1;

// The events from the binding's numbers, each with the nodes its rollback released (from
// `released`, in the order they went onto the free list). `format` is the binding's description
// of its numbers, {fields, steps}: the names of an event's numbers in order, and the names of the
// steps by their numbers. `items` are the spellings of the terminals, which a terminal event's
// `item` indexes (-1: none).
export function read_trace(numbers, released, { fields, steps }, items = []) {
  const events = [];
  for (let i = 0; i < numbers.length; i += fields.length) {
    const event = {};
    fields.forEach((field, k) => {
      event[field] = numbers[i + k];
    });
    event.step = steps[event.step] ?? `step ${event.step}`;
    event.leaf = event.leaf !== 0;
    event.item = event.item >= 0 ? (items[event.item] ?? null) : null;
    event.reused = event.reused !== 0;
    event.released =
      event.step === 'rollback'
        ? Array.from(
            released.slice(event.released_first, event.released_first + event.released_count),
          )
        : [];
    events.push(event);
  }
  return events;
}

// The state after the first `count` events: every node made so far by number ({rule, begin,
// end, parent, first, next, in_use, kept}), the first top-level node, the free list from its
// head, the pool's counts, the rules being tried (innermost last; {rule, leaf, begin}, and for
// a rule without a node plain and its name), the cursor's offset, and
// after a fold the rules of its node and child before it (last_fold: {node, child}).
// An event that contradicts the state (a reused node that is not the free list's head, a link
// to a node not in use) throws: the trace is not of this runtime.
export function replay(events, count = events.length) {
  const state = {
    nodes: [],
    top: no_node,
    free: [],
    allocated_count: 0,
    stack: [],
    cursor: 0,
    last_fold: null,
  };
  return advance(state, events, 0, count);
}

// The state after `from` events (as replay gives it) brought, in place, to the state after
// `count` events (count >= from), and returned: a player that steps forward applies one event,
// not the whole trace again.
export function advance(state, events, from, count) {
  for (let i = from; i < Math.min(count, events.length); ++i) {
    apply(state, events[i], i);
  }
  state.free_count = state.free.length;
  return state;
}

function fault(index, message) {
  return new Error(`trace event ${index}: ${message}`);
}

// The link that holds `number`: its parent's first child, its previous sibling's next, or the
// top; it is given `replacement` (cleared by default).
function unlink(state, number, replacement = no_node) {
  const node = state.nodes[number];
  if (node.parent !== no_node && state.nodes[node.parent].first === number) {
    state.nodes[node.parent].first = replacement;
    return;
  }
  if (node.parent === no_node && state.top === number) {
    state.top = replacement;
    return;
  }
  const siblings = node.parent === no_node ? state.top : state.nodes[node.parent].first;
  for (let at = siblings; at !== no_node; at = state.nodes[at].next) {
    if (state.nodes[at].next === number) {
      state.nodes[at].next = replacement;
      return;
    }
  }
}

function release(state, number, index) {
  const node = state.nodes[number];
  if (!node?.in_use) {
    throw fault(index, `node ${number} released while not in use`);
  }
  Object.assign(node, {
    in_use: false,
    kept: false,
    parent: no_node,
    first: no_node,
    next: no_node,
  });
  state.free.unshift(number);
}

function apply(state, event, index) {
  const { nodes } = state;
  const in_use = (number) => {
    if (!nodes[number]?.in_use) {
      throw fault(index, `node ${number} is not in use`);
    }
    return nodes[number];
  };
  switch (event.step) {
    case 'enter':
      state.stack.push({ rule: event.rule, leaf: event.leaf, begin: event.begin });
      state.cursor = event.begin;
      break;
    case 'match':
    case 'fail': {
      const top = state.stack.pop();
      if (top === undefined || top.rule !== event.rule) {
        throw fault(index, `${event.step} of rule ${event.rule}, which was not entered last`);
      }
      state.cursor = event.step === 'match' ? event.end : event.begin;
      break;
    }
    case 'terminal_match':
      state.cursor = event.end;
      break;
    case 'terminal_fail':
      state.cursor = event.begin;
      break;
    // A rule without a node changes neither the tree nor the pool; it is tried as the others
    // are (named by its `item`), and the cursor follows it.
    case 'rule_enter':
      state.stack.push({
        rule: event.rule,
        leaf: false,
        plain: true,
        name: event.item,
        begin: event.begin,
      });
      state.cursor = event.begin;
      break;
    case 'rule_match':
    case 'rule_fail': {
      const top = state.stack.pop();
      if (top === undefined || !top.plain || top.name !== event.item) {
        throw fault(index, `${event.step} of rule ${event.item}, which was not entered last`);
      }
      state.cursor = event.step === 'rule_match' ? event.end : event.begin;
      break;
    }
    case 'acquire': {
      if (event.reused) {
        if (state.free[0] !== event.node) {
          throw fault(
            index,
            `node ${event.node} reused, but the free list begins with ` +
              `${state.free[0] ?? 'nothing'}`,
          );
        }
        state.free.shift();
      } else {
        if (event.node !== state.allocated_count) {
          throw fault(index, `new node ${event.node}, but ${state.allocated_count} were made`);
        }
        ++state.allocated_count;
      }
      nodes[event.node] = {
        rule: event.rule,
        begin: event.begin,
        end: event.end,
        parent: no_node,
        first: no_node,
        next: no_node,
        in_use: true,
        kept: false,
        // A leaf rule's node is complete once linked; a node rule's when kept.
        leaf: state.stack[state.stack.length - 1]?.leaf ?? false,
      };
      break;
    }
    case 'link': {
      const node = in_use(event.node);
      node.parent = event.parent;
      if (event.previous !== no_node) {
        in_use(event.previous).next = event.node;
      } else if (event.parent !== no_node) {
        in_use(event.parent).first = event.node;
      } else {
        state.top = event.node;
      }
      break;
    }
    case 'keep': {
      const node = in_use(event.node);
      node.end = event.end;
      node.kept = true;
      state.cursor = event.end;
      break;
    }
    case 'fold': {
      const node = in_use(event.node);
      const child = in_use(event.child);
      if (node.first !== event.child || child.next !== no_node) {
        throw fault(index, `node ${event.node} folded, but ${event.child} is not its only child`);
      }
      state.last_fold = { node: node.rule, child: child.rule };
      Object.assign(node, {
        rule: child.rule,
        begin: child.begin,
        end: child.end,
        first: child.first,
        leaf: child.leaf,
      });
      for (let at = child.first; at !== no_node; at = nodes[at].next) {
        nodes[at].parent = event.node;
      }
      child.first = no_node;
      release(state, event.child, index);
      break;
    }
    case 'splice': {
      // The node's children take its place, in their order; it is the last of its chain.
      const node = in_use(event.node);
      if (node.next !== no_node) {
        throw fault(index, `node ${event.node} spliced, but a sibling follows it`);
      }
      unlink(state, event.node, node.first);
      for (let at = node.first; at !== no_node; at = nodes[at].next) {
        nodes[at].parent = node.parent;
      }
      node.first = no_node;
      release(state, event.node, index);
      break;
    }
    case 'drop': {
      const node = in_use(event.node);
      if (node.first !== no_node || node.next !== no_node) {
        throw fault(index, `node ${event.node} dropped, but it has children or a sibling after it`);
      }
      unlink(state, event.node);
      release(state, event.node, index);
      break;
    }
    case 'rollback': {
      in_use(event.node);
      unlink(state, event.node);
      for (const number of event.released) {
        release(state, number, index);
      }
      break;
    }
    default:
      throw fault(index, `unknown step ${event.step}`);
  }
}

// The tree that stands after a replay, as read_tree gives it ({id, name, begin, end, children},
// plus the node's number and whether its rule has matched yet); `names` names inner nodes.
// Null when no node is linked at the top. Several top-level nodes hang under a node of the
// page's own, as read_forest_tree puts them: of id forest_id, named "(N top-level nodes)".
export function tree_of(state, names) {
  const build = (number) => {
    const node = state.nodes[number];
    const children = [];
    for (let at = node.first; at !== no_node; at = state.nodes[at].next) {
      children.push(build(at));
    }
    return {
      id: node.rule,
      // A node rule's node is named from the start, before it has children.
      name: children.length > 0 || !node.leaf ? names[node.rule] : undefined,
      begin: node.begin,
      end: node.end,
      children,
      number,
      kept: node.kept,
      leaf: node.leaf,
    };
  };
  if (state.top === no_node) {
    return null;
  }
  if (state.nodes[state.top].next === no_node) {
    return build(state.top);
  }
  const roots = [];
  for (let at = state.top; at !== no_node; at = state.nodes[at].next) {
    roots.push(build(at));
  }
  return {
    id: forest_id,
    name: `(${roots.length} top-level nodes)`,
    begin: roots[0].begin,
    end: roots[roots.length - 1].end,
    children: roots,
    kept: true,
    leaf: false,
  };
}

// For every node number, the events at which it was acquired and at which it went back to the
// free list by a rollback: [acquired at, rolled back at]. A node whose attempt will fail is one
// acquired before and rolled back after the event shown.
export function rollbacks(events) {
  const spans = [];
  const open = new Map();
  events.forEach((event, index) => {
    if (event.step === 'acquire') {
      open.set(event.node, index);
    } else if (event.step === 'fold') {
      open.delete(event.child);
    } else if (event.step === 'splice' || event.step === 'drop') {
      open.delete(event.node);
    } else if (event.step === 'rollback') {
      for (const number of event.released) {
        spans.push({ node: number, acquired: open.get(number), rolled_back: index });
        open.delete(number);
      }
    }
  });
  return spans;
}

// The node numbers in use after event `index` - 1 that a later rollback will release.
export function doomed_at(spans, count) {
  const doomed = new Set();
  for (const { node, acquired, rolled_back } of spans) {
    if (acquired < count && count <= rolled_back) {
      doomed.add(node);
    }
  }
  return doomed;
}

// What an event did, in plain words; `names` names rules, `text` is the text being read, and
// `fold` the rules of a fold event's two nodes before it ({node, child}, which the event does not
// hold).
export function describe(event, names, text, fold = {}) {
  const rule = (id) => names[id] ?? `rule ${id}`;
  const quoted = (begin, end) => {
    const part = text.slice(begin, end);
    return part.length > 24 ? `"${part.slice(0, 24)}..."` : `"${part}"`;
  };
  const node = (number) => `node #${number}`;
  switch (event.step) {
    case 'enter':
      return event.leaf
        ? `trying leaf \`${rule(event.rule)}\` at offset ${event.begin}: a leaf gets a node ` +
            'only when it matches'
        : `trying \`${rule(event.rule)}\` at offset ${event.begin}: it takes a node first`;
    case 'match':
      return `\`${rule(event.rule)}\` matched ${quoted(event.begin, event.end)}`;
    case 'fail':
      return `\`${rule(event.rule)}\` failed at offset ${event.begin}; the cursor goes back there`;
    case 'terminal_match':
      return (
        `the terminal ${event.item} matched ${quoted(event.begin, event.end)} at offset ` +
        `${event.begin}; a terminal builds no node, and the cursor moves on to ${event.end}`
      );
    case 'terminal_fail':
      return (
        `the terminal ${event.item} is not at offset ${event.begin}` +
        (event.end > event.begin ? ` (read up to offset ${event.end})` : '') +
        '; it builds no node, and the cursor stays there'
      );
    case 'acquire':
      return (
        `${node(event.node)} for \`${rule(event.rule)}\`: ` +
        (event.reused
          ? 'acquired from the free list (the node given back last is used again)'
          : 'acquired new from the heap (the free list is empty)')
      );
    case 'link':
      return event.parent === no_node
        ? `${node(event.node)} linked as the tree's root`
        : event.previous === no_node
          ? `${node(event.node)} linked as the first child of ${node(event.parent)}`
          : `${node(event.node)} linked after its sibling ${node(event.previous)}`;
    case 'keep':
      return `${node(event.node)} kept: its rule matched up to offset ${event.end}, so the node stays`;
    case 'fold': {
      const named = (number, id) =>
        id === undefined ? node(number) : `${node(number)} \`${rule(id)}\``;
      return (
        `folded ${named(event.node, fold.node)} into its only child ${named(event.child, fold.child)}: ` +
        `${node(event.node)} keeps its number and place and takes the child's rule, span and ` +
        `children; the child's ${node(event.child)} is freed onto the free list`
      );
    }
    case 'splice':
      return (
        `${node(event.node)} spliced: its children take its place in its parent's chain, and ` +
        'the node goes onto the free list'
      );
    case 'drop':
      return `${node(event.node)} dropped: it has no children, so it goes onto the free list`;
    case 'rule_enter':
      return `trying \`${event.item}\` at offset ${event.begin}, a rule that builds no node`;
    case 'rule_match':
      return `\`${event.item}\` matched ${quoted(event.begin, event.end)}`;
    case 'rule_fail':
      return `\`${event.item}\` failed at offset ${event.begin}; the cursor goes back there`;
    case 'rollback': {
      const count = event.released.length;
      return `rolled back ${count} node${count === 1 ? '' : 's'} (${event.released
        .map((number) => `#${number}`)
        .join(', ')}): the attempt failed, and its nodes go onto the free list`;
    }
    default:
      return event.step;
  }
}

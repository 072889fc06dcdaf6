// The page's worker, running the same module: whatever may take longer than a frame happens here,
// so that the page's thread stays free for the next keystroke. It prints the console's texts of
// -t and -a (megabytes for a deep tree), reads JSON texts and builds their trees, and times the
// builders. Only the newest request of each kind is answered: one that a newer one overtook
// while it waited is dropped.
import { instantiate } from './module_loader.js';
import { to_text } from './bytes.js';
import { time_builders, timer_resolution } from './timing.js';
import { subtree_sizes } from './tree_data.js';

// The first message brings the page's compiled module.
let core = null;
const waiting = new Map(); // kind -> the newest request of that kind not yet answered

function count_lines(text) {
  let lines = 0;
  for (let at = text.indexOf('\n'); at >= 0; at = text.indexOf('\n', at + 1)) {
    ++lines;
  }
  return lines;
}

const handlers = {
  // {text} -> {accepted, and by the name of each kind of tree the module lists with a console
  // command: {text, lines}}: the console's text of the command that prints it (-t, -a).
  texts(module, { text }) {
    const result = { accepted: module.accepts(text) };
    for (const { kind } of module.tree_kinds().filter(({ command }) => command)) {
      const output = to_text(module.tree_text(kind, text));
      result[kind] = { text: output, lines: count_lines(output) };
    }
    return result;
  },
  // {text} -> {check: {accepted, report}, and by the name of each kind of tree the module lists
  // for JSON: the tree with its pool figures (nodes as Int32Arrays, handed over, not copied)}.
  json(module, { text }) {
    const check = module.json_check(text);
    const trees = {};
    const transfer = [];
    for (const { kind } of module.json_tree_kinds()) {
      trees[kind] = check.accepted ? module.json_tree_nodes(kind, text) : null;
      if (trees[kind]) {
        // The sizes of the subtrees, which the page needs to find a node's children.
        trees[kind].sizes = subtree_sizes(trees[kind].nodes);
        transfer.push(trees[kind].nodes.buffer, trees[kind].sizes.buffer);
      }
    }
    return [{ check, ...trees }, transfer];
  },
  // {grammar, tree (the name of its kind), text} -> {bytes}: the tree as JSON, by the runtime's
  // writer.
  tree_json(module, { grammar, tree, text }) {
    const bytes = module.tree_as_json(grammar === 'json', tree, text);
    return [{ bytes }, [bytes.buffer]];
  },
  // {grammar (a grammar's text), text} -> {load (what loading gave: diagnostics, names, inner,
  // entry), trees (by the name of each kind of tree the engine lists: the tree with its pool
  // figures, and the report of a rejected text)}, from the engine; a grammar that does not load
  // gives no trees.
  grammar(module, { grammar, text }) {
    const load = module.grammar_load(grammar);
    if (!load.loaded) {
      return { load };
    }
    const trees = {};
    for (const { kind } of module.grammar_tree_kinds()) {
      trees[kind] = module.grammar_tree(grammar, kind, text);
    }
    return [{ load, trees }, Object.values(trees).map((tree) => tree.nodes.buffer)];
  },
  // {grammar} -> {bytes}: the grammar as a header of compile-time C++.
  grammar_cpp(module, { grammar }) {
    const bytes = module.grammar_cpp(grammar, 'peg_grammar');
    return [{ bytes }, [bytes.buffer]];
  },
  // {grammar, text} -> the engine's build of each kind of tree it lists, by the kind's name,
  // recorded for the player (trace_build's shape, and `loaded`).
  grammar_traces(module, { grammar, text }) {
    const result = {};
    const transfer = [];
    for (const { kind: tree } of module.grammar_tree_kinds()) {
      result[tree] = module.grammar_trace(grammar, tree, text);
      if (result[tree].loaded) {
        transfer.push(result[tree].events.buffer, result[tree].released.buffer);
      }
    }
    return [result, transfer];
  },
  // {grammar, text} -> {rows, resolution}: the builders timed on the text, and the resolution of
  // the worker's timer in milliseconds.
  async timing(module, { grammar, text }) {
    const resolution = timer_resolution();
    return {
      rows: await time_builders(module, grammar, text, () => performance.now(), resolution),
      resolution,
    };
  },
};

function answer() {
  for (const [kind, request] of waiting) {
    waiting.delete(kind);
    core.then(async (module) => {
      let result;
      let transfer = [];
      try {
        result = await handlers[kind](module, request);
        if (Array.isArray(result)) {
          [result, transfer] = result;
        }
      } catch (error) {
        result = { error: String(error) };
      }
      self.postMessage({ kind, id: request.id, ...result }, transfer);
    });
    return;
  }
}

self.addEventListener('message', ({ data }) => {
  if (data.module) {
    core = instantiate(data.module);
    return;
  }
  waiting.set(data.kind, data);
  setTimeout(answer, 0);
});

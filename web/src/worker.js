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
  // {text} -> {accepted, parse, syntax}, each {text, lines}: the console's -t and -a.
  texts(module, { text }) {
    const printed = (parse_tree) => {
      const output = to_text(module.tree_text(parse_tree, text));
      return { text: output, lines: count_lines(output) };
    };
    return { accepted: module.accepts(text), parse: printed(true), syntax: printed(false) };
  },
  // {bytes} -> {check: {accepted, offset, too_deep}, parse, syntax}: a JSON text, its verdict
  // and both trees with their pool figures (nodes as Int32Arrays, handed over, not copied).
  json(module, { text }) {
    const check = module.json_check(text);
    const trees = {};
    const transfer = [];
    for (const kind of ['parse', 'syntax']) {
      trees[kind] = check.accepted ? module.json_tree_nodes(kind === 'parse', text) : null;
      if (trees[kind]) {
        // The sizes of the subtrees, which the page needs to find a node's children.
        trees[kind].sizes = subtree_sizes(trees[kind].nodes);
        transfer.push(trees[kind].nodes.buffer, trees[kind].sizes.buffer);
      }
    }
    return [{ check, ...trees }, transfer];
  },
  // {grammar, tree ('parse' or 'syntax'), text} -> {bytes}: the tree as JSON, by the runtime's
  // writer.
  tree_json(module, { grammar, tree, text }) {
    const bytes = module.tree_as_json(grammar === 'json', tree === 'parse', text);
    return [{ bytes }, [bytes.buffer]];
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

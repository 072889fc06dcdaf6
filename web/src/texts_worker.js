// The console's text for -t and -a, printed by the console's own code in a worker of its own: the
// text of a deep tree runs to megabytes, and printing it on the page's thread would hold up the
// next keystroke's redraw.
import load_peg_trees from 'peg-trees-wasm';
import { to_text } from './bytes.js';

const core = load_peg_trees();

// A request {id, text} is answered with {id, parse, syntax}, each {text, lines}.
self.addEventListener('message', async ({ data: { id, text } }) => {
  const module = await core;
  const printed = (parse_tree) => {
    const output = to_text(module.tree_text(parse_tree, text));
    let lines = 0;
    for (let at = output.indexOf('\n'); at >= 0; at = output.indexOf('\n', at + 1)) {
      ++lines;
    }
    return { text: output, lines };
  };
  self.postMessage({ id, parse: printed(true), syntax: printed(false) });
});

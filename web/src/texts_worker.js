// The console's text for -t and -a, printed by the console's own code in a worker of its own: the
// text of a deep tree runs to megabytes, and printing it on the page's thread would hold up the
// next keystroke's redraw.
import { instantiate } from './module_loader.js';
import { to_text } from './bytes.js';

// The first message brings the page's compiled module.
let core = null;

// A request {id, text} is answered with {id, accepted, parse, syntax}, each {text, lines}.
self.addEventListener('message', async ({ data }) => {
  if (data.module) {
    core = instantiate(data.module);
    return;
  }
  const { id, text } = data;
  const module = await core;
  const printed = (parse_tree) => {
    const output = to_text(module.tree_text(parse_tree, text));
    let lines = 0;
    for (let at = output.indexOf('\n'); at >= 0; at = output.indexOf('\n', at + 1)) {
      ++lines;
    }
    return { text: output, lines };
  };
  self.postMessage({
    id,
    accepted: module.accepts(text),
    parse: printed(true),
    syntax: printed(false),
  });
});

// The playground page: one WebAssembly module holding the console's own code, a command line
// that runs it, and an expression box whose trees are drawn as you type.
import load_peg_trees from 'peg-trees-wasm';
import { benchmark_view } from './benchmark_view.js';
import { console_view } from './console_view.js';
import { to_text } from './bytes.js';
import { tree_view } from './tree_view.js';

const element = (id) => document.getElementById(id);

const core = await load_peg_trees();

const expression_box = element('expression');
const expression_view = element('expression-view');
const selection_status = element('selection-status');

// The stretch of text a node covers, marked in the expression; the rest of the text that the
// tree leaves unread is shown apart.
let read_up_to = 0;
function show_text(selection) {
  const text = expression_box.value;
  const parts = [];
  const add = (className, from, to) => {
    if (to > from) {
      const span = document.createElement(className === 'mark' ? 'mark' : 'span');
      span.className = className;
      span.textContent = text.slice(from, to);
      parts.push(span);
    }
  };
  if (selection) {
    add('read', 0, selection.begin);
    add('mark', selection.begin, selection.end);
    add('read', selection.end, read_up_to);
  } else {
    add('read', 0, read_up_to);
  }
  add('unread', read_up_to, text.length);
  expression_view.replaceChildren(...parts);
  if (selection) {
    const what = selection.name ?? `leaf '${selection.label}'`;
    const fold = selection.folded ? '; the syntax tree folds it into its only child' : '';
    selection_status.textContent =
        `${what} covers [${selection.begin}, ${selection.end}) ` +
        `"${text.slice(selection.begin, selection.end)}"${fold}.`;
  } else {
    selection_status.textContent = '';
  }
}

const views = {
  parse: new tree_view(element('parse-tree'), { kind: 'parse', on_select: show_text }),
  syntax: new tree_view(element('syntax-tree'), { kind: 'syntax', on_select: show_text }),
};

function show_pool(target, pool) {
  target.textContent = `nodes in use ${pool.in_use} · allocated_count ${pool.allocated_count}` +
      ` · free_count ${pool.free_count}`;
}

// Draws both trees of the box's text, with the console's text for -n, -t and -a beside them.
function redraw() {
  const text = expression_box.value;
  const validation = core.validate(text);
  element('expression-status').textContent = validation.accepted ?
      'The console accepts this expression (-n).' :
      'The console rejects this text (-n); the trees show its longest leading expression.';
  element('expression-status').classList.toggle('rejected', !validation.accepted);
  // What -n prints: the two error lines when it rejects the text (its syntax tree otherwise,
  // which is the -a text shown under the syntax tree).
  element('validate-text').textContent = validation.accepted ? '' : to_text(validation.output);
  element('validate-text').hidden = validation.accepted;
  for (const kind of ['parse', 'syntax']) {
    const result = JSON.parse(core.tree_json(kind === 'parse', text));
    views[kind].draw(result.root, text);
    show_pool(element(`${kind}-pool`), result.pool);
    element(`${kind}-text`).textContent = to_text(core.tree_text(kind === 'parse', text));
    read_up_to = result.matched ? result.end : 0;
  }
  show_text(null);
}

let redraw_pending = false;
expression_box.addEventListener('input', () => {
  if (!redraw_pending) {
    redraw_pending = true;
    requestAnimationFrame(() => {
      redraw_pending = false;
      redraw();
    });
  }
});

const session = new console_view(core, {
  output: element('console-output'),
  input: element('console-input'),
  form: element('console-form'),
  notice: element('console-notice'),
});

new benchmark_view(core, {
  button: element('benchmark-run'),
  output: element('benchmark-output'),
  chart: element('benchmark-chart'),
  status: element('benchmark-status'),
}, () => expression_box.value);

redraw();

// For the browser tests: lines that no text box can hold (carriage returns, NUL bytes, bytes
// that are not UTF-8) go in through the same path as a typed line.
window.playground = {
  submit_line: (bytes) => session.submit(Uint8Array.from(bytes)),
  printed_bytes: () => Array.from(session.printed_bytes()),
};
document.body.dataset.ready = 'true';
performance.mark('playground-ready');

// The playground page: one WebAssembly module holding the console's own code, a command line
// that runs it, and an expression box whose trees are drawn as you type.
import { benchmark_view } from './benchmark_view.js';
import { console_view } from './console_view.js';
import { to_text } from './bytes.js';
import { compile_module, instantiate } from './module_loader.js';
import { read_tree } from './tree_data.js';
import { tree_style, tree_view } from './tree_view.js';

const element = (id) => document.getElementById(id);

const wasm_module = await compile_module();
const core = await instantiate(wasm_module);
const rule_names = core.rule_names();

const drawing_style = document.createElement('style');
drawing_style.textContent = tree_style;
document.head.append(drawing_style);

const expression_box = element('expression');
const expression_view = element('expression-view');
const selection_status = element('selection-status');

// Writes a text only when it changed: a new text node means new layout.
function set_text(target, text) {
  if (target.textContent !== text) {
    target.textContent = text;
  }
}

// The stretch of text a node covers, marked in the expression; the rest of the text that the
// tree leaves unread is shown apart. The same four elements serve every redraw.
let read_up_to = 0;
const stretch = (tag, className) => Object.assign(document.createElement(tag), { className });
const stretches = {
  before: stretch('span', 'read'),
  mark: stretch('mark', 'mark'),
  after: stretch('span', 'read'),
  unread: stretch('span', 'unread'),
};
function show_text(selection) {
  const text = expression_box.value;
  const { before, mark, after, unread } = stretches;
  const parts = selection
    ? [
        [before, 0, selection.begin],
        [mark, selection.begin, selection.end],
        [after, selection.end, read_up_to],
      ]
    : [[before, 0, read_up_to]];
  parts.push([unread, read_up_to, text.length]);
  const shown = [];
  for (const [target, from, to] of parts) {
    if (to > from) {
      set_text(target, text.slice(from, to));
      shown.push(target);
    }
  }
  const children = expression_view.children;
  if (shown.length !== children.length || shown.some((target, i) => children[i] !== target)) {
    expression_view.replaceChildren(...shown);
  }
  if (selection) {
    const what = selection.name ?? `leaf '${selection.label}'`;
    const fold = selection.folded ? '; the syntax tree folds it into its only child' : '';
    set_text(
      selection_status,
      `${what} covers [${selection.begin}, ${selection.end}) ` +
        `"${text.slice(selection.begin, selection.end)}"${fold}.`,
    );
  } else {
    set_text(selection_status, '');
  }
}

const views = {
  parse: new tree_view(element('parse-tree'), {
    kind: 'parse',
    on_select: show_text,
    operator_id: core.operator_id,
  }),
  syntax: new tree_view(element('syntax-tree'), {
    kind: 'syntax',
    on_select: show_text,
    operator_id: core.operator_id,
  }),
};

function show_pool(target, pool) {
  set_text(
    target,
    `nodes in use ${pool.in_use} · allocated_count ${pool.allocated_count}` +
      ` · free_count ${pool.free_count}`,
  );
}

// The console's text for -t and -a of the box's text. It follows the drawing once typing
// pauses; a text too long to lay out at once (the deepest nesting prints megabytes of
// indentation) stays folded until its panel is opened.
const large_text = 200000;
let texts_timer = 0;
const text_panels = Object.fromEntries(
  ['parse', 'syntax'].map((kind) => {
    const panel = {
      details: element(`${kind}-details`),
      summary: element(`${kind}-summary`),
      pre: element(`${kind}-text`),
      title: kind === 'parse' ? 'Console text of -t' : 'Console text of -a',
      pending: null,
    };
    panel.details.addEventListener('toggle', () => {
      if (panel.details.open && panel.pending !== null) {
        panel.pre.textContent = panel.pending;
        panel.pending = null;
      }
    });
    return [kind, panel];
  }),
);

// The texts are printed by a worker; only the answer to the latest request is shown.
const texts_worker = new Worker('texts_worker.js', { type: 'module' });
texts_worker.postMessage({ module: wasm_module });
let texts_wanted = 0;
texts_worker.addEventListener('message', ({ data }) => {
  if (data.id !== texts_wanted) {
    return;
  }
  const start = performance.now();
  for (const [kind, panel] of Object.entries(text_panels)) {
    const { text: printed, lines } = data[kind];
    // After a rejected -n the console keeps its previous expression: its -t and -a would not
    // print these texts, so they are not shown as its own.
    panel.details.hidden = !data.accepted;
    element(`${kind}-untold`).hidden = data.accepted;
    if (printed.length > large_text) {
      panel.summary.textContent =
        `${panel.title}: ${lines} lines, ` +
        `${(printed.length / 1e6).toFixed(1)} MB (open to show)`;
      panel.details.open = false;
      panel.pre.textContent = '';
      panel.pending = printed;
    } else {
      panel.summary.textContent = panel.title;
      panel.details.open = true;
      panel.pre.textContent = printed;
      panel.pending = null;
    }
  }
  document.body.dataset.texts = 'shown';
  performance.measure('console texts', { start });
});

function show_texts() {
  clearTimeout(texts_timer);
  texts_worker.postMessage({ id: texts_wanted, text: expression_box.value });
}

function schedule_texts() {
  document.body.dataset.texts = 'pending';
  ++texts_wanted;
  clearTimeout(texts_timer);
  texts_timer = setTimeout(show_texts, 80);
}

const drawn = { parse: null, syntax: null };
function same_numbers(a, b) {
  return a.length === b.length && a.every((value, i) => value === b[i]);
}

// Draws both trees of the box's text with their pool figures, and what -n says of the text.
function redraw() {
  // The timings of the last redraw only, for the measurement: entries pile up otherwise.
  performance.clearMarks('redraw-start');
  performance.clearMeasures();
  performance.mark('redraw-start');
  const text = expression_box.value;
  const accepted = core.accepts(text);
  set_text(
    element('expression-status'),
    accepted
      ? 'The console accepts this expression (-n).'
      : 'The console rejects this text (-n); the trees show its longest leading expression.',
  );
  element('expression-status').classList.toggle('rejected', !accepted);
  // What -n prints: the two error lines when it rejects the text (its syntax tree otherwise,
  // which is the -a text shown under the syntax tree).
  set_text(element('validate-text'), accepted ? '' : to_text(core.validate(text).output));
  element('validate-text').hidden = accepted;
  for (const kind of ['parse', 'syntax']) {
    const start = performance.now();
    const result = core.tree_nodes(kind === 'parse', text);
    performance.measure('tree nodes', { start });
    // Typing behind the expression (an operator still without its operand) leaves the tree as it
    // was: the drawing stays.
    const read = text.slice(0, result.end);
    const last = drawn[kind];
    if (last === null || last.read !== read || !same_numbers(last.nodes, result.nodes)) {
      views[kind].draw(read_tree(result.nodes, rule_names), text);
      drawn[kind] = { read, nodes: result.nodes };
    } else {
      views[kind].select(-1);
    }
    show_pool(element(`${kind}-pool`), result);
    read_up_to = result.matched ? result.end : 0;
  }
  show_text(null);
  performance.measure('redraw', 'redraw-start');
  schedule_texts();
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

new benchmark_view(
  core,
  {
    button: element('benchmark-run'),
    output: element('benchmark-output'),
    chart: element('benchmark-chart'),
    status: element('benchmark-status'),
  },
  () => expression_box.value,
);

redraw();
clearTimeout(texts_timer);
show_texts();

// For the browser tests and the pictures of the documentation: lines that no text box can hold (carriage returns, NUL bytes, bytes
// that are not UTF-8) go in through the same path as a typed line.
window.playground = {
  submit_line: (bytes) => session.submit(Uint8Array.from(bytes)),
  printed_bytes: () => Array.from(session.printed_bytes()),
  whole_svg: (kind) => views[kind].whole_svg(),
};
document.body.dataset.ready = 'true';
performance.mark('playground-ready');

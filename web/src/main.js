// The playground page: one WebAssembly module holding the project's own code, two grammars (the
// console's expressions and JSON), the trees of the current text in every kind the module lists
// for the grammar (a panel each, made from the module's table by tree_panels.js),
// the player of its build, the benchmarks and a console session. `state` holds what the user
// chose and what was read of it; the views, the timers and the trees drawn last keep their own
// state beside it. `render()` shows it.
import { console_benchmark, timing_view } from './benchmark_view.js';
import { console_view } from './console_view.js';
import { analyse_expression, analyse_json, grammars_of, place_of, source_of } from './analysis.js';
import { to_bytes } from './bytes.js';
import { examples } from './examples.js';
import { grammar_page, is_grammar_link } from './grammar_page.js';
import { shipped_notation } from './shipped_grammars.js';
import { large_text_view } from './large_text_view.js';
import { compile_module, instantiate } from './module_loader.js';
import { notation_view } from './notation_view.js';
import { player_view } from './player_view.js';
import { show_pool } from './pool_view.js';
import { collapsed_for, covering_node } from './tree_data.js';
import {
  all_kinds,
  folded_key_text,
  folding_trees,
  main_kind,
  player_options,
  tree_panel,
} from './tree_panels.js';
import { tree_style, tree_view } from './tree_view.js';
import { link_of, longest_link, read_fragment, size_text } from './url_state.js';
import { replay, tree_of as replayed_tree } from './trace.js';
import { worker_client } from './worker_client.js';

const element = (id) => document.getElementById(id);

const wasm_module = await compile_module();
const core = await instantiate(wasm_module);
const grammar_info = grammars_of(core);
const client = new worker_client(wasm_module);
const ask = (kind, fields) => client.ask(kind, fields);
const notation = new notation_view(element('notation-text'), element('notation-status'));
// The kinds of tree of each grammar, from the module's tables, in the order the page shows them:
// [{kind, title, keeps_every_node, folds_every_node, command}]. A panel stands for each kind of
// either built-in grammar, shown while the grammar has that kind.
const kinds_of = {
  expr: core.tree_kinds(),
  json: core.json_tree_kinds(),
  custom: core.grammar_tree_kinds(),
};
const tree_kinds = all_kinds(kinds_of.expr, kinds_of.json);
element('tree-panels').replaceChildren(...tree_kinds.map(tree_panel));
// The player plays the build of a tree that keeps every node first.
const first_tree = (kinds) => (kinds.find((row) => row.keeps_every_node) ?? kinds[0]).kind;
const default_tree = first_tree(kinds_of.expr);
const has_kind = (grammar, kind) => kinds_of[grammar].some((row) => row.kind === kind);
// The third choice, a grammar of the user's, has its own panel and links.
const custom = grammar_page(ask, element, {
  kinds: kinds_of.custom,
  default_tree: first_tree(kinds_of.custom),
});

// A tree with more nodes than this opens with its deeper levels collapsed.
const shown_nodes = 4000;
// A JSON text longer than this (in characters) is shown read-only outside the text box, unless
// the user asks to edit it there.
const large_json_text = 100000;
const large_view = new large_text_view(element('json-large-view'));

const drawing_style = document.createElement('style');
drawing_style.textContent = tree_style;
document.head.append(drawing_style);

const state = {
  grammar: 'expr',
  texts: { expr: element('expression').value, json: examples.json[0].text },
  // The example picked for each grammar's text, by its index, until the text is edited.
  picked: { expr: null, json: null },
  // The analysis of the current text: {grammar, text, bytes, refused, accepted, report, validate,
  // trees (by kind)}, each tree {root, matched, end, pool}; null while a JSON text is read.
  analysis: null,
  selection: null, // the selected node {kind, begin, end, ...} or null
  edit_large: false, // a large JSON text goes into the text box all the same
  trace: null, // the player's event, or null before it is used
  tree: default_tree, // the tree whose build the player plays
  // What the page's own machinery keeps between events: the newest analysis asked for, whether
  // an input waits for its frame, the timer of the console texts, the grammar whose examples the
  // menu lists, and the trees drawn last.
  pending: { analysis: 0, input: false, texts_timer: 0 },
  examples_shown: null,
  drawn: Object.fromEntries(tree_kinds.map(({ kind }) => [kind, null])),
};

// Applies a link's fragment, all of it or, when any of it was not understood, none of it: the
// notice says what was not understood. Returns whether it was applied.
function apply_fragment(hash) {
  const asked = read_fragment(hash, {
    expr: kinds_of.expr.map(({ kind }) => kind),
    json: kinds_of.json.map(({ kind }) => kind),
  });
  const notice = element('link-notice');
  if (asked.problems.length > 0) {
    notice.textContent =
      `This link was not opened: ${asked.problems.join('; ')}. ` +
      'The page shows what it showed before.';
    notice.hidden = false;
    return false;
  }
  if (asked.omitted !== null) {
    notice.textContent =
      `This link was made from a text too long for a link (${size_text(asked.omitted)} ` +
      `encoded; a link holds at most ${size_text(longest_link)}), so it holds no text: the ` +
      'page shows its own text of that grammar.';
    notice.hidden = false;
  } else {
    notice.hidden = true;
    notice.textContent = '';
  }
  if (asked.grammar === null) {
    return true;
  }
  state.grammar = asked.grammar;
  if (asked.text !== null) {
    state.texts[state.grammar] = asked.text;
    state.picked[state.grammar] = null;
    state.edit_large = false;
  }
  state.tree = asked.tree ?? first_tree(kinds_of[state.grammar]);
  state.trace = asked.omitted !== null ? null : asked.trace;
  return true;
}
if (is_grammar_link(location.hash)) {
  custom.open(location.hash);
} else {
  apply_fragment(location.hash);
}

// Writes a text only when it changed: a new text node means new layout.
function set_text(target, text) {
  if (target.textContent !== text) {
    target.textContent = text;
  }
}

async function analyse() {
  const ticket = ++state.pending.analysis;
  const text = state.texts[state.grammar];
  // The timings of the last redraw only, for measure_page: entries pile up otherwise.
  performance.clearMarks('redraw-start');
  performance.clearMeasures();
  performance.mark('redraw-start');
  if (state.grammar === 'expr') {
    state.analysis = analyse_expression(core, grammar_info, text);
  } else {
    state.analysis = null;
    render();
    const analysis = await analyse_json(core, grammar_info, ask, text);
    if (ticket !== state.pending.analysis) {
      return;
    }
    state.analysis = analysis;
  }
  state.selection = null;
  render();
  performance.measure('redraw', 'redraw-start');
}

// --- the views ----------------------------------------------------------------------------------

const views = {};
for (const { kind, keeps_every_node } of tree_kinds) {
  views[kind] = new tree_view(element(`${kind}-tree`), {
    kind,
    marks_folds: keeps_every_node,
    classify: (data) => grammar_info[state.grammar].classify(data),
    on_select: (node) => {
      state.selection = node ? { kind, ...node } : null;
      // A node pointed at in one tree is the only one marked.
      for (const [other, view] of Object.entries(views)) {
        if (other !== kind && node) {
          view.select(-1, { report: false });
        }
      }
      show_selection();
    },
    overview: element(`${kind}-overview`),
    budget: shown_nodes,
  });
}

// The expression with the stretch the selected node covers marked, and the tail that the tree
// leaves unread apart. The same four elements serve every redraw.
const stretch = (tag, className) => Object.assign(document.createElement(tag), { className });
const stretches = {
  before: stretch('span', 'read'),
  mark: stretch('mark', 'mark'),
  after: stretch('span', 'read'),
  unread: stretch('span', 'unread'),
};
function show_selection() {
  const analysis = state.analysis;
  const view = element('expression-view');
  const selection = state.selection;
  if (analysis === null || analysis.grammar !== 'expr' || analysis.refused) {
    view.hidden = true;
  } else {
    view.hidden = false;
    const text = analysis.text;
    const main = analysis.trees[main_kind(kinds_of.expr)];
    const read_up_to = main.matched ? main.end : 0;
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
    const children = view.children;
    if (shown.length !== children.length || shown.some((target, i) => children[i] !== target)) {
      view.replaceChildren(...shown);
    }
  }
  if (selection && analysis) {
    const what = selection.name ?? `leaf '${selection.label}'`;
    const fold = selection.folded
      ? `; ${folding_trees(kinds_of[analysis.grammar])} folds it into its only child`
      : '';
    const covered = source_of(analysis.bytes).slice(selection.begin, selection.end);
    const shown = covered.length > 60 ? `${covered.slice(0, 60)}…` : covered;
    // A selection in the text marks a node in each tree; the status names both.
    const others = Object.entries(selection.others ?? {}).map(([kind, node]) =>
      node
        ? `; in the ${kind} tree, ${node.name ?? `leaf '${source_of(analysis.bytes).slice(node.begin, node.end)}'`} covers [${node.begin}, ${node.end})`
        : `; no node of the ${kind} tree covers it`,
    );
    const in_tree = others.length > 0 ? ` in the ${selection.kind} tree` : '';
    set_text(
      element('selection-status'),
      `${what} covers [${selection.begin}, ${selection.end}) "${shown}"${in_tree}${fold}${others.join('')}.`,
    );
  } else {
    set_text(element('selection-status'), '');
  }
}

// The console's text for -t and -a of the expression, printed by the worker once typing pauses;
// a text too long to lay out at once stays folded until its panel is opened.
const large_text = 200000;
const text_panels = Object.fromEntries(
  kinds_of.expr
    .filter(({ command }) => command)
    .map(({ kind, command }) => {
      const panel = {
        details: element(`${kind}-details`),
        summary: element(`${kind}-summary`),
        pre: element(`${kind}-text`),
        title: `Console text of ${command}`,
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
function show_texts(analysis) {
  // After a rejected -n the console keeps its previous expression: its -t and -a would not print
  // these texts, so they are not shown as its own.
  const told = analysis.grammar === 'expr' && !analysis.refused && analysis.accepted;
  for (const { kind } of tree_kinds) {
    const untold = analysis.grammar === 'expr' && !analysis.refused && !told;
    element(`${kind}-untold`).hidden = !untold;
    if (untold) {
      set_text(
        element(`${kind}-untold-drawing`),
        analysis.trees[kind]?.matched
          ? "The drawing is the tree of the text's longest leading expression."
          : 'No expression begins the text, so nothing is drawn.',
      );
    }
  }
  for (const panel of Object.values(text_panels)) {
    panel.details.hidden = !told;
    if (!told) {
      panel.pre.textContent = '';
      panel.pending = null;
    }
  }
  clearTimeout(state.pending.texts_timer);
  if (analysis.grammar !== 'expr' || analysis.refused || !analysis.accepted) {
    document.body.dataset.texts = 'shown';
    return;
  }
  document.body.dataset.texts = 'pending';
  const text = analysis.text;
  state.pending.texts_timer = setTimeout(async () => {
    const data = await ask('texts', { text });
    if (state.analysis !== analysis) {
      return;
    }
    const start = performance.now();
    for (const [kind, panel] of Object.entries(text_panels)) {
      // Should the module fail on the text, the panel says so rather than keep an older text.
      const { text: printed, lines } = data[kind] ?? {
        text: `The console's text could not be printed: ${data.error}.\n`,
        lines: 1,
      };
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
  }, 80);
}

// A text whose trees did not change keeps its drawing (state.drawn: the trees drawn last).
function same_numbers(a, b) {
  if (a.length !== b.length) {
    return false;
  }
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) {
      return false;
    }
  }
  return true;
}

function draw_trees(analysis) {
  for (const { kind } of tree_kinds) {
    const pool = element(`${kind}-pool`);
    // A kind that the grammar does not build has its panel hidden.
    const built = has_kind(state.grammar, kind);
    element(`${kind}-tree`).closest('section').hidden = !built;
    if (!built || analysis === null || analysis.refused || analysis.trees === null) {
      const no_tree =
        analysis === null
          ? 'Reading the text ...'
          : analysis.refused
            ? 'No tree: the text is refused (see above).'
            : 'No tree: the text is not JSON (see above).';
      views[kind].draw(null, '', { no_tree });
      state.drawn[kind] = null;
      set_text(pool, '');
      continue;
    }
    const tree = analysis.trees[kind];
    const source = analysis.grammar === 'expr' ? analysis.text : source_of(analysis.bytes);
    const last = state.drawn[kind];
    const read = analysis.text.slice(0, tree.end);
    if (
      last === null ||
      last.grammar !== analysis.grammar ||
      last.read !== read ||
      !same_numbers(last.numbers, tree.numbers)
    ) {
      views[kind].draw(tree.root, source, {
        collapsed: collapsed_for(tree.root, shown_nodes),
        no_tree: 'No tree: the text does not begin with an expression.',
      });
      state.drawn[kind] = { grammar: analysis.grammar, read, numbers: tree.numbers };
    } else {
      views[kind].data = tree.root;
      views[kind].text = source;
      views[kind].select(-1);
    }
    show_pool(pool, tree.pool);
  }
}

// Where a rejected text went wrong, as a person counts: line, column in characters, and the
// byte of the text (from 0), as the runtime's report counts.
function where(analysis) {
  const { line, column } = place_of(analysis.bytes, analysis.report.offset);
  return `line ${line}, column ${column} (byte ${analysis.report.offset} of the text)`;
}

function show_status(analysis) {
  const status = element('expression-status');
  const report = element('error-report');
  const validate = element('validate-text');
  let message;
  let rejected = true;
  report.hidden = true;
  validate.hidden = true;
  element('error-go').hidden = true;
  if (analysis === null) {
    message = 'Reading the JSON text in the worker ...';
    rejected = false;
  } else if (analysis.refused) {
    message = analysis.refused;
  } else if (analysis.grammar === 'expr') {
    rejected = !analysis.accepted;
    if (analysis.accepted) {
      message = 'The console accepts this expression (-n).';
    } else {
      const { matched, end } = analysis.trees[main_kind(kinds_of.expr)];
      const read = matched ? source_of(analysis.bytes).slice(0, end) : '';
      message =
        `The console rejects this text (-n): ${where(analysis)}: ${analysis.report.message}. ` +
        (matched
          ? `The trees show its longest leading expression, \`${read.length > 40 ? `${read.slice(0, 40)}…` : read}\`.`
          : 'No expression begins the text, so there is no tree.');
      set_text(validate, analysis.validate);
      validate.hidden = false;
      set_text(report, analysis.report.written);
      report.hidden = false;
      element('error-go').hidden = false;
    }
  } else {
    rejected = !analysis.accepted;
    message = analysis.accepted
      ? `A JSON text of ${analysis.bytes.length} bytes.`
      : `Not JSON: ${where(analysis)}: ${analysis.report.message}.`;
    if (!analysis.accepted) {
      set_text(report, analysis.report.written);
      report.hidden = false;
      element('error-go').hidden = false;
    }
  }
  set_text(status, message);
  status.classList.toggle('rejected', rejected);
}

// Selects the place where the text went wrong in its box (the character there, or the caret at
// the text's end), scrolled into view; in the read-only view of a large text, marks it there.
function go_to_error() {
  const analysis = state.analysis;
  if (!analysis?.report || state.texts[state.grammar] !== analysis.text) {
    return;
  }
  const { line, index } = place_of(analysis.bytes, analysis.report.offset);
  const next = analysis.text.codePointAt(index);
  const end = next === undefined ? index : index + (next > 0xffff ? 2 : 1);
  if (analysis.grammar === 'json' && element('json-text').hidden) {
    large_view.go_to(line - 1, index - analysis.text.lastIndexOf('\n', index - 1) - 1, end - index);
    return;
  }
  const box = analysis.grammar === 'expr' ? element('expression') : element('json-text');
  box.focus({ preventScroll: true });
  box.setSelectionRange(index, end);
  if (box === element('json-text')) {
    // The error's line in the middle of the box, as far as the scroll goes.
    const line_height = Number.parseFloat(getComputedStyle(box).lineHeight);
    box.scrollTop = Math.max(0, (line - 1) * line_height - box.clientHeight / 2);
    show_line_numbers();
  }
  box.scrollIntoView({ block: 'nearest' });
}
element('error-go').addEventListener('click', go_to_error);

// The JSON box's line numbers, one a line of its text (the box does not wrap lines), scrolled
// with the box.
function show_line_numbers() {
  const box = element('json-text');
  const gutter = element('json-lines');
  let lines = 1;
  for (let at = box.value.indexOf('\n'); at >= 0; at = box.value.indexOf('\n', at + 1)) {
    ++lines;
  }
  if (Number(gutter.dataset.lines) !== lines) {
    gutter.dataset.lines = String(lines);
    gutter.textContent = Array.from({ length: lines }, (_, i) => i + 1).join('\n');
    gutter.parentElement.style.setProperty('--gutter', `${String(lines).length + 1.5}ch`);
  }
  gutter.scrollTop = box.scrollTop;
}
element('json-text').addEventListener('scroll', () => {
  element('json-lines').scrollTop = element('json-text').scrollTop;
});

// The fragment follows the state, so that the address bar is always a link to what is shown. A
// text too long for an address is left out of it, and the link says so.
function link() {
  return link_of({
    grammar: state.grammar,
    text: state.texts[state.grammar],
    tree: state.tree,
    default_tree,
    trace: state.trace,
  });
}
function update_fragment() {
  if (custom.active) {
    return;
  }
  const wanted = link().fragment;
  if (location.hash !== wanted) {
    history.replaceState(null, '', wanted);
  }
}

// The legend's key of the nodes that a tree keeping every node marks, and the player's menu of
// trees, as the grammar's kinds have them; a tree the grammar does not build is not played.
function show_kinds(grammar) {
  const key = folded_key_text(kinds_of[grammar]);
  element('folded-key').hidden = key === null;
  set_text(element('folded-key'), key ?? '');
  show_player_kinds(grammar);
  if (!has_kind(grammar, state.tree)) {
    player.set_kind(first_tree(kinds_of[grammar]));
  }
}
function show_player_kinds(grammar) {
  const select = element('player-kind');
  const names = kinds_of[grammar].map(({ kind }) => kind).join(' ');
  if (select.dataset.kinds !== names) {
    const chosen = select.value;
    select.replaceChildren(...player_options(kinds_of[grammar]));
    select.dataset.kinds = names;
    if (has_kind(grammar, chosen)) {
      select.value = chosen;
    }
  }
}

// Shows the state: which grammar, its input, the verdict, the trees, the texts, the player.
function render() {
  notation.show(...shipped_notation[state.grammar]);
  const analysis = state.analysis;
  document.body.dataset.grammar = state.grammar;
  for (const radio of document.querySelectorAll('input[name="grammar"]')) {
    radio.checked = radio.value === (custom.active ? 'custom' : state.grammar);
  }
  element('expr-input').hidden = state.grammar !== 'expr';
  element('json-input').hidden = state.grammar !== 'json';
  const text = state.texts[state.grammar];
  const large = state.grammar === 'json' && text.length > large_json_text && !state.edit_large;
  // The box's line numbers go with it: the read-only view numbers its own lines.
  element('json-text').hidden = large;
  element('json-lines').hidden = large;
  element('json-large').hidden = !large;
  if (large) {
    large_view.show(text);
    set_text(
      element('json-large-note'),
      `A text of ${text.length} characters, shown here read-only: a text box would hold up the ` +
        'page while it lays out every line. Paste or pick another text to replace it.',
    );
  }
  const box = state.grammar === 'expr' ? element('expression') : element('json-text');
  if (!large && box.value !== text) {
    box.value = text;
  }
  if (state.grammar === 'json' && !large) {
    show_line_numbers();
  }
  show_examples();
  show_kinds(state.grammar);
  show_status(analysis);
  draw_trees(analysis);
  show_selection();
  if (analysis !== null) {
    show_texts(analysis);
  } else {
    document.body.dataset.texts = 'pending';
  }
  player.show(analysis, state.trace);
  update_fragment();
  document.body.dataset.analysed = analysis === null ? 'pending' : 'done';
}

// --- examples -----------------------------------------------------------------------------------

function show_examples() {
  const select = element('examples');
  if (state.examples_shown !== state.grammar) {
    state.examples_shown = state.grammar;
    select.replaceChildren(
      Object.assign(document.createElement('option'), { value: '', textContent: 'Pick one ...' }),
      ...examples[state.grammar].map((example, i) =>
        Object.assign(document.createElement('option'), {
          value: String(i),
          textContent: example.name,
        }),
      ),
    );
  }
  select.value = String(state.picked[state.grammar] ?? '');
}
element('examples').addEventListener('change', async (event) => {
  const example = examples[state.grammar][Number(event.target.value)];
  if (example) {
    state.picked[state.grammar] = Number(event.target.value);
    const made = typeof example.text === 'function';
    state.texts[state.grammar] = made ? example.text() : example.text;
    if (made) {
      // A text made here took its time: reading it waits for a task of its own.
      await new Promise((resolve) => setTimeout(resolve, 0));
    }
    state.trace = null;
    state.edit_large = false;
    analyse();
  }
});

// --- input ---------------------------------------------------------------------------------------

function text_changed(grammar, value) {
  state.texts[grammar] = value;
  state.picked[grammar] = null;
  state.edit_large = false;
  state.trace = null;
  if (!state.pending.input) {
    state.pending.input = true;
    requestAnimationFrame(() => {
      state.pending.input = false;
      analyse();
    });
  }
}
element('expression').addEventListener('input', (event) =>
  text_changed('expr', event.target.value),
);
element('json-text').addEventListener('input', (event) => {
  show_line_numbers();
  text_changed('json', event.target.value);
});
// A large paste goes to the read-only view, not into the text box.
for (const target of [element('json-text'), element('json-large-view')]) {
  target.addEventListener('paste', (event) => {
    const pasted = event.clipboardData?.getData('text/plain') ?? '';
    if (pasted.length <= large_json_text) {
      return;
    }
    event.preventDefault();
    const box = element('json-text');
    const value =
      target === box && !box.hidden
        ? box.value.slice(0, box.selectionStart) + pasted + box.value.slice(box.selectionEnd)
        : pasted;
    text_changed('json', value);
  });
}
element('json-large-edit').addEventListener('click', () => {
  state.edit_large = true;
  render();
});
for (const radio of document.querySelectorAll('input[name="grammar"]')) {
  radio.addEventListener('change', () => {
    if (radio.checked && (radio.value === 'custom') !== custom.active) {
      custom.activate(radio.value === 'custom');
      if (custom.active) {
        return;
      }
      update_fragment();
      if (state.grammar === radio.value) {
        // The player goes back to the start of the built-in grammar's build.
        state.trace = null;
        analyse();
        return;
      }
    }
    if (radio.checked && state.grammar !== radio.value) {
      state.grammar = radio.value;
      state.trace = null;
      analyse();
    }
  });
}

// A selection in the text (or the caret) marks the smallest node of the syntax tree that covers
// it; offsets are counted in bytes of UTF-8, as the module counts them.
function select_from_text(box) {
  const analysis = state.analysis;
  if (
    analysis === null ||
    analysis.refused ||
    analysis.trees === null ||
    document.activeElement !== box
  ) {
    return;
  }
  const value = box.value;
  if (value !== analysis.text) {
    return;
  }
  const bytes_before = (index) => to_bytes(value.slice(0, index)).length;
  const begin = bytes_before(box.selectionStart);
  const end = box.selectionEnd === box.selectionStart ? begin : bytes_before(box.selectionEnd);
  // The main tree's node (main_kind) is the one the status tells of first and whose span is
  // marked; every other tree of the grammar marks its own smallest covering node.
  const main = main_kind(kinds_of[analysis.grammar]);
  views[main].select_data(covering_node(analysis.trees[main].root, begin, end));
  const others = {};
  for (const { kind } of kinds_of[analysis.grammar]) {
    const view = views[kind];
    if (kind !== main) {
      others[kind] = covering_node(analysis.trees[kind].root, begin, end);
      view.select_data(others[kind], { report: false });
    }
  }
  if (state.selection) {
    state.selection.others = others;
    show_selection();
  }
}
for (const box of [element('expression'), element('json-text')]) {
  for (const type of ['select', 'keyup', 'click']) {
    box.addEventListener(type, () => select_from_text(box));
  }
}

// --- tree toolbars -------------------------------------------------------------------------------

function download(name, blob) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// Each export: {blob, note}, the note saying what it holds (blob null: why there is none).
const exports = {
  svg: (kind) => ({
    blob: new Blob([views[kind].whole_svg()], { type: 'image/svg+xml' }),
    note: `SVG of ${views[kind].export_extent()}.`,
  }),
  png: (kind) => views[kind].png_blob(),
  // The runtime's writer, in the worker: a large tree's JSON runs to megabytes.
  json: async (kind) => {
    const answer = await ask('tree_json', {
      grammar: state.grammar,
      tree: kind,
      text: state.analysis.text,
    });
    if (answer.error) {
      throw new Error(answer.error);
    }
    return {
      blob: new Blob([answer.bytes], { type: 'application/json' }),
      note: 'JSON of the whole tree, collapsed subtrees included.',
    };
  },
};
for (const button of document.querySelectorAll('.toolbar button')) {
  button.addEventListener('click', async () => {
    const kind = button.dataset.tree;
    const view = views[kind];
    const note = element(`${kind}-note`);
    set_text(note, '');
    switch (button.dataset.action) {
      case 'fit':
        set_text(note, view.fit());
        break;
      case 'zoom-in':
        view.zoom_to(view.scale * 1.25);
        break;
      case 'zoom-out':
        view.zoom_to(view.scale / 1.25);
        break;
      case 'actual':
        view.zoom_to(1);
        break;
      case 'expand':
        set_text(note, view.expand_all());
        break;
      default: {
        if (view.nodes.length === 0) {
          return;
        }
        const format = button.dataset.action;
        try {
          const { blob, note: said } = await exports[format](kind);
          if (blob) {
            download(`${state.grammar}-${kind}-tree.${format}`, blob);
          }
          set_text(note, said);
        } catch (error) {
          set_text(note, `The ${format} export failed: ${error.message}.`);
        }
      }
    }
  });
}

// --- share link ----------------------------------------------------------------------------------

// A link is copied only when it holds the whole view: a text too long for one is not copied.
element('share').addEventListener('click', async () => {
  const status = element('share-status');
  if (custom.active) {
    await custom.share(status);
    return;
  }
  update_fragment();
  const { fits, size } = link();
  if (!fits) {
    set_text(
      status,
      `This text is too long for a link: ${size_text(size)} encoded, and a link holds at most ` +
        `${size_text(longest_link)}. Nothing was copied.`,
    );
    return;
  }
  const address = location.href;
  try {
    await navigator.clipboard.writeText(address);
    set_text(status, 'Link copied.');
  } catch {
    set_text(status, `Link: ${address}`);
  }
});
window.addEventListener('hashchange', () => {
  if (is_grammar_link(location.hash)) {
    custom.open(location.hash);
    return;
  }
  if (custom.active) {
    custom.activate(false);
    render();
  }
  if (location.hash === link().fragment) {
    return;
  }
  if (apply_fragment(location.hash)) {
    player.set_kind(state.tree);
    analyse();
  } else {
    // The address goes back to what the page shows.
    update_fragment();
  }
});

// --- the player, the benchmarks, the console -----------------------------------------------------

// The player's choice of tree, from the module's table of the grammar's trees; the tree that keeps
// a node for every rule is listed first.
show_player_kinds(state.grammar);
element('player-kind').value = state.tree;
const player = new player_view(core, {
  elements: {
    kind: element('player-kind'),
    first: element('player-first'),
    back: element('player-back'),
    play: element('player-play'),
    forward: element('player-forward'),
    last: element('player-last'),
    speed: element('player-speed'),
    slider: element('player-slider'),
    count: element('player-count'),
    event: element('player-event'),
    text: element('player-text'),
    stack: element('player-stack'),
    pool: element('player-pool'),
    free: element('player-free'),
    tree: element('player-tree'),
    intro: element('player-intro'),
    limit: element('player-limit'),
    section: element('player-heading').closest('section'),
  },
  names: (grammar) => grammar_info[grammar].names,
  classify: (grammar, data) => grammar_info[grammar].classify(data),
  on_step: (step) => {
    if (custom.active) {
      custom.player.trace = step;
      return;
    }
    state.trace = step;
    update_fragment();
  },
  on_kind: (kind) => {
    if (custom.active) {
      custom.player.tree = kind;
      return;
    }
    state.tree = kind;
  },
  // The rule tried is marked in the grammar shown: the editor's, for the user's grammar.
  on_rule: (name) => (custom.active ? custom.view.mark_rule(name) : notation.mark(name)),
});
// The player plays the builds of the user's grammar while it is chosen.
grammar_info.custom = { names: {}, inner: new Set(), classify: () => '' };
custom.view.on_analysis = (analysis) => {
  grammar_info.custom.names = analysis?.names ?? {};
  // A link's tree and event hold for the build of its grammar and text; after an edit the
  // player starts that build afresh.
  const asked = custom.player_from_link ? custom.player : { tree: player.kind, trace: null };
  custom.player_from_link = false;
  show_player_kinds('custom');
  if (!has_kind('custom', asked.tree)) {
    asked.tree = first_tree(kinds_of.custom);
  }
  custom.player = { ...asked };
  player.set_kind(asked.tree);
  player.show(analysis ?? { refused: 'no grammar', grammar: 'custom' }, asked.trace);
};
if (custom.active && custom.view.last_analysis) {
  custom.view.on_analysis(custom.view.last_analysis);
}

new console_benchmark(
  core,
  {
    button: element('benchmark-run'),
    output: element('benchmark-output'),
    status: element('benchmark-status'),
  },
  () => element('expression').value,
);
const timing = new timing_view(
  {
    button: element('timing-run'),
    chart: element('timing-chart'),
    status: element('timing-status'),
  },
  () => ({ grammar: state.grammar, text: state.texts[state.grammar] }),
  (grammar, text) => ask('timing', { grammar, text }),
);

const session = new console_view(core, {
  output: element('console-output'),
  input: element('console-input'),
  form: element('console-form'),
  notice: element('console-notice'),
});

await analyse();

// For the browser tests and the pictures of the documentation: lines that no text box can hold
// (carriage returns, NUL bytes, bytes that are not UTF-8) go in through the same path as a typed
// line.
window.playground = {
  submit_line: (bytes) => session.submit(Uint8Array.from(bytes)),
  printed_bytes: () => Array.from(session.printed_bytes()),
  whole_svg: (kind) => views[kind].whole_svg(),
  views,
  state,
  player,
  timing,
  trace_functions: { replay, tree_of: replayed_tree },
};
document.body.dataset.ready = 'true';
performance.mark('playground-ready');

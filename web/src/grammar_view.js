// "Your grammar": a grammar written in the text notation (docs/grammars-as-text.md) beside a
// text, both trees that the engine builds of the text under it, the text's error report, and the
// grammar's own errors and warnings, each with its line and column and a button that selects it
// in the editor. The engine runs in the worker, under the tree context's step budget and depth
// limit: a grammar that backtracks without bound ends there, and the page never waits on it.
import { place_of, source_of } from './analysis.js';
import { to_bytes, to_text } from './bytes.js';
import { collapsed_for, forest_id, read_forest_tree } from './tree_data.js';
import { notation_view } from './notation_view.js';
import { tree_view } from './tree_view.js';
import expression_grammar from '../../grammars/expression.peg';

// The grammar the editor starts with, and its text.
export const default_grammar = expression_grammar;
export const default_text = '2*(3+5)';

// The most lines of a tree's outline the page writes; the rest is counted.
const outline_limit = 2000;

// Where a byte offset of `text` stands: {line, column (in characters), index (in UTF-16 units)}.
export function place_in(text, offset) {
  return place_of(to_bytes(text), offset);
}

// The tree as an outline, one node a line, indented by depth: "rule [begin, end)" and a leaf's
// text. Returns {lines, count}; at most `limit` lines are written.
export function outline_of(root, text, limit = outline_limit) {
  const bytes = to_bytes(text);
  const lines = [];
  let count = 0;
  const visit = (node, depth) => {
    ++count;
    if (lines.length < limit) {
      // A leaf shows its text; a node rule's node without children does not.
      const leaf =
        node.name === undefined
          ? ` ${JSON.stringify(to_text(bytes.subarray(node.begin, node.end)))}`
          : '';
      lines.push(`${'  '.repeat(depth)}${node.rule} [${node.begin}, ${node.end})${leaf}`);
    }
    for (const child of node.children) {
      visit(child, depth + 1);
    }
  };
  if (root) {
    visit(root, 0);
  }
  return { lines, count };
}

export class grammar_view {
  // `ask(kind, fields)` asks the worker; `kinds` are the engine's kinds of tree ({kind,
  // keeps_every_node}); `elements` are the panel's parts by role, `trees` and `drawings` by kind.
  constructor(ask, kinds, elements) {
    this.ask = ask;
    this.kinds = kinds;
    this.elements = elements;
    this.generation = 0;
    const { grammar, text, export_button } = elements;
    grammar.value = default_grammar;
    text.value = default_text;
    // The copy of the grammar under the editor, in which the player marks the rule tried.
    this.marks = new notation_view(elements.marks, elements.tried);
    this.show_marks();
    grammar.addEventListener('input', () => this.update());
    grammar.addEventListener('scroll', () => {
      elements.marks.scrollTop = grammar.scrollTop;
      elements.marks.scrollLeft = grammar.scrollLeft;
    });
    text.addEventListener('input', () => this.update());
    export_button.addEventListener('click', () => this.export_cpp());
    // The trees are also drawn as the built-in grammars' trees are (several top-level nodes
    // under a node marked as the page's own); the parse tree marks the nodes that the syntax
    // tree folds away.
    this.drawings = {};
    for (const { kind, keeps_every_node } of kinds) {
      this.drawings[kind] = new tree_view(elements.drawings[kind], {
        kind,
        // A node of one child is marked only when its rule folds it (a mark may keep it).
        marks_folds: keeps_every_node && ((data) => this.folding.has(data.id)),
        classify: (data) => (data.id === forest_id ? 'forest' : ''),
        on_select: () => {},
      });
    }
    // The ids of the node rules whose nodes of one child the syntax tree folds.
    this.folding = new Set();
    this.on_change = () => {};
    this.on_analysis = () => {};
    this.last_analysis = null;
  }

  get grammar_text() {
    return this.elements.grammar.value;
  }

  get text() {
    return this.elements.text.value;
  }

  // Sets both texts (from a link) and shows them.
  set_texts(grammar, text) {
    this.elements.grammar.value = grammar;
    this.elements.text.value = text;
    return this.update();
  }

  // The copy under the editor follows its text; a space after it gives it the editor's last
  // line when the text ends with a newline.
  show_marks() {
    this.marks.show(`${this.grammar_text} `);
    this.elements.marks.scrollTop = this.elements.grammar.scrollTop;
  }

  // Marks the definition of the rule that the player is trying (none for null) under the editor,
  // and scrolls the editor to it when it is out of sight.
  mark_rule(name) {
    this.show_marks();
    this.marks.mark(name);
    const block = name === null ? undefined : this.marks.blocks.get(name);
    const box = this.elements.grammar;
    if (block) {
      const top = block.offsetTop;
      const bottom = top + block.offsetHeight;
      if (top < box.scrollTop || bottom > box.scrollTop + box.clientHeight) {
        box.scrollTop = Math.max(0, top - box.clientHeight / 3);
        this.elements.marks.scrollTop = box.scrollTop;
      }
    }
  }

  // Loads the grammar and builds both trees of the text in the worker, then shows them; an
  // answer that a newer edit overtook is dropped.
  async update() {
    const generation = ++this.generation;
    this.show_marks();
    const grammar = this.grammar_text;
    const text = this.text;
    this.elements.panel.dataset.state = 'busy';
    const answer = await this.ask('grammar', { grammar, text });
    if (generation !== this.generation) {
      return;
    }
    this.show(grammar, text, answer);
    this.last_analysis = null;
    if (!answer.error && answer.load.loaded) {
      const bytes = to_bytes(text);
      // The builds' first events, as many as the module gives the player (player_most_events).
      const recorded = await this.ask('grammar_traces', { grammar, text });
      if (generation !== this.generation) {
        return;
      }
      // What the player plays, in the shape of the page's analyses of the built-in grammars.
      this.last_analysis = {
        grammar: 'custom',
        text,
        bytes,
        refused: null,
        accepted: Object.values(answer.trees)[0].matched,
        names: answer.load.names,
        trees: null,
        recorded: Object.keys(recorded).length > 0 ? recorded : null,
      };
    }
    this.on_analysis(this.last_analysis);
    this.elements.panel.dataset.state = 'ready';
    this.on_change();
  }

  show(grammar, text, answer) {
    const { diagnostics, status, report, trees } = this.elements;
    diagnostics.replaceChildren();
    if (answer.error) {
      status.textContent = `The module could not run this grammar: ${answer.error}.`;
      report.textContent = '';
      for (const { kind } of this.kinds) {
        trees[kind].textContent = '';
      }
      return;
    }
    const { load } = answer;
    for (const found of load.diagnostics) {
      const place = place_in(grammar, found.offset);
      const item = document.createElement('li');
      item.className = found.severity;
      item.dataset.line = String(place.line);
      item.dataset.column = String(place.column);
      const go = document.createElement('button');
      go.type = 'button';
      go.textContent = `Line ${place.line}, column ${place.column}`;
      go.addEventListener('click', () => {
        const box = this.elements.grammar;
        box.focus();
        box.setSelectionRange(place.index, place.index + 1);
      });
      item.append(go, ` ${found.severity}: ${found.message}`);
      diagnostics.append(item);
    }
    if (!load.loaded) {
      const errors = load.diagnostics.filter((found) => found.severity === 'error').length;
      status.textContent = `The grammar does not load: ${errors} error${errors === 1 ? '' : 's'}.`;
      report.textContent = '';
      for (const { kind } of this.kinds) {
        trees[kind].textContent = 'No tree: the grammar has errors.';
        this.elements.drawings[kind].hidden = true;
      }
      return;
    }
    const names = load.names;
    const inner = new Set(load.inner);
    this.folding = new Set(load.folding);
    // Every tree's build matches or fails alike: the text is accepted or rejected.
    const verdict = Object.values(answer.trees)[0];
    if (verdict.matched) {
      status.textContent = `Accepted: the entry rule \`${load.entry}\` matches all of the text.`;
      report.textContent = '';
    } else {
      const place = place_in(text, verdict.report.offset);
      status.textContent =
        `Rejected at line ${place.line}, column ${place.column} (byte ${verdict.report.offset}): ` +
        verdict.report.message;
      report.textContent = to_text(verdict.report.written);
    }
    for (const { kind } of this.kinds) {
      const tree = answer.trees[kind];
      // Several top-level nodes are drawn side by side under a node of the page's own.
      const drawn = tree.matched ? read_forest_tree(tree.nodes, names, inner) : null;
      const roots = drawn === null ? [] : drawn.id === forest_id ? drawn.children : [drawn];
      this.elements.drawings[kind].hidden = drawn === null;
      this.drawings[kind].draw(drawn, source_of(to_bytes(text)), {
        collapsed: collapsed_for(drawn, 4000),
      });
      const lines = [];
      let count = 0;
      for (const root of roots) {
        const outline = outline_of(root, text, outline_limit - lines.length);
        lines.push(...outline.lines);
        count += outline.count;
      }
      const rest = count > lines.length ? `\n… and ${count - lines.length} more nodes` : '';
      trees[kind].textContent = !tree.matched
        ? 'No tree.'
        : roots.length === 0
          ? 'No nodes: the text matched, but no rule of the grammar built a node.'
          : lines.join('\n') + rest;
      trees[kind].dataset.nodes = String(count);
    }
  }

  // Downloads the grammar as a header of compile-time C++, as peg_run --emit-cpp writes it.
  async export_cpp() {
    const answer = await this.ask('grammar_cpp', { grammar: this.grammar_text });
    if (answer.error || answer.bytes.length === 0) {
      this.elements.status.textContent = 'Nothing to export: the grammar does not load.';
      return;
    }
    const url = URL.createObjectURL(new Blob([answer.bytes], { type: 'text/x-c++hdr' }));
    const link = document.createElement('a');
    link.href = url;
    link.download = 'grammar.hpp';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 1000);
  }
}

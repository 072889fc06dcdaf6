// Reading the current text with the module: what the page knows of each grammar (names and
// limits from the module itself), and the analysis of a text, which render() shows: {grammar,
// text, bytes, refused (why the page will not read it, or null), accepted, validate (what -n
// prints for a rejected expression), report (the runtime's error report of a rejected text),
// trees: a tree by the name of each kind the module lists for the grammar}, each tree {root,
// numbers, matched, end, pool}.
import { to_bytes, to_text } from './bytes.js';
import { read_tree } from './tree_data.js';

const decoder = new TextDecoder('utf-8');

// What the page knows of each grammar, the limits among it from the module itself.
export function grammars_of(core) {
  const rule_ids = core.rule_ids();
  const line_limit = core.max_line_length;
  return {
    expr: {
      names: core.rule_names(),
      inner: new Set(),
      // "-n " and the expression make the console's line.
      limit: line_limit - 3,
      classify: (data) =>
        (data.child_count ?? data.children.length) === 0 && data.id === rule_ids.operator
          ? 'operator'
          : '',
    },
    json: {
      names: core.json_rule_names(),
      inner: new Set(core.json_inner_ids()),
      limit: core.json_max_bytes,
      classify: () => '',
    },
    line_limit,
  };
}

// Where a byte offset stands as a person counts: {line, column, index}, the line and the column
// from 1, the column in characters (code points) from the line's start, and `index` the offset in
// UTF-16 units of the text, as a text box's selection counts.
export function place_of(bytes, offset) {
  let line_start = 0;
  let line = 1;
  for (let at = bytes.indexOf(0x0a); at >= 0 && at < offset; at = bytes.indexOf(0x0a, at + 1)) {
    line += 1;
    line_start = at + 1;
  }
  const before_line = decoder.decode(bytes.subarray(line_start, offset));
  return {
    line,
    column: [...before_line].length + 1,
    index: decoder.decode(bytes.subarray(0, offset)).length,
  };
}

// The text's bytes, for offsets: the module counts bytes of UTF-8.
export function source_of(bytes) {
  return { slice: (begin, end) => decoder.decode(bytes.subarray(begin, end)) };
}

function tree_of(result, { names, inner }) {
  return {
    root: read_tree(result.nodes, names, inner, result.sizes ?? null),
    numbers: result.nodes,
    matched: result.matched,
    end: result.end ?? 0,
    pool: {
      in_use: result.in_use,
      allocated_count: result.allocated_count,
      free_count: result.free_count,
    },
  };
}

function refused(grammar, text, bytes, why) {
  return { grammar, text, bytes, refused: why, accepted: false, trees: null };
}

// An expression: what the console's -n says of it, and both trees of its longest leading
// expression. The console's line rules apply: a line longer than it reads is refused.
export function analyse_expression(core, grammar_info, text) {
  const bytes = to_bytes(text);
  if (bytes.length > grammar_info.expr.limit) {
    return refused(
      'expr',
      text,
      bytes,
      `Refused: this expression has ${bytes.length} bytes. The console reads lines of at most ` +
        `${grammar_info.line_limit} bytes, and "-n " with the expression makes ${bytes.length + 3}; it would ` +
        'end its session at such a line. (The limit also bounds the nesting: at most ' +
        `${Math.floor((grammar_info.expr.limit - 1) / 2)} levels of parentheses.)`,
    );
  }
  try {
    const accepted = core.accepts(text);
    const trees = {};
    for (const { kind } of core.tree_kinds()) {
      const start = performance.now();
      const result = core.tree_nodes(kind, text);
      performance.measure('tree nodes', { start });
      trees[kind] = tree_of(result, grammar_info.expr);
    }
    let report = null;
    if (!accepted) {
      const found = core.expression_report(text);
      report = { ...found, written: to_text(found.written) };
    }
    return {
      grammar: 'expr',
      text,
      bytes,
      refused: null,
      accepted,
      validate: accepted ? '' : to_text(core.validate(text).output),
      report,
      trees,
    };
  } catch (error) {
    // Nothing of an earlier text stays on screen when the module fails on this one.
    return refused('expr', text, bytes, `The module could not read this text: ${error.message}.`);
  }
}

// A JSON text, read in the worker: its verdict, the report of where it went wrong, both trees.
export async function analyse_json(core, grammar_info, ask, text) {
  const bytes = to_bytes(text);
  if (bytes.length > grammar_info.json.limit) {
    return refused(
      'json',
      text,
      bytes,
      `Refused: this text has ${bytes.length} bytes; the page reads JSON texts of at most ` +
        `${grammar_info.json.limit} bytes (1 MiB).`,
    );
  }
  const answer = await ask('json', { text });
  if (answer.error) {
    return refused('json', text, bytes, `The module could not read this text: ${answer.error}.`);
  }
  const { check } = answer;
  const analysis = { grammar: 'json', text, bytes, refused: null, accepted: check.accepted };
  if (check.accepted) {
    analysis.trees = {};
    for (const { kind } of core.json_tree_kinds()) {
      analysis.trees[kind] = tree_of(answer[kind], grammar_info.json);
    }
  } else {
    analysis.report = { ...check.report, written: to_text(check.report.written) };
    analysis.trees = null;
  }
  return analysis;
}

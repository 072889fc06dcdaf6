// The page's state in the URL fragment, so that a link opens the same view:
//   #grammar=expr|json&text=<percent-encoded text>&tree=<kind>&trace=N
// The text is percent-encoded as UTF-8 (encodeURIComponent); `tree` is the tree whose build the
// player plays (absent: the parse tree), `trace` the player's event number (absent: the player
// has not been used). A text too long for a link is left out, and `omitted=<bytes>` says so.

export const grammars = ['expr', 'json'];
// The longest link text, in characters of the percent-encoded fragment: addresses far longer
// than this are cut or refused by the places links are pasted into.
export const longest_link = 100000;

// The state a fragment asks for: {grammar, text, tree, trace, omitted, problems}; a field that
// the fragment leaves out is null. `problems` says, in words, each field that was not understood;
// a page given a fragment with problems applies none of it, so that nothing is half applied.
// `tree_kinds` maps each grammar to the names of the kinds of tree it builds: a tree is understood
// only as one of its grammar's.
export function read_fragment(fragment, tree_kinds) {
  const fields = new Map();
  const problems = [];
  const known = ['grammar', 'text', 'tree', 'trace', 'omitted'];
  for (const part of fragment.replace(/^#/, '').split('&')) {
    if (part === '') {
      continue;
    }
    const at = part.indexOf('=');
    const key = at > 0 ? part.slice(0, at) : part;
    if (at <= 0 || !known.includes(key)) {
      problems.push(`"${shorten(part)}" is not a field of the page's links`);
      continue;
    }
    fields.set(key, part.slice(at + 1));
  }
  const state = { grammar: null, text: null, tree: null, trace: null, omitted: null, problems };
  if (fields.has('grammar')) {
    const grammar = fields.get('grammar');
    if (grammars.includes(grammar)) {
      state.grammar = grammar;
    } else {
      problems.push(`the grammar "${shorten(grammar)}" is none of ${grammars.join(', ')}`);
    }
  }
  if (fields.has('text')) {
    try {
      state.text = decodeURIComponent(fields.get('text'));
    } catch {
      problems.push('the text is not valid percent-encoding of UTF-8');
    }
  }
  if (fields.has('tree')) {
    const tree = fields.get('tree');
    const all = [...new Set(Object.values(tree_kinds).flat())];
    const own = state.grammar === null ? all : tree_kinds[state.grammar];
    if (own.includes(tree)) {
      state.tree = tree;
    } else if (all.includes(tree)) {
      problems.push(
        `the grammar ${state.grammar} builds no tree "${tree}": its trees are ${own.join(', ')}`,
      );
    } else {
      problems.push(`the tree "${shorten(tree)}" is none of ${all.join(', ')}`);
    }
  }
  for (const key of ['trace', 'omitted']) {
    if (fields.has(key)) {
      const value = fields.get(key);
      if (/^\d{1,9}$/.test(value)) {
        state[key] = Number(value);
      } else {
        problems.push(
          `the ${key === 'trace' ? 'event' : 'size'} "${shorten(value)}" is not a whole number`,
        );
      }
    }
  }
  if (state.grammar === null && (state.text !== null || state.tree !== null)) {
    problems.push('the link names no grammar for its text');
  }
  return state;
}

function shorten(text) {
  return text.length > 40 ? `${text.slice(0, 40)}…` : text;
}

// The fragment of a state; `text`, `tree` or `trace` null leaves it out, and so does a tree equal
// to `default_tree`, the player's first choice. A text whose fragment would pass `longest_link`
// is left out, the length of its encoding written as `omitted`: {fragment, fits, size (that
// length)}.
export function link_of({ grammar, text, tree = null, default_tree = null, trace = null }) {
  const parts = [`grammar=${grammar}`];
  let fits = true;
  let size = 0;
  if (text !== null) {
    const encoded = encodeURIComponent(text);
    size = encoded.length;
    if (encoded.length > longest_link) {
      fits = false;
      parts.push(`omitted=${encoded.length}`);
    } else {
      parts.push(`text=${encoded}`);
    }
  }
  if (tree !== null && tree !== default_tree) {
    parts.push(`tree=${tree}`);
  }
  if (trace !== null) {
    parts.push(`trace=${trace}`);
  }
  return { fragment: `#${parts.join('&')}`, fits, size };
}

export function write_fragment(state) {
  return link_of(state).fragment;
}

// A size in bytes as a person reads it: "253 KB", "1.2 MB".
export function size_text(bytes) {
  if (bytes >= 1e6) {
    return `${(bytes / 1e6).toFixed(1)} MB`;
  }
  return `${Math.max(1, Math.round(bytes / 1e3))} KB`;
}

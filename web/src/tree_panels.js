// The page's parts for each kind of tree, made from the module's table of kinds ({kind, title,
// keeps_every_node, folds_every_node, command}, as the binding lists them): a kind that the
// table gains appears on the page with its panel, its toolbar, its place in the player's menu
// and in the links, and nothing here or in index.html names it. Elements are named by the kind:
// `${kind}-tree`, `${kind}-pool`, ... for the built-in grammars, `grammar-${kind}` and
// `grammar-${kind}-drawing` for "your grammar".

// An element with its attributes and children (strings become text).
function made(tag, attributes = {}, ...children) {
  const element = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) {
    if (value === true) {
      element.setAttribute(name, '');
    } else if (value !== false && value !== null && value !== undefined) {
      element.setAttribute(name, value);
    }
  }
  element.append(...children);
  return element;
}

// Children separated by spaces, as the lines of a page's markup are.
function spaced(children) {
  return children.flatMap((child, i) => (i === 0 ? [child] : [' ', child]));
}

// The toolbar's buttons: [action, text, label for a button whose text is a sign].
const toolbar_buttons = [
  ['fit', 'Fit'],
  ['zoom-out', '−', 'Zoom out'],
  ['zoom-in', '+', 'Zoom in'],
  ['actual', '100%'],
  ['expand', 'Expand all'],
  ['svg', 'SVG'],
  ['png', 'PNG'],
  ['json', 'JSON'],
];

// The panel of one kind of the built-in grammars: heading (with the console command that prints
// it, shown for the expressions), toolbar, note, overview, drawing, pool figures, the note of a
// text the console rejects, and the console's text of its command when it has one.
export function tree_panel({ kind, title, command }) {
  const name = `${title} tree`;
  const heading = made('h2', { id: `${kind}-heading` }, name);
  if (command) {
    heading.append(' ', made('code', { class: 'expr-only' }, command));
  }
  const toolbar = made(
    'div',
    { class: 'toolbar', role: 'toolbar', 'aria-label': `${name} view` },
    ...spaced(
      toolbar_buttons.map(([action, text, label]) =>
        made(
          'button',
          { type: 'button', 'data-tree': kind, 'data-action': action, 'aria-label': label },
          text,
        ),
      ),
    ),
  );
  const parts = [
    heading,
    toolbar,
    made('p', { id: `${kind}-note`, class: 'view-note', role: 'status' }),
    made('canvas', {
      id: `${kind}-overview`,
      class: 'overview',
      role: 'img',
      hidden: true,
      'aria-label': `Overview of the whole ${name.toLowerCase()}; click to go there`,
    }),
    made('div', {
      id: `${kind}-tree`,
      class: 'tree-scroll',
      tabindex: '0',
      role: 'region',
      'aria-label': `${name}; arrow keys move between nodes`,
    }),
    made('p', { id: `${kind}-pool`, class: 'pool' }),
    made(
      'p',
      { id: `${kind}-untold`, class: 'untold', hidden: true },
      'The console prints no tree for this text: ',
      made('code', {}, '-n'),
      ' rejects it and keeps the previous expression. ',
      // What the drawing is instead, which depends on whether an expression begins the text.
      made('span', { id: `${kind}-untold-drawing` }),
    ),
  ];
  if (command) {
    const console_title = `Console text of ${command}`;
    parts.push(
      made(
        'details',
        { id: `${kind}-details`, class: 'console-details expr-only', open: true },
        made('summary', { id: `${kind}-summary` }, console_title),
        made('pre', {
          id: `${kind}-text`,
          class: 'console-text',
          tabindex: '0',
          role: 'region',
          'aria-label': console_title,
        }),
      ),
    );
  }
  return made('section', { class: 'tree-panel', 'aria-labelledby': `${kind}-heading` }, ...parts);
}

// The kinds of every grammar in one list, each kind once, in the order the grammars list them:
// the page has a panel for each, shown while the grammar has that kind.
export function all_kinds(...lists) {
  const seen = new Map();
  for (const list of lists) {
    for (const row of list) {
      if (!seen.has(row.kind)) {
        seen.set(row.kind, row);
      }
    }
  }
  return [...seen.values()];
}

// The kind whose node the page tells of first when a selection in the text marks a node in every
// tree: one that folds every node of one child (the tree closest to the text), else the last.
export function main_kind(kinds) {
  return (kinds.find((row) => row.folds_every_node) ?? kinds[kinds.length - 1]).kind;
}

// The trees that fold away the nodes marked in a tree that keeps every node (those of exactly
// one child), in words: "the syntax tree". Null when no tree marks them.
export function folding_trees(kinds) {
  const folding = kinds.filter((row) => row.folds_every_node);
  if (!kinds.some((row) => row.keeps_every_node) || folding.length === 0) {
    return null;
  }
  const names = folding.map((row) => `the ${row.title.toLowerCase()} tree`);
  return names.length === 1 ? names[0] : `${names.slice(0, -1).join(', ')} and ${names.at(-1)}`;
}

// What the legend says of those nodes; null when no tree marks them.
export function folded_key_text(kinds) {
  const folding = folding_trees(kinds);
  return folding === null ? null : `folded away by ${folding} (exactly one child)`;
}

// The options of the player's menu of trees.
export function player_options(kinds) {
  return kinds.map(({ kind, title }) => new Option(`${title.toLowerCase()} tree`, kind));
}

// The part of "your grammar" for one kind: heading, drawing and outline.
export function grammar_tree_block({ kind, title }) {
  const name = `${title} tree`;
  return [
    made('h3', {}, name),
    made('div', {
      id: `grammar-${kind}-drawing`,
      class: 'tree-scroll grammar-drawing',
      tabindex: '0',
      role: 'region',
      'aria-label': `${name} drawn; arrow keys move between nodes`,
    }),
    made('pre', {
      id: `grammar-${kind}`,
      class: 'grammar-tree',
      tabindex: '0',
      role: 'region',
      'aria-label': name,
    }),
  ];
}

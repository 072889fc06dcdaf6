// A grammar shown in the text notation (the shipped grammars of grammars/), each definition a
// block of its own, so that the player can mark the rule being tried: a rule's definition runs
// from the line of `name <-` (or `node name`, `leaf name`) to the line before the next one;
// comments and blank lines between definitions stay outside every rule.

const definition =
  /^(?:(?:node|leaf)\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*(?:"[^"]*"\s*)?(?:\[[^\]]*\]\s*)?<-/;

// The text split into parts: [{rule (the name defined, or null), text}], in order.
export function definitions_of(text) {
  const parts = [];
  let current = null;
  for (const line of text.split(/(?<=\n)/)) {
    const found = definition.exec(line);
    if (found) {
      current = { rule: found[1], text: line };
      parts.push(current);
    } else if (current && /^\s+\S/.test(line)) {
      // An indented line continues the definition above it.
      current.text += line;
    } else {
      current = null;
      const last = parts[parts.length - 1];
      if (last && last.rule === null) {
        last.text += line;
      } else {
        parts.push({ rule: null, text: line });
      }
    }
  }
  return parts;
}

// The rule that an event of the player's trace is about: the plain rule of a rule_ event (by
// the name it carries), the rule entered, matched or failed, or else the innermost rule open.
export function tried_rule(event, state, names) {
  if (!event) {
    return null;
  }
  if (event.step.startsWith('rule_')) {
    return event.item;
  }
  if (['enter', 'match', 'fail', 'acquire'].includes(event.step)) {
    return names[event.rule] ?? null;
  }
  const top = state.stack[state.stack.length - 1];
  return top ? (top.name ?? names[top.rule] ?? null) : null;
}

export class notation_view {
  // `target` is a <pre>; `aliases` maps a name of the page's to the grammar's rules that it
  // stands for (the expression grammar's `operator` leaf is `add_op` and `mul_op` there).
  constructor(target, status) {
    this.target = target;
    this.status = status;
    this.aliases = {};
    this.shown = null;
  }

  show(text, aliases = {}) {
    this.aliases = aliases;
    if (this.shown === text) {
      return;
    }
    this.shown = text;
    this.blocks = new Map();
    const parts = definitions_of(text).map(({ rule, text: part }) => {
      const span = document.createElement('span');
      span.textContent = part;
      if (rule !== null) {
        span.className = 'definition';
        span.dataset.rule = rule;
        this.blocks.set(rule, span);
      }
      return span;
    });
    this.target.replaceChildren(...parts);
    this.mark(null);
  }

  // Marks the definitions of the rule (none for null) and says which it is.
  mark(name) {
    const wanted = new Set(name === null ? [] : (this.aliases[name] ?? [name]));
    for (const [rule, span] of this.blocks ?? []) {
      span.classList.toggle('tried', wanted.has(rule));
    }
    this.status.textContent =
      name === null
        ? 'The player marks here the rule being tried.'
        : `The rule being tried: ${[...wanted].join(', ')}.`;
  }
}

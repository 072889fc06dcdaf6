// The player: a build of the current text, event by event, from the runtime's trace. At each
// event it shows what happened in plain words, the cursor's place in the text, the rules being
// tried, the tree as it stands (the nodes that a later rollback removes marked as such) and the
// node pool: the nodes in use, the free list in its order and the pool's two counts.
import { tried_rule } from './notation_view.js';
import { advance, describe, doomed_at, read_trace, replay, rollbacks, tree_of } from './trace.js';
import { show_pool } from './pool_view.js';
import { forest_id } from './tree_data.js';
import { tree_view } from './tree_view.js';

const decoder = new TextDecoder('utf-8');
// The longest text whose build the player records: a trace holds several events a byte. A
// grammar of the user's has no such limit: the module records the first events of its build, as
// many as it gives the player (player_most_events), and counts the rest.
export const longest_traced = { expr: 1044, json: 20000, custom: Infinity };
// The time between two events while playing, in milliseconds, at the speed of 1×; the speed
// menu divides it.
const play_interval = 450;
// The text shown around the cursor, in characters each side.
const context_chars = 50;

export class player_view {
  constructor(core, { elements, names, classify, on_step, on_kind, on_rule = () => {} }) {
    this.core = core;
    this.elements = elements;
    this.names = names;
    this.classify_grammar = classify;
    this.on_step = on_step;
    this.on_kind = on_kind;
    this.on_rule = on_rule; // told the rule that each drawn event is about (or null)
    this.analysis = null;
    this.kind = elements.kind.value;
    this.trace = null; // {events, spans, grammar, text, bytes} of the analysis and kind
    this.step = 0;
    this.timer = 0;
    this.in_view = false;
    this.waiting = false;
    new IntersectionObserver(([entry]) => {
      this.in_view = entry.isIntersecting;
      if (this.in_view && this.waiting) {
        this.show(this.analysis, this.step);
      }
    }).observe(elements.section);
    this.view = new tree_view(elements.tree, {
      kind: 'partial',
      marks_folds: false,
      numbered: true,
      classify: (data) => data.marks ?? '',
      on_select: () => {},
    });
    const { first, back, play, forward, last, slider, kind, speed } = elements;
    speed.addEventListener('change', () => {
      if (this.timer) {
        this.pause();
        this.toggle_play();
      }
    });
    elements.section.addEventListener('keydown', (event) => this.key(event));
    first.addEventListener('click', () => this.go(0));
    back.addEventListener('click', () => this.go(this.step - 1));
    forward.addEventListener('click', () => this.go(this.step + 1));
    last.addEventListener('click', () => this.go(this.events_count()));
    play.addEventListener('click', () => this.toggle_play());
    slider.addEventListener('input', () => this.go(Number(slider.value)));
    kind.addEventListener('change', () => {
      this.set_kind(kind.value);
      this.in_view = true;
      this.show(this.analysis, 0);
      this.on_step(this.step);
    });
  }

  // Plays the build of the tree of kind `kind` (a name from the module's table) from now on.
  set_kind(kind) {
    this.elements.kind.value = kind;
    if (kind !== this.kind) {
      this.kind = kind;
      this.trace = null;
    }
    this.on_kind(kind);
  }

  events_count() {
    return this.trace?.events.length ?? 0;
  }

  toggle_play() {
    if (this.timer) {
      this.pause();
      return;
    }
    if (this.step >= this.events_count()) {
      this.go(0);
    }
    this.elements.play.textContent = '⏸ Pause';
    this.timer = setInterval(
      () => {
        if (this.step >= this.events_count()) {
          this.pause();
        } else {
          this.go(this.step + 1);
        }
      },
      play_interval / Number(this.elements.speed.value),
    );
  }

  // Keys step the player wherever its section has the focus, but in the controls that use the
  // same keys themselves (the slider, the menus, the tree): → and ← one event, Home and End the
  // first and the last, P plays and pauses.
  key(event) {
    const target = event.target;
    if (
      this.trace === null ||
      this.trace.unavailable ||
      event.altKey ||
      event.ctrlKey ||
      event.metaKey ||
      target === this.elements.slider ||
      target.tagName === 'SELECT' ||
      target.closest?.('.tree-scroll')
    ) {
      return;
    }
    const moves = {
      ArrowRight: () => this.go(this.step + 1),
      ArrowLeft: () => this.go(this.step - 1),
      Home: () => this.go(0),
      End: () => this.go(this.events_count()),
      p: () => this.toggle_play(),
      P: () => this.toggle_play(),
    };
    const move = moves[event.key];
    if (move) {
      event.preventDefault();
      move();
    }
  }

  pause() {
    clearInterval(this.timer);
    this.timer = 0;
    this.elements.play.textContent = '▶ Play';
  }

  go(step) {
    const clamped = Math.min(Math.max(step, 0), this.events_count());
    this.step = clamped;
    this.draw();
    this.on_step(clamped);
  }

  // The trace of the analysis's text for the chosen tree, recorded by the module.
  record(analysis) {
    const grammar = analysis.grammar;
    const bytes = analysis.bytes;
    if (typeof this.core.trace_build !== 'function') {
      return { unavailable: 'This build of the module records no traces.' };
    }
    if (bytes.length > longest_traced[grammar]) {
      return {
        unavailable:
          `The player records builds of texts up to ${longest_traced[grammar]} bytes; this one ` +
          `has ${bytes.length}.`,
      };
    }
    try {
      // A grammar of the user's is recorded in the worker, both kinds ahead (grammar_view.js).
      const recorded =
        analysis.recorded?.[this.kind] ??
        this.core.trace_build(grammar === 'json', this.kind, analysis.text);
      this.format ??= this.core.trace_format();
      const events = read_trace(recorded.events, recorded.released, this.format, recorded.items);
      return {
        events,
        // The build's events, those the recording did not keep included.
        total: recorded.total_events ?? events.length,
        spans: rollbacks(events),
        grammar,
        text: analysis.text,
        bytes,
        matched: recorded.matched,
      };
    } catch (error) {
      return { unavailable: `The trace could not be recorded: ${error.message}.` };
    }
  }

  // Shows the build of `analysis` at event `step` (null: where the player stands; past the
  // last event: the finished build).
  show(analysis, step) {
    if (analysis !== this.analysis) {
      this.pause();
      this.analysis = analysis;
      this.trace = null;
      // A new text's build is shown from its start unless a step is asked for.
      this.step = 0;
    }
    // Recording and replaying a build costs a redraw's time again: unless a step is asked for,
    // it waits for a task of its own, and while the player is out of view until it comes into
    // view.
    const asked = step !== null && step !== undefined;
    if (!asked && this.trace === null && analysis !== null && !analysis.refused) {
      this.waiting = true;
      this.elements.event.textContent = this.in_view
        ? 'Recording the build ...'
        : 'The build is recorded when the player comes into view.';
      this.set_enabled(false);
      this.view.draw(null, '', { no_tree: 'No build shown yet.' });
      this.clear_side();
      if (this.in_view) {
        clearTimeout(this.soon);
        this.soon = setTimeout(() => {
          if (this.waiting && this.analysis === analysis) {
            this.show(analysis, this.step);
          }
        }, 0);
      }
      return;
    }
    this.waiting = false;
    if (analysis === null || analysis.refused) {
      this.trace = null;
      this.elements.event.textContent =
        analysis === null
          ? 'Reading the text ...'
          : analysis.grammar === 'custom'
            ? 'No build: the grammar does not load.'
            : 'No build: the text is refused.';
      this.set_enabled(false);
      this.view.draw(null, '', { no_tree: 'No build to show.' });
      this.clear_side();
      return;
    }
    if (this.trace === null) {
      this.trace = this.record(analysis);
    }
    if (this.trace.unavailable) {
      this.elements.event.textContent = this.trace.unavailable;
      this.set_enabled(false);
      this.view.draw(null, '', { no_tree: 'No build to show.' });
      this.clear_side();
      return;
    }
    this.set_enabled(true);
    this.show_limit();
    this.step = Math.min(step ?? this.step, this.events_count());
    this.draw();
  }

  // Says, when the recording kept only the first events of the build, how many and why.
  show_limit() {
    const { limit } = this.elements;
    const { events, total } = this.trace ?? {};
    const cut = limit && this.trace && !this.trace.unavailable && total > events.length;
    if (!limit) {
      return;
    }
    limit.hidden = !cut;
    limit.textContent = cut
      ? `The player holds the first ${events.length.toLocaleString('en')} of this build's ` +
        `${total.toLocaleString('en')} events, so its last event here is not the end of the ` +
        'build. A build of a grammar of your own is recorded up to ' +
        `${this.core.player_most_events.toLocaleString('en')} events: the page keeps every ` +
        "event of both trees' builds, some 250 bytes each, and a step back or a jump replays " +
        'the build up to it, so that a longer recording would take a large part of the ' +
        "page's memory and slow every such step. A shorter text plays in full."
      : '';
  }

  set_enabled(enabled) {
    const { first, back, play, forward, last, slider, speed, limit } = this.elements;
    if (!enabled && limit) {
      limit.hidden = true;
    }
    for (const control of [first, back, play, forward, last, slider, speed]) {
      this.disable(control, !enabled);
    }
    if (!enabled) {
      this.elements.count.textContent = '';
    }
  }

  // A control that does nothing where the player stands is disabled; should it have the focus,
  // the focus goes to the player's section, whose keys still step.
  disable(control, disabled) {
    if (disabled && document.activeElement === control) {
      this.elements.section.focus({ preventScroll: true });
    }
    control.disabled = disabled;
  }

  // What the finished build comes to, as the page's verdict on the text says.
  finished() {
    const { analysis, trace } = this;
    if (analysis.accepted) {
      return 'The build is finished: the whole text matched, and this is its tree.';
    }
    if (!trace.matched) {
      return analysis.grammar === 'expr'
        ? 'The build is finished: the text does not begin with an expression, so no tree is ' +
            'kept; the console rejects it.'
        : analysis.grammar === 'json'
          ? 'The build is finished: the text is not JSON, so no tree is kept; the error report ' +
            'above says where it went wrong.'
          : 'The build is finished: the entry rule does not match all of the text, so no tree ' +
            'is kept; the error report above says where it went wrong.';
    }
    const end = analysis.trees?.[this.kind]?.end ?? trace.bytes.length;
    const quoted = (begin, stop) => {
      const part = decoder.decode(trace.bytes.subarray(begin, stop));
      return part.length > 40 ? `${part.slice(0, 40)}…` : part;
    };
    return (
      `The build is finished: it matched the prefix \`${quoted(0, end)}\`; the console rejects ` +
      `the rest (\`${quoted(end, trace.bytes.length)}\`), as the error report above says.`
    );
  }

  clear_side() {
    const { text, stack, pool, free } = this.elements;
    text.textContent = '';
    stack.replaceChildren();
    pool.textContent = '';
    free.textContent = '';
  }

  // The state after `count` events of the trace: the last state replayed, brought forward when
  // the player moved forward, or replayed afresh. It holds until the next call.
  state_at(count) {
    const { events } = this.trace;
    const last = this.replayed;
    if (last && last.events === events && last.count <= count) {
      advance(last.state, events, last.count, count);
      last.count = count;
      return last.state;
    }
    this.replayed = { events, count, state: replay(events, count) };
    return this.replayed.state;
  }

  // The state after `this.step` events, drawn.
  draw() {
    const trace = this.trace;
    if (!trace || trace.unavailable) {
      return;
    }
    const { events, spans } = trace;
    const names = this.names(trace.grammar);
    const count = this.step;
    const { slider, count: counter, event: told } = this.elements;
    slider.max = String(events.length);
    slider.value = String(count);
    slider.setAttribute('aria-valuetext', `event ${count} of ${events.length}`);
    counter.textContent = `${count} / ${events.length}`;
    const { first, back, forward, last } = this.elements;
    this.disable(first, count === 0);
    this.disable(back, count === 0);
    this.disable(forward, count === events.length);
    this.disable(last, count === events.length);
    const state = this.state_at(count);
    const event = events[count - 1];
    const source = { slice: (begin, end) => decoder.decode(trace.bytes.subarray(begin, end)) };
    if (count === 0) {
      told.textContent = `Before the build of the ${this.kind} tree: no rule tried, no node made.`;
    } else {
      const fold = event.step === 'fold' ? state.last_fold : {};
      const text = describe(event, names, source.slice(0, trace.bytes.length), fold);
      // The end of the recording is the end of the build only when it kept every event.
      const done =
        count === events.length && trace.total === events.length ? ` ${this.finished()}` : '';
      told.textContent = `Event ${count}: ${text}.${done}`;
    }

    // The tree as it stands, with the marks of this event.
    const doomed = doomed_at(spans, count);
    const tree = tree_of(state, names);
    const current = event?.node ?? -1;
    const mark = (node) => {
      const marks = [];
      if (node.id === forest_id) {
        marks.push('forest');
      } else if (!node.kept && !node.leaf) {
        marks.push('open');
      }
      if (doomed.has(node.number)) {
        marks.push('doomed');
      }
      if (node.number === current) {
        marks.push('current');
      }
      const extra = this.classify_grammar(trace.grammar, node);
      if (extra) {
        marks.push(extra);
      }
      node.marks = marks.join(' ');
      node.index = node.number;
      node.children.forEach(mark);
    };
    if (tree !== null) {
      mark(tree);
    }
    this.view.draw(tree, source, { no_tree: 'No node linked yet.' });

    this.draw_text(state.cursor);
    this.draw_stack(state.stack, names);
    this.on_rule(tried_rule(event, state, names));
    const in_use = state.nodes.filter((node) => node?.in_use).length;
    show_pool(this.elements.pool, {
      in_use,
      allocated_count: state.allocated_count,
      free_count: state.free_count,
    });
    this.elements.free.textContent =
      state.free.length === 0 ? 'empty' : state.free.map((number) => `#${number}`).join(' → ');
  }

  // The text around the cursor, the cursor's character marked.
  draw_text(cursor) {
    const { bytes } = this.trace;
    const before = decoder.decode(bytes.subarray(0, cursor));
    const at_end = cursor >= bytes.length;
    const rest = decoder.decode(bytes.subarray(cursor));
    const head = before.length > context_chars ? `…${before.slice(-context_chars)}` : before;
    const here = at_end ? ' ' : [...rest][0];
    const tail = rest.slice(here.length);
    const mark = document.createElement('mark');
    mark.className = 'cursor';
    mark.textContent = here;
    const target = this.elements.text;
    target.replaceChildren(
      head,
      mark,
      tail.length > context_chars ? `${tail.slice(0, context_chars)}…` : tail,
    );
    target.setAttribute(
      'aria-label',
      `The cursor stands at byte ${cursor}${at_end ? ', the end of the text' : ''}`,
    );
  }

  draw_stack(stack, names) {
    const items = stack.map(({ rule, leaf, plain, name, begin }) => {
      const item = document.createElement('li');
      const kind = leaf ? ' (leaf)' : plain ? ' (builds no node)' : '';
      item.textContent = `${name ?? names[rule] ?? `rule ${rule}`}${kind} from byte ${begin}`;
      return item;
    });
    if (items.length === 0) {
      const item = document.createElement('li');
      item.className = 'none';
      item.textContent = 'none';
      items.push(item);
    }
    this.elements.stack.replaceChildren(...items);
  }
}

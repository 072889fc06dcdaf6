// Draws one tree as a node-link diagram (SVG), laid out as a tidy tree by d3-hierarchy. Inner
// nodes show their rule names, leaves their text. In the parse tree, nodes with exactly one child
// are marked as folded: the syntax-tree builder collapses each of them into that child.
//
// The whole tree is laid out and all its links are drawn, as one path. The node shapes are drawn
// for the part around the visible window only, and redrawn as it scrolls: the browser lays out a
// few hundred shapes in a frame, not thousands. The drawing's elements are made once and reused.
//
// The view's parts: tree_layout.js (layout), tree_drawing.js (the shapes on the page),
// tree_overview.js, tree_selection.js (selection and keys), tree_export.js (SVG and PNG).
import { collapsed_for } from './tree_data.js';
import { drawing_methods, new_shapes, svg_namespace } from './tree_drawing.js';
import { export_methods } from './tree_export.js';
import { child_count, layout_methods, margin } from './tree_layout.js';
import { overview_methods } from './tree_overview.js';
import { selection_methods } from './tree_selection.js';

export { tree_style } from './tree_style.js';

const zoom_range = [0.02, 4];
// Fit shrinks a drawing no further than to labels of this many pixels.
const readable_font = 8;
// The SVG's width and height are multiples of this.
const svg_step = 1024;

export class tree_view {
  // `kind` names the tree (a kind of the module's tables, or 'partial'); `marks_folds` marks the
  // nodes that have exactly one child, which the syntax tree folds away (true for every such
  // node, or a function of a node's data that says whether its rule folds it). `classify(data)` gives a node's classes
  // besides node/inner/leaf/folded. `on_select(node)` hears of every change of the selected node
  // (null when none), a node being {id, name, label, begin, end, folded, data}; `on_layout()` of
  // every new layout (zoom, collapse). `overview` is a canvas that shows the whole tree small,
  // with the window's place.
  constructor(
    container,
    {
      kind,
      marks_folds = false,
      numbered = false,
      classify = () => '',
      on_select,
      on_layout = () => {},
      overview,
      budget = 4000,
    },
  ) {
    this.container = container;
    this.kind = kind;
    this.marks_folds = marks_folds;
    // Labels begin with the node's number in the pool ("#3 atom"), as a trace names nodes.
    this.numbered = numbered;
    this.classify = classify;
    this.on_select = on_select;
    this.on_layout = on_layout;
    this.overview = overview ?? null;
    // The most nodes that opening a subtree shows at once.
    this.budget = budget;
    this.scale = 1;
    this.data = null;
    this.text = '';
    // The pre-order indices (in the whole tree) of the nodes whose subtrees are hidden.
    this.collapsed = new Set();
    this.nodes = [];
    this.selected = -1;
    // The drawing, made once: its size changes, its links path and its node shapes are reused.
    this.svg = document.createElementNS(svg_namespace, 'svg');
    this.svg.setAttribute('role', 'img');
    this.links = document.createElementNS(svg_namespace, 'path');
    this.links.setAttribute('class', 'links');
    this.shapes = document.createElementNS(svg_namespace, 'g');
    this.shapes.setAttribute('class', 'nodes');
    this.svg.append(this.links, this.shapes);
    this.frame = document.createElement('div');
    this.frame.className = 'drawing';
    this.frame.append(this.svg);
    this.shown = new Map(); // node index -> its shape in the drawing
    this.fill_pending = 0;
    this.spare = []; // shapes out of the drawing
    this.drawn = {};
    this.no_tree = document.createElement('p');
    this.no_tree.className = 'no-tree';
    this.no_tree.textContent = 'No tree.';
    this.window_pending = false;
    // The visible window, kept from scroll and resize events so that drawing never waits for
    // the browser to lay out what it has just been given.
    this.viewport = { x: 0, y: 0, width: container.clientWidth, height: container.clientHeight };
    new ResizeObserver(([entry]) => {
      this.viewport.width = entry.contentRect.width;
      this.viewport.height = entry.contentRect.height;
      this.draw_shapes({ soon: true, budget: new_shapes });
      this.draw_overview();
    }).observe(container);
    container.addEventListener(
      'scroll',
      () => {
        this.viewport.x = container.scrollLeft;
        this.viewport.y = container.scrollTop;
        if (!this.window_pending) {
          this.window_pending = true;
          requestAnimationFrame(() => {
            this.window_pending = false;
            this.draw_shapes();
            this.draw_overview();
          });
        }
      },
      { passive: true },
    );
    container.addEventListener('pointerover', (event) => {
      const element = event.target.closest?.('g.node');
      if (element) {
        this.select(Number(element.dataset.i), { scroll: false });
      }
    });
    container.addEventListener('pointerleave', () => {
      if (document.activeElement !== container) {
        this.select(-1);
      }
    });
    container.addEventListener('click', (event) => {
      const element = event.target.closest?.('g.node');
      if (element) {
        container.focus({ preventScroll: true });
        this.select(Number(element.dataset.i), { scroll: false });
      }
    });
    container.addEventListener('dblclick', (event) => {
      const element = event.target.closest?.('g.node');
      if (element) {
        this.toggle(Number(element.dataset.i));
      }
    });
    this.overview?.addEventListener('click', (event) => {
      // The overview's point, as a place in the drawing: the window is centred there.
      const box = this.overview.getBoundingClientRect();
      const factor = this.overview_factor ?? 1;
      const x = (event.clientX - box.left) / factor;
      const y = (event.clientY - box.top) / factor;
      this.container.scrollLeft = x - this.viewport.width / 2;
      this.container.scrollTop = y - this.viewport.height / 2;
    });
    container.addEventListener('focus', () => {
      if (this.selected < 0 && this.nodes.length > 0) {
        this.select(0);
      }
    });
    container.addEventListener('keydown', (event) => this.navigate(event));
  }

  // `data` is the root of a tree from read_tree, or null; `collapsed` the pre-order indices of
  // the nodes shown with their subtrees hidden; `no_tree` what to say when there is no tree.
  draw(data, text, { collapsed = new Set(), no_tree = 'No tree.' } = {}) {
    this.data = data;
    this.text = text;
    this.collapsed = collapsed;
    this.no_tree.textContent = no_tree;
    this.redraw();
  }

  // Lays out and draws the tree again, after a change of zoom or of what is collapsed; the
  // selected node stays selected when it is still shown.
  redraw() {
    const selected = this.nodes[this.selected]?.data ?? null;
    this.selected = -1;
    this.nodes = [];
    if (this.data === null) {
      this.draw_shapes();
      this.container.replaceChildren(this.no_tree);
      this.draw_overview();
      this.on_layout();
      return;
    }
    const start = performance.now();
    this.layout(this.data, this.text);
    const laid_out = performance.now();
    performance.measure('tree layout', { start, end: laid_out });
    // The frame takes the tree's size and clips the SVG, which grows and shrinks in steps only:
    // a new size of the SVG itself has the browser lay out everything in it again.
    const drawn = this.drawn;
    if (drawn.width !== this.width || drawn.height !== this.height) {
      this.frame.style.width = `${this.width}px`;
      this.frame.style.height = `${this.height}px`;
      drawn.width = this.width;
      drawn.height = this.height;
    }
    const [svg_width, svg_height] = [this.width, this.height].map(
      (size) => Math.ceil(size / svg_step) * svg_step,
    );
    if (drawn.svg_width !== svg_width || drawn.svg_height !== svg_height) {
      this.svg.setAttribute('width', svg_width);
      this.svg.setAttribute('height', svg_height);
      drawn.svg_width = svg_width;
      drawn.svg_height = svg_height;
    }
    if (drawn.font !== this.sizes.font) {
      this.svg.setAttribute('font-size', this.sizes.font);
      drawn.font = this.sizes.font;
    }
    this.svg.setAttribute('aria-label', `${this.kind} tree, ${this.nodes.length} nodes`);
    if (this.container.firstChild !== this.frame) {
      this.container.replaceChildren(this.frame);
    }
    // A tree wider than the window, not scrolled yet: start with its root in view. The browser
    // lays the page out to scroll; that comes before the new shapes, which it would lay out too.
    const { x, width } = this.viewport;
    if (x === 0 && this.width > width) {
      this.viewport.x = Math.round(
        Math.min(Math.max(this.nodes[0].x - width / 2, 0), this.width - width),
      );
      if (this.viewport.x !== 0) {
        this.container.scrollLeft = this.viewport.x;
      }
    }
    const links = this.link_path();
    if (drawn.links !== links) {
      this.links.setAttribute('d', links);
      drawn.links = links;
    }
    this.draw_shapes({ soon: true, budget: new_shapes });
    this.draw_overview();
    performance.measure('tree drawing', { start: laid_out });
    if (selected !== null) {
      const again = this.nodes.find((node) => node.data === selected);
      if (again) {
        this.select(again.index, { scroll: false });
      }
    }
    this.on_layout();
  }

  // Hides or shows the subtree of the node with layout index `index`.
  toggle(index) {
    const node = this.nodes[index];
    if (!node || child_count(node.data) === 0) {
      return;
    }
    const key = node.data.index;
    if (this.collapsed.has(key)) {
      this.collapsed.delete(key);
      // A large subtree opens level by level as far as the budget goes, its children shown
      // even when there are more of them.
      for (const below of collapsed_for(node.data, this.budget)) {
        if (below !== key) {
          this.collapsed.add(below);
        }
      }
      if (child_count(node.data) > this.budget) {
        for (const child of node.data.children) {
          if (child_count(child) > 0) {
            this.collapsed.add(child.index);
          }
        }
      }
    } else {
      this.collapsed.add(key);
    }
    this.redraw();
    this.select(this.nodes.findIndex((shown) => shown.data === node.data));
  }

  // Shows every node, or for a tree larger than four budgets as many levels as those allow;
  // returns what it did, in words.
  expand_all() {
    if (this.data === null) {
      return '';
    }
    const limit = 4 * this.budget;
    const size = this.data.size ?? 0;
    this.collapsed = size > limit ? collapsed_for(this.data, limit) : new Set();
    this.redraw();
    if (this.collapsed.size === 0) {
      return `Expanded: all ${this.nodes.length} nodes are shown.`;
    }
    return (
      `Expanded as far as ${limit} nodes: ${this.nodes.length} of the tree's ${size} nodes are ` +
      `shown, level by level from the root; the ${this.collapsed.size} subtrees marked + stay ` +
      'collapsed (Enter or a double click opens one).'
    );
  }

  // Zoom: the sizes of the drawing times `scale`, within the zoom range.
  zoom_to(scale) {
    const clamped = Math.min(Math.max(scale, zoom_range[0]), zoom_range[1]);
    if (clamped !== this.scale) {
      this.scale = clamped;
      this.redraw();
    }
  }

  // The zoom at which the tree fits the window, never larger than 1 nor smaller than a readable
  // scale (labels of `readable_font` pixels). A tree that fits only below that scale has its
  // deeper levels collapsed, as many as it takes; one that is too wide even with a single level
  // below its root is shown at the readable scale. Returns what it did, in words.
  fit() {
    if (this.nodes.length === 0) {
      return '';
    }
    // The window: its width, and the height that the box grows to at most (70% of the window's).
    const room_width = this.container.clientWidth - 2 - 2 * margin;
    const room_height = window.innerHeight * 0.7 - 2 - 2 * margin;
    const kept = this.collapsed;
    const saved_scale = this.scale;
    // The zoom at which the tree with `collapsed` fits, and the smallest readable one: the
    // drawing's size at zoom 1 without its margins, which do not zoom.
    const measure = (collapsed) => {
      this.collapsed = collapsed;
      this.scale = 1;
      this.layout(this.data, this.text);
      const width = this.width - 2 * margin;
      const height = this.height - 2 * margin;
      return {
        scale: Math.min(1, room_width / width, room_height / height),
        readable: readable_font / this.sizes.font,
        width,
      };
    };
    const whole = measure(kept);
    const shown = this.nodes;
    const depth = Math.max(...shown.map((node) => node.depth));
    const pct = (scale) => `${Math.round(scale * 100)}%`;
    if (whole.scale >= whole.readable) {
      this.collapsed = kept;
      this.scale = saved_scale;
      this.zoom_to(whole.scale);
      this.redraw();
      return `Fitted: the tree shown at ${pct(this.scale)}.`;
    }
    // The most levels that fit at a readable zoom: fewer levels are never wider nor higher.
    const down_to = (level) => {
      const collapsed = new Set(kept);
      for (const node of shown) {
        if (node.depth === level && node.children) {
          collapsed.add(node.data.index);
        }
      }
      return collapsed;
    };
    let [low, high] = [0, depth - 1];
    let best = null;
    while (low <= high) {
      const level = (low + high) >> 1;
      const collapsed = down_to(level);
      const fits = measure(collapsed);
      if (fits.scale >= fits.readable && level >= 1) {
        best = { level, collapsed, scale: fits.scale };
        low = level + 1;
      } else if (level < 1) {
        low = level + 1;
      } else {
        high = level - 1;
      }
    }
    if (best !== null) {
      this.collapsed = best.collapsed;
      this.scale = best.scale;
      this.redraw();
      return (
        `Fitted at ${pct(this.scale)}: the top ${best.level + 1} of the ${depth + 1} levels; ` +
        'the subtrees below them are collapsed (marked +; Enter or a double click opens one), ' +
        'since the whole tree would fit only below a readable size.'
      );
    }
    this.collapsed = kept;
    this.scale = Math.max(whole.readable, whole.scale);
    this.redraw();
    return (
      `Shown at ${pct(this.scale)}, the smallest readable zoom: the tree is ` +
      `${Math.round(whole.width * this.scale)} px wide even so, for a window of ` +
      `${Math.round(room_width)} px, and collapsing its levels would not narrow it enough; ` +
      'scroll sideways or use the overview.'
    );
  }
}

Object.assign(
  tree_view.prototype,
  layout_methods,
  drawing_methods,
  overview_methods,
  selection_methods,
  export_methods,
);

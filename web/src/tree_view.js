// Draws one tree as a node-link diagram (SVG), laid out as a tidy tree by d3-hierarchy. Inner
// nodes show their rule names, leaves their text. In the parse tree, nodes with exactly one child
// are marked as folded: the syntax-tree builder collapses each of them into that child.
//
// The whole tree is laid out and all its links are drawn, as one path. The node shapes are drawn
// for the part around the visible window only, and redrawn as it scrolls: the browser lays out a
// few hundred shapes in a frame, not thousands. The drawing's elements are made once and reused.
import { hierarchy, tree } from 'd3-hierarchy';
import { collapsed_for } from './tree_data.js';

// The drawing's own style, inside the SVG, so that an exported SVG looks the same as the page.
export const tree_style = `
.links { fill: none; stroke: #8a8fa3; stroke-width: 1; }
.node rect { fill: #ffffff; stroke: #3b4157; stroke-width: 1.2; }
.node.leaf rect { fill: #e7f0ff; }
.node.operator rect { fill: #fff1d6; }
.node.folded rect { fill: #f1f1f1; stroke: #9a9a9a; stroke-dasharray: 3 2; }
.node.folded text { fill: #6b6b6b; font-style: italic; }
.node.collapsed rect { stroke-width: 2.4; fill: #eef0f6; }
.node.open rect { stroke-dasharray: 2 2; }
.node.doomed rect { fill: #fde2e1; stroke: #b3261e; stroke-dasharray: 4 2; }
.node.current rect { stroke: #1f5fbf; stroke-width: 3; }
.node.selected rect { stroke: #c8102e; stroke-width: 2.5; }
.node text { font-family: ui-monospace, "DejaVu Sans Mono", monospace; fill: #1d2233;
  text-anchor: middle; dominant-baseline: central; }
`;

// Sizes in pixels at zoom 1; deep trees get a compact form so that they stay a scroll away.
const regular = { level: 46, height: 22, font: 12, char: 7.3, padding: 12, gap: 6, cousin_gap: 14 };
const compact = { level: 20, height: 14, font: 10, char: 6.1, padding: 6, gap: 3, cousin_gap: 6 };
const zoom_range = [0.02, 4];
// The blank around a drawing, in pixels at every zoom.
const margin = 4;
// A leaf's text longer than this is cut short in its shape.
const longest_label = 40;

// A node's number of children, whether the tree makes its children lazily or not.
function child_count(data) {
  return data.child_count ?? data.children.length;
}

function scaled(sizes, scale) {
  return Object.fromEntries(Object.entries(sizes).map(([key, value]) => [key, value * scale]));
}

function escape_text(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
}

function round(value) {
  return Math.round(value * 10) / 10;
}

const svg_namespace = 'http://www.w3.org/2000/svg';
// New node shapes that a redraw makes at most in one frame, per tree.
const new_shapes = 30;
// The SVG's width and height are multiples of this.
const svg_step = 1024;

// One node's shape, <g><rect/><text/></g>, kept for reuse; it remembers what it shows so that a
// redraw writes only what changed. Rectangle and text are placed by their own coordinates: a
// transform on every group would give the browser a transform node per shape to keep.
class shape {
  constructor() {
    this.g = document.createElementNS(svg_namespace, 'g');
    this.rect = document.createElementNS(svg_namespace, 'rect');
    this.rect.setAttribute('rx', '4');
    this.text = document.createElementNS(svg_namespace, 'text');
    this.label = document.createTextNode('');
    this.text.append(this.label);
    this.g.append(this.rect, this.text);
    this.shown = {};
  }

  show(node, selected, height) {
    const shown = this.shown;
    const classes = selected ? `${node.classes} selected` : node.classes;
    if (shown.classes !== classes) {
      this.g.setAttribute('class', classes);
      shown.classes = classes;
    }
    if (shown.index !== node.index) {
      this.g.dataset.i = node.index;
      shown.index = node.index;
    }
    if (shown.x !== node.x || shown.width !== node.width) {
      this.rect.setAttribute('x', round(node.x - node.width / 2));
      this.rect.setAttribute('width', round(node.width));
      this.text.setAttribute('x', node.x);
      shown.x = node.x;
      shown.width = node.width;
    }
    if (shown.y !== node.y || shown.height !== height) {
      this.rect.setAttribute('y', round(node.y - height / 2));
      this.rect.setAttribute('height', height);
      this.text.setAttribute('y', node.y);
      shown.y = node.y;
      shown.height = height;
    }
    if (shown.label !== node.label) {
      this.label.data = node.label;
      shown.label = node.label;
    }
  }
}

export class tree_view {
  // `kind` names the tree ('parse', 'syntax', 'partial'); `marks_folds` marks the nodes that have
  // exactly one child, which the syntax tree folds away. `classify(data)` gives a node's classes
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

  // Shows every node, or for a tree larger than four budgets as many levels as those allow.
  expand_all() {
    const size = this.data?.size ?? 0;
    this.collapsed = size > 4 * this.budget ? collapsed_for(this.data, 4 * this.budget) : new Set();
    this.redraw();
  }

  // Zoom: the sizes of the drawing times `scale`, within the zoom range.
  zoom_to(scale) {
    const clamped = Math.min(Math.max(scale, zoom_range[0]), zoom_range[1]);
    if (clamped !== this.scale) {
      this.scale = clamped;
      this.redraw();
    }
  }

  // The zoom at which the whole tree fits the window's width (and its height, when the tree is
  // not higher than wide), never larger than 1.
  fit() {
    if (this.nodes.length === 0) {
      return;
    }
    // The drawing's size at zoom 1 without its margins, which do not zoom; the window's likewise.
    const width = (this.width - 2 * margin) / this.scale;
    const height = (this.height - 2 * margin) / this.scale;
    const by_width = (this.container.clientWidth - 2 - 2 * margin) / width;
    const by_height = (this.container.clientHeight - 2 - 2 * margin) / height;
    this.zoom_to(Math.min(1, height < width ? Math.min(by_width, by_height) : by_width));
  }

  // Selects the node of the whole tree `data` (from read_tree, with parents), opening its
  // collapsed ancestors first; null clears the selection.
  select_data(data, { report = true } = {}) {
    if (data === null) {
      this.select(-1, { report });
      return;
    }
    let opened = false;
    for (let at = data.parent; at; at = at.parent) {
      opened = this.collapsed.delete(at.index) || opened;
    }
    if (opened) {
      this.redraw();
    }
    this.select(
      this.nodes.findIndex((node) => node.data === data),
      { report },
    );
  }

  // The whole tree small, on the overview canvas, with the window as a rectangle; shown only
  // when the tree does not fit the window.
  draw_overview() {
    const canvas = this.overview;
    if (!canvas) {
      return;
    }
    // Drawn when the page is idle: a redraw's frame has better things to do.
    cancelIdleCallback(this.overview_pending ?? 0);
    this.overview_pending = requestIdleCallback(() => this.draw_overview_now(), { timeout: 300 });
  }

  draw_overview_now() {
    const canvas = this.overview;
    // The window's height is that of the tree up to the box's largest (70% of the window).
    const fits =
      this.nodes.length === 0 ||
      (this.width <= this.viewport.width + 1 && this.height <= window.innerHeight * 0.7);
    canvas.hidden = fits;
    if (fits) {
      return;
    }
    const width = canvas.clientWidth || 300;
    const factor = Math.min(width / this.width, 120 / this.height);
    this.overview_factor = factor;
    const height = Math.max(Math.ceil(this.height * factor), 8);
    if (canvas.width !== Math.round(width) || canvas.height !== height) {
      canvas.width = Math.round(width);
      canvas.height = height;
    }
    const context = canvas.getContext('2d');
    context.fillStyle = '#ffffff';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = '#3b4157';
    for (const node of this.nodes) {
      context.fillRect(
        (node.x - node.width / 2) * factor,
        node.y * factor - 1,
        Math.max(node.width * factor, 1),
        2,
      );
    }
    const { x, y, width: seen_width, height: seen_height } = this.viewport;
    context.strokeStyle = '#c8102e';
    context.lineWidth = 2;
    context.strokeRect(
      x * factor + 1,
      y * factor + 1,
      seen_width * factor - 2,
      seen_height * factor - 2,
    );
  }

  // Lays the tree out: every node gets its label, classes, size and position, in pre-order.
  layout(data, text) {
    const root = hierarchy(data, (node) =>
      !this.collapsed.has(node.index) && child_count(node) > 0 ? node.children : null,
    );
    const sizes = scaled(root.height > 40 ? compact : regular, this.scale);
    const nodes = [];
    root.eachBefore((node) => {
      const { name, begin, end } = node.data;
      const count = child_count(node.data);
      const hidden = count > 0 && !node.children;
      if (name !== undefined) {
        node.label = hidden ? `${name} +${(node.data.size ?? 1) - 1}` : name;
      } else {
        const leaf = text.slice(begin, end);
        node.label = leaf.length > longest_label ? `${leaf.slice(0, longest_label - 1)}…` : leaf;
      }
      if (this.numbered && node.data.number !== undefined) {
        node.label = `#${node.data.number} ${node.label}`;
      }
      node.width = Math.max(node.label.length * sizes.char + sizes.padding, sizes.height);
      node.folded = this.marks_folds && count === 1;
      const extra = this.classify(node.data);
      node.classes = `node ${count > 0 || name !== undefined ? 'inner' : 'leaf'}${
        node.folded ? ' folded' : ''
      }${hidden ? ' collapsed' : ''}${extra ? ` ${extra}` : ''}`;
      node.index = nodes.length;
      nodes.push(node);
    });
    tree()
      .nodeSize([1, sizes.level])
      .separation(
        (a, b) => (a.width + b.width) / 2 + (a.parent === b.parent ? sizes.gap : sizes.cousin_gap),
      )(root);

    let left = Infinity;
    let right = -Infinity;
    for (const node of nodes) {
      left = Math.min(left, node.x - node.width / 2);
      right = Math.max(right, node.x + node.width / 2);
    }
    const half = sizes.height / 2;
    for (const node of nodes) {
      node.x = round(node.x + margin - left);
      node.y = round(node.y + margin + half);
    }
    this.sizes = sizes;
    this.width = Math.ceil(right - left + 2 * margin);
    this.height = Math.ceil(root.height * sizes.level + sizes.height + 2 * margin);
    this.nodes = nodes;
  }

  // Every link, parent's bottom to child's top, as the commands of one path.
  link_path() {
    const half = this.sizes.height / 2;
    const parts = [];
    for (const node of this.nodes) {
      if (node.parent) {
        parts.push(`M${node.parent.x} ${node.parent.y + half}L${node.x} ${node.y - half}`);
      }
    }
    return parts.join('');
  }

  // The SVG: the links as one path and the given node shapes, with its style, standing alone.
  markup(shapes) {
    return (
      `<svg xmlns="http://www.w3.org/2000/svg" width="${this.width}" ` +
      `height="${this.height}" viewBox="0 0 ${this.width} ${this.height}" ` +
      `font-size="${this.sizes.font}" role="img" ` +
      `aria-label="${this.kind} tree, ${this.nodes.length} nodes">` +
      `<style>${tree_style}</style><rect width="100%" height="100%" fill="#fff"/>` +
      `<path class="links" d="${this.link_path()}"/><g class="nodes">${shapes}</g></svg>`
    );
  }

  shape_markup(nodes) {
    const { height } = this.sizes;
    let shapes = '';
    for (const node of nodes) {
      shapes +=
        `<g class="${node.classes}" data-i="${node.index}" ` +
        `transform="translate(${node.x} ${node.y})"><rect x="${round(-node.width / 2)}" ` +
        `y="${-height / 2}" width="${round(node.width)}" height="${height}" rx="4"/>` +
        `<text>${escape_text(node.label)}</text></g>`;
    }
    return shapes;
  }

  // Draws the shapes of the nodes in and around the visible window, a quarter of its width and
  // height on every side: the browser lays out a few hundred shapes in a frame, not thousands.
  // Shapes are kept by node index, so that a node still in the window keeps its shape and a
  // scroll or a redraw of a similar tree writes little; they stay in pre-order. A redraw makes
  // at most `budget` new shapes, with `soon` only for nodes in view; the rest follow in later
  // idle times, so that no frame lays out more new shapes than it has time for.
  draw_shapes({ soon = false, budget = Infinity } = {}) {
    cancelIdleCallback(this.fill_pending);
    const { x, y, width, height: window_height } = this.viewport;
    const side = Math.max(width / 4, 80);
    const above = Math.max(window_height / 4, 40);
    const [left, right, top, bottom] = [
      x - side,
      x + width + side,
      y - above,
      y + window_height + above,
    ];
    // In view: the node's centre at most half a shape's width or height off the window.
    const [view_left, view_right, view_top, view_bottom] = [
      x - 32,
      x + width + 32,
      y - 16,
      y + window_height + 16,
    ];
    const height = this.sizes?.height;
    const shown = new Map();
    let postponed = false;
    let next = this.shapes.firstChild;
    for (const node of this.nodes) {
      if (!(node.x > left && node.x < right && node.y > top && node.y < bottom)) {
        continue;
      }
      let kept = this.shown.get(node.index);
      if (kept) {
        this.shown.delete(node.index);
      } else if (
        budget === 0 ||
        (soon &&
          !(node.x > view_left && node.x < view_right && node.y > view_top && node.y < view_bottom))
      ) {
        postponed = true;
        continue;
      } else {
        kept = this.spare.pop() ?? new shape();
        --budget;
      }
      kept.show(node, node.index === this.selected, height);
      if (kept.g === next) {
        next = next.nextSibling;
      } else {
        this.shapes.insertBefore(kept.g, next);
      }
      shown.set(node.index, kept);
    }
    for (const unused of this.shown.values()) {
      unused.g.remove();
      this.spare.push(unused);
    }
    this.shown = shown;
    if (postponed) {
      this.fill_pending = requestIdleCallback(() => this.draw_shapes({ budget: new_shapes }), {
        timeout: 200,
      });
    }
  }

  // The complete drawing, every node shape included, as standalone SVG markup.
  whole_svg() {
    return this.nodes.length === 0 ? '' : this.markup(this.shape_markup(this.nodes));
  }

  // The complete drawing as a PNG image (a Blob), drawn from the same SVG markup; a drawing
  // larger than a canvas may be is scaled down to fit.
  async png_blob() {
    const markup = this.whole_svg();
    if (markup === '') {
      return null;
    }
    const largest = 16000;
    const factor = Math.min(2, largest / this.width, largest / this.height);
    const image = new Image();
    const url = URL.createObjectURL(new Blob([markup], { type: 'image/svg+xml' }));
    try {
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.round(this.width * factor));
      canvas.height = Math.max(1, Math.round(this.height * factor));
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0, canvas.width, canvas.height);
      return await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
    } finally {
      URL.revokeObjectURL(url);
    }
  }

  // Selects the node with pre-order index `index` (-1: none) and reports it, unless told not to.
  select(index, { scroll = true, report = true } = {}) {
    if (index === this.selected) {
      return;
    }
    const height = this.sizes?.height;
    const previous = this.shown.get(this.selected);
    this.selected = index;
    previous?.show(this.nodes[previous.shown.index], false, height);
    const node = this.nodes[index];
    if (node && scroll) {
      this.scroll_to(node);
    }
    this.shown.get(index)?.show(node, true, height);
    if (!report) {
      return;
    }
    this.on_select(
      node
        ? {
            data: node.data,
            id: node.data.id,
            name: node.data.name,
            label: node.label,
            begin: node.data.begin,
            end: node.data.end,
            folded: node.folded,
          }
        : null,
    );
  }

  // Scrolls a node into view when it lies outside, and draws the window around it.
  scroll_to(node) {
    const box = this.container;
    const half_width = node.width / 2 + 8;
    const half_height = this.sizes.height;
    const { x, y, width, height } = this.viewport;
    if (node.x - half_width < x || node.x + half_width > x + width) {
      box.scrollLeft = node.x - width / 2;
    }
    if (node.y - half_height < y || node.y + half_height > y + height) {
      box.scrollTop = node.y - height / 2;
    }
    this.viewport.x = box.scrollLeft;
    this.viewport.y = box.scrollTop;
    this.draw_shapes();
  }

  // Arrow keys walk the tree: up to the parent, down to the first child, left and right along
  // the siblings; Home goes to the root, Escape clears the selection.
  navigate(event) {
    const node = this.nodes[this.selected];
    let target;
    switch (event.key) {
      case 'ArrowUp':
        target = node?.parent;
        break;
      case 'ArrowDown':
        target = node?.children?.[0];
        break;
      case 'ArrowLeft':
        target = this.sibling(node, -1);
        break;
      case 'ArrowRight':
        target = this.sibling(node, 1);
        break;
      case 'Home':
        target = this.nodes[0];
        break;
      case 'Enter':
      case ' ':
        // Enter or Space hides or shows the selected node's subtree.
        event.preventDefault();
        if (node) {
          this.toggle(node.index);
        }
        return;
      case '+':
      case '=':
        this.zoom_to(this.scale * 1.25);
        event.preventDefault();
        return;
      case '-':
        this.zoom_to(this.scale / 1.25);
        event.preventDefault();
        return;
      case 'Escape':
        this.select(-1);
        event.preventDefault();
        return;
      default:
        return;
    }
    event.preventDefault();
    if (target) {
      this.select(target.index);
    }
  }

  sibling(node, step) {
    const siblings = node?.parent?.children;
    return siblings?.[siblings.indexOf(node) + step];
  }
}

// The tree view's drawing on the page: node shapes made once and reused, drawn for the part
// around the visible window only.
import { round } from './tree_layout.js';

export const svg_namespace = 'http://www.w3.org/2000/svg';
// New node shapes that a redraw makes at most in one frame, per tree.
export const new_shapes = 30;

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

export const drawing_methods = {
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
  },
};

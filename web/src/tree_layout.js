// The tree view's layout: every node shown gets its label, classes, size and position, laid
// out as a tidy tree by d3-hierarchy, at the view's zoom and with its collapsed subtrees hidden.
import { hierarchy, tree } from 'd3-hierarchy';

// Sizes in pixels at zoom 1; deep trees get a compact form so that they stay a scroll away.
export const regular = {
  level: 46,
  height: 22,
  font: 12,
  char: 7.3,
  padding: 12,
  gap: 6,
  cousin_gap: 14,
};
export const compact = {
  level: 20,
  height: 14,
  font: 10,
  char: 6.1,
  padding: 6,
  gap: 3,
  cousin_gap: 6,
};
// The blank around a drawing, in pixels at every zoom.
export const margin = 4;
// A leaf's text longer than this is cut short in its shape.
const longest_label = 40;

// A node's number of children, whether the tree makes its children lazily or not.
export function child_count(data) {
  return data.child_count ?? data.children.length;
}

function scaled(sizes, scale) {
  return Object.fromEntries(Object.entries(sizes).map(([key, value]) => [key, value * scale]));
}

export function round(value) {
  return Math.round(value * 10) / 10;
}

export const layout_methods = {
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
      node.folded =
        count === 1 &&
        (typeof this.marks_folds === 'function' ? this.marks_folds(node.data) : this.marks_folds);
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
  },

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
  },
};

// Draws one tree as a node-link diagram (SVG), laid out as a tidy tree by d3-hierarchy. Inner
// nodes show their rule names, leaves their text. In the parse tree, nodes with exactly one child
// are marked as folded: the syntax-tree builder collapses each of them into that child.
import { hierarchy, tree } from 'd3-hierarchy';

const operator_id = -100;

// The drawing's own style, inside the SVG, so that an exported SVG looks the same as the page.
export const tree_style = `
.links { fill: none; stroke: #8a8fa3; stroke-width: 1; }
.node rect { fill: #ffffff; stroke: #3b4157; stroke-width: 1.2; }
.node.leaf rect { fill: #e7f0ff; }
.node.operator rect { fill: #fff1d6; }
.node.folded rect { fill: #f1f1f1; stroke: #9a9a9a; stroke-dasharray: 3 2; }
.node.folded text { fill: #6b6b6b; font-style: italic; }
.node.selected rect { stroke: #c8102e; stroke-width: 2.5; }
.node text { font-family: ui-monospace, "DejaVu Sans Mono", monospace; fill: #1d2233;
  text-anchor: middle; dominant-baseline: central; }
`;

// Sizes in pixels; deep trees get a compact form so that they stay a scroll away.
const regular = { level: 46, height: 22, font: 12, char: 7.3, padding: 12, gap: 6, cousin_gap: 14 };
const compact = { level: 20, height: 14, font: 10, char: 6.1, padding: 6, gap: 3, cousin_gap: 6 };

function escape_text(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
}

function round(value) {
  return Math.round(value * 10) / 10;
}

export class tree_view {
  // `kind` is 'parse' or 'syntax'; `on_select(node)` hears of every change of the selected node
  // (null when none), a node being {label, begin, end, folded, name, id}.
  constructor(container, { kind, on_select }) {
    this.container = container;
    this.kind = kind;
    this.on_select = on_select;
    this.nodes = [];
    this.selected = -1;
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
    container.addEventListener('focus', () => {
      if (this.selected < 0 && this.nodes.length > 0) {
        this.select(0);
      }
    });
    container.addEventListener('keydown', (event) => this.navigate(event));
  }

  // `data` is a node of the binding's JSON ({id, name?, begin, end, children}) or null.
  draw(data, text) {
    this.selected = -1;
    if (data === null) {
      this.nodes = [];
      this.container.innerHTML =
          '<p class="no-tree">No tree: the text does not begin with an expression.</p>';
      return;
    }
    const root = hierarchy(data, (node) => node.children);
    const sizes = root.height > 40 ? compact : regular;
    const nodes = [];
    root.eachBefore((node) => {
      const { id, name, begin, end } = node.data;
      node.label = name ?? text.slice(begin, end);
      node.width = Math.max(node.label.length * sizes.char + sizes.padding, sizes.height);
      node.folded = this.kind === 'parse' && node.children?.length === 1;
      node.classes = `node ${node.children ? 'inner' : id === operator_id ? 'leaf operator' : 'leaf'}` +
          (node.folded ? ' folded' : '');
      nodes.push(node);
    });
    tree()
        .nodeSize([1, sizes.level])
        .separation((a, b) =>
          (a.width + b.width) / 2 + (a.parent === b.parent ? sizes.gap : sizes.cousin_gap))(root);

    let left = Infinity;
    let right = -Infinity;
    for (const node of nodes) {
      left = Math.min(left, node.x - node.width / 2);
      right = Math.max(right, node.x + node.width / 2);
    }
    const margin = 4;
    const shift = margin - left;
    const half = sizes.height / 2;
    const width = Math.ceil(right - left + 2 * margin);
    const height = Math.ceil(root.height * sizes.level + sizes.height + 2 * margin);

    let links = '';
    const shapes = [];
    nodes.forEach((node, i) => {
      const x = round(node.x + shift);
      const y = round(node.y + margin + half);
      if (node.parent) {
        links += `M${round(node.parent.x + shift)} ${round(node.parent.y + margin + sizes.height)}` +
            `L${x} ${round(y - half)}`;
      }
      shapes.push(`<g class="${node.classes}" data-i="${i}" transform="translate(${x} ${y})">` +
          `<rect x="${round(-node.width / 2)}" y="${-half}" width="${round(node.width)}" ` +
          `height="${sizes.height}" rx="4"/><text>${escape_text(node.label)}</text></g>`);
    });
    this.container.innerHTML =
        `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" ` +
        `viewBox="0 0 ${width} ${height}" font-size="${sizes.font}" role="img" ` +
        `aria-label="${this.kind} tree, ${nodes.length} nodes"><style>${tree_style}</style>` +
        `<path class="links" d="${links}"/>${shapes.join('')}</svg>`;
    this.nodes = nodes;
  }

  // Selects the node with pre-order index `index` (-1: none) and reports it.
  select(index, { scroll = true } = {}) {
    if (index === this.selected) {
      return;
    }
    const elements = this.container.querySelectorAll('g.node');
    elements[this.selected]?.classList.remove('selected');
    this.selected = index;
    const element = elements[index];
    if (element) {
      element.classList.add('selected');
      if (scroll) {
        element.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      }
    }
    const node = this.nodes[index];
    this.on_select(node ? {
      id: node.data.id, name: node.data.name, label: node.label, begin: node.data.begin,
      end: node.data.end, folded: node.folded, children: node.children?.length ?? 0,
    } : null);
  }

  // Arrow keys walk the tree: up to the parent, down to the first child, left and right along
  // the siblings; Home goes to the root, Escape clears the selection.
  navigate(event) {
    const node = this.nodes[this.selected];
    let target;
    switch (event.key) {
      case 'ArrowUp': target = node?.parent; break;
      case 'ArrowDown': target = node?.children?.[0]; break;
      case 'ArrowLeft': target = this.sibling(node, -1); break;
      case 'ArrowRight': target = this.sibling(node, 1); break;
      case 'Home': target = this.nodes[0]; break;
      case 'Escape': this.select(-1); event.preventDefault(); return;
      default: return;
    }
    event.preventDefault();
    if (target) {
      this.select(this.nodes.indexOf(target));
    }
  }

  sibling(node, step) {
    const siblings = node?.parent?.children;
    return siblings?.[siblings.indexOf(node) + step];
  }
}

// The tree view's selection: one node marked and reported, scrolled into view; arrow keys walk
// the tree from it.

export const selection_methods = {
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
  },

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
  },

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
  },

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
  },

  sibling(node, step) {
    const siblings = node?.parent?.children;
    return siblings?.[siblings.indexOf(node) + step];
  },
};

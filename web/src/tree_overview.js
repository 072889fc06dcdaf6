// The tree view's overview: the whole tree small on a canvas, with the window's place.

export const overview_methods = {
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
  },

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
  },
};

// The tree view's exports: the drawing as standalone SVG markup and as a PNG image.
import { round } from './tree_layout.js';
import { tree_style } from './tree_style.js';

function escape_text(text) {
  return text.replace(/&/g, '&amp;').replace(/</g, '&lt;');
}

export const export_methods = {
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
  },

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
  },

  // The complete drawing, every node shape included, as standalone SVG markup.
  whole_svg() {
    return this.nodes.length === 0 ? '' : this.markup(this.shape_markup(this.nodes));
  },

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
  },
};

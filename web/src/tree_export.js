// The tree view's exports: the drawing as standalone SVG markup and as a PNG image.
import { round } from './tree_layout.js';
import { tree_style } from './tree_style.js';

// The largest canvas that Chromium draws: a side, and the area.
const canvas_side = 32767;
const canvas_area = 268435456;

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

  // The drawing of the nodes shown (those in collapsed subtrees are left out), every node shape
  // included, at zoom 1 whatever the view's zoom, as standalone SVG markup.
  whole_svg() {
    if (this.nodes.length === 0) {
      return '';
    }
    if (this.scale === 1) {
      return this.markup(this.shape_markup(this.nodes));
    }
    const scale = this.scale;
    this.scale = 1;
    this.layout(this.data, this.text);
    const markup = this.markup(this.shape_markup(this.nodes));
    this.scale = scale;
    this.layout(this.data, this.text);
    return markup;
  },

  // What an SVG or PNG export holds, in words: the whole tree, or the part shown.
  export_extent() {
    const size = this.data?.size ?? this.nodes.length;
    const hidden = size - this.nodes.length;
    return hidden > 0
      ? `the ${this.nodes.length} nodes shown; the ${hidden} nodes of the collapsed subtrees ` +
          '(marked +) are left out: Expand all or open them first to include them'
      : `the whole tree, ${this.nodes.length} nodes`;
  },

  // The drawing of export_extent as a PNG image, at twice its size at zoom 1, or at the largest
  // scale down to 100% that the browser's canvas allows (at most `canvas_side` pixels a side and
  // `canvas_area` in all): {blob, note}, blob null with a note of why for a drawing too large.
  async png_blob() {
    const markup = this.whole_svg();
    if (markup === '') {
      return { blob: null, note: 'No tree to export.' };
    }
    const [, width, height] = /width="(\d+)" height="(\d+)"/.exec(markup).map(Number);
    const fits = (factor) =>
      Math.ceil(width * factor) <= canvas_side &&
      Math.ceil(height * factor) <= canvas_side &&
      Math.ceil(width * factor) * Math.ceil(height * factor) <= canvas_area;
    const factor = [2, 1.5, 1].find(fits);
    if (factor === undefined) {
      return {
        blob: null,
        note:
          `No PNG: the drawing is ${width} × ${height} px at 100%, past the browser's canvas ` +
          `limits (${canvas_side} px a side, ${Math.round(canvas_area / 1e6)} million pixels). ` +
          'Collapse subtrees, or export SVG, which has no such limit.',
      };
    }
    const image = new Image();
    const url = URL.createObjectURL(new Blob([markup], { type: 'image/svg+xml' }));
    try {
      image.src = url;
      await image.decode();
      const canvas = document.createElement('canvas');
      canvas.width = Math.max(1, Math.ceil(width * factor));
      canvas.height = Math.max(1, Math.ceil(height * factor));
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0, canvas.width, canvas.height);
      const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/png'));
      return {
        blob,
        note:
          `PNG at ${factor * 100}% of the drawing's size (${canvas.width} × ${canvas.height} px), ` +
          `of ${this.export_extent()}.`,
      };
    } finally {
      URL.revokeObjectURL(url);
    }
  },
};

// The drawing's own style, inside the SVG, so that an exported SVG looks the same as the page.
export const tree_style = `
.links { fill: none; stroke: #8a8fa3; stroke-width: 1; }
.node rect { fill: #ffffff; stroke: #3b4157; stroke-width: 1.2; }
.node.leaf rect { fill: #e7f0ff; }
.node.operator rect { fill: #fff1d6; }
.node.folded rect { fill: #f1f1f1; stroke: #9a9a9a; stroke-dasharray: 3 2; }
.node.folded text { fill: #6b6b6b; font-style: italic; }
.node.forest rect { fill: #fafbfd; stroke: #6b7089; stroke-dasharray: 6 3; }
.node.forest text { fill: #4a4f63; font-style: italic; }
.node.collapsed rect { stroke-width: 2.4; fill: #eef0f6; }
.node.open rect { stroke-dasharray: 2 2; }
.node.doomed rect { fill: #fde2e1; stroke: #b3261e; stroke-dasharray: 4 2; }
.node.current rect { stroke: #1f5fbf; stroke-width: 3; }
.node.selected rect { stroke: #c8102e; stroke-width: 2.5; }
.node text { font-family: ui-monospace, "DejaVu Sans Mono", monospace; fill: #1d2233;
  text-anchor: middle; dominant-baseline: central; }
`;

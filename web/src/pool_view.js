// The figures of a node pool, as the page shows them under a tree and in the player: each figure
// with its name, kept on one line.
export function show_pool(target, { in_use, allocated_count, free_count }) {
  const figures = [
    `nodes in use ${in_use}`,
    `allocated_count ${allocated_count}`,
    `free_count ${free_count}`,
  ];
  if (target.textContent === figures.join(' · ')) {
    return;
  }
  const parts = [];
  figures.forEach((text, i) => {
    if (i > 0) {
      parts.push(' · ');
    }
    parts.push(
      Object.assign(document.createElement('span'), { className: 'figure', textContent: text }),
    );
  });
  target.replaceChildren(...parts);
}

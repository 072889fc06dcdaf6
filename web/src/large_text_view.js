// A long text shown read-only, drawn a screenful at a time: the lines in view, and a spacer as
// high as all of them. A text box would lay out every line of a megabyte at once, which holds
// the page's thread for a quarter of a second. Each line shows its number.
const line_height = 18; // pixels, as the style sheet sets it
const widest = 400; // characters of a line shown

export class large_text_view {
  constructor(container) {
    this.container = container;
    this.spacer = document.createElement('div');
    this.spacer.className = 'large-spacer';
    this.lines_element = document.createElement('pre');
    this.lines_element.className = 'large-lines';
    this.spacer.append(this.lines_element);
    container.replaceChildren(this.spacer);
    this.lines = [];
    this.text = null;
    this.pending = false;
    container.addEventListener(
      'scroll',
      () => {
        if (!this.pending) {
          this.pending = true;
          requestAnimationFrame(() => {
            this.pending = false;
            this.draw();
          });
        }
      },
      { passive: true },
    );
  }

  show(text) {
    if (text === this.text) {
      return;
    }
    this.text = text;
    this.marked = null;
    this.lines = text.split('\n');
    this.spacer.style.height = `${this.lines.length * line_height}px`;
    this.container.scrollTop = 0;
    this.draw();
  }

  // Scrolls line `line` (from 0) into the middle of the view and marks `length` UTF-16 units of
  // it from `column` (the caret's place when `length` is 0).
  go_to(line, column, length) {
    this.marked = { line, column, length };
    this.container.scrollTop = Math.max(
      0,
      line * line_height - (this.container.clientHeight || 300) / 2,
    );
    this.draw();
  }

  draw() {
    const first = Math.floor(this.container.scrollTop / line_height);
    const count = Math.ceil((this.container.clientHeight || 300) / line_height) + 2;
    const digits = String(this.lines.length).length;
    const number = (i) => `${String(first + i + 1).padStart(digits)} │ `;
    const cut = (line) => (line.length > widest ? `${line.slice(0, widest)}…` : line);
    const shown = this.lines.slice(first, first + count);
    const parts = [];
    let text = '';
    shown.forEach((line, i) => {
      text += number(i);
      const marked = this.marked;
      if (marked && marked.line === first + i && marked.column <= widest) {
        const mark = document.createElement('mark');
        mark.className = 'error-place';
        mark.textContent = line.slice(marked.column, marked.column + marked.length) || ' ';
        parts.push(text + line.slice(0, marked.column), mark);
        text = cut(line).slice(marked.column + marked.length);
      } else {
        text += cut(line);
      }
      text += i + 1 < shown.length ? '\n' : '';
    });
    parts.push(text);
    this.lines_element.style.top = `${first * line_height}px`;
    this.lines_element.replaceChildren(...parts);
  }
}

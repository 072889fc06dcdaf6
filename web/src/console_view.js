// The command line: a console session of its own, run line by line by the console's handler.
import { concat_bytes, to_bytes, to_text } from './bytes.js';

export class console_view {
  constructor(core, elements) {
    this.core = core;
    this.output = elements.output;
    this.input = elements.input;
    this.notice = elements.notice;
    this.history = [];
    this.history_position = 0;
    // Everything the console printed, as bytes, start-up text first.
    this.printed = [];
    this.append_output(core.console_start());

    elements.form.addEventListener('submit', (event) => {
      event.preventDefault();
      this.submit(this.input.value);
      this.input.value = '';
    });
    this.input.addEventListener('keydown', (event) => this.browse_history(event));
  }

  // Runs one command line (a string, or bytes for lines no text box can hold) and shows what the
  // console prints for it. A line the console would not read is refused, not run.
  submit(line) {
    const bytes = to_bytes(line);
    if (typeof line === 'string' && line !== '') {
      this.history.push(line);
    }
    this.history_position = this.history.length;
    if (bytes.length > this.core.max_line_length) {
      this.notice.textContent =
        `That line has ${bytes.length} bytes; the console reads lines ` +
        `of at most ${this.core.max_line_length} and ends its session at a longer one.`;
      return;
    }
    this.notice.textContent = '';
    const echo = document.createElement('span');
    echo.className = 'echo';
    echo.textContent = `> ${to_text(bytes)}\n`;
    this.output.append(echo);
    this.append_output(this.core.console_line(bytes));
  }

  append_output(bytes) {
    this.printed.push(bytes);
    const span = document.createElement('span');
    span.className = 'out';
    span.textContent = to_text(bytes);
    this.output.append(span);
    this.output.scrollTop = this.output.scrollHeight;
  }

  printed_bytes() {
    return concat_bytes(this.printed);
  }

  browse_history(event) {
    if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') {
      return;
    }
    event.preventDefault();
    const step = event.key === 'ArrowUp' ? -1 : 1;
    this.history_position = Math.min(
      Math.max(this.history_position + step, 0),
      this.history.length,
    );
    this.input.value = this.history[this.history_position] ?? '';
  }
}

// Two benchmarks. The console's -p, run in the page, prints exactly what the console prints;
// its times come from the C library's clock(), which ticks in whole milliseconds in a browser.
// The page's own timing measures each builder with performance.now() in the worker, in batches
// of builds (see timing.js), and charts the median time per build with its spread.
import { to_text } from './bytes.js';
import { lands_within } from './timing.js';

export function format_ms(ms) {
  if (ms >= 1) {
    return `${ms.toPrecision(3)} ms`;
  }
  if (ms >= 1e-3) {
    return `${(ms * 1e3).toPrecision(3)} µs`;
  }
  return `${(ms * 1e6).toPrecision(3)} ns`;
}

export class console_benchmark {
  constructor(core, { button, output, status }, current_expression) {
    button.addEventListener('click', () => {
      const expression = current_expression();
      button.disabled = true;
      status.textContent = 'Running -p ...';
      // Let the status paint before the page is busy for a moment.
      setTimeout(() => {
        try {
          output.textContent = to_text(core.benchmark(expression));
          status.textContent = '-p done.';
        } finally {
          button.disabled = false;
        }
      }, 30);
    });
  }
}

export class timing_view {
  // `request(grammar, text)` asks the worker and resolves to its rows.
  constructor({ button, chart, status }, current, request) {
    this.chart = chart;
    this.status = status;
    this.request = request;
    // The last run's rows and what it timed ({grammar, text}), which a run on the same text is
    // compared with.
    this.last = null;
    button.addEventListener('click', async () => {
      const { grammar, text } = current();
      button.disabled = true;
      status.textContent = 'Timing the builders in the worker ...';
      try {
        const answer = await this.request(grammar, text);
        if (answer.error) {
          status.textContent = `Timing failed: ${answer.error}`;
          return;
        }
        const same = this.last?.grammar === grammar && this.last?.text === text;
        this.show(answer.rows, same ? this.last.rows : null);
        this.last = { grammar, text, rows: answer.rows };
        const { builds, batches, rounds } = answer.rows[0];
        const tick = Number.isFinite(answer.resolution)
          ? `the timer here ticks every ${format_ms(answer.resolution)}`
          : 'the timer here did not tick while it was read';
        status.textContent =
          `Timing done: ${grammar === 'json' ? 'the JSON text' : 'the expression'}, ` +
          `${batches} batches per builder in ${rounds} rounds after a warm-up (${builds} builds ` +
          `a batch for the syntax tree); ${tick}.`;
      } finally {
        button.disabled = false;
      }
    });
  }

  // Draws the rows; `earlier` are the rows of the last run on the same text, if any: a figure
  // outside its builder's earlier spread is said to be so.
  show(rows, earlier = null) {
    const longest = Math.max(...rows.map((row) => row.high), 1e-12);
    this.chart.replaceChildren(
      ...rows.map((row) => {
        const line = document.createElement('div');
        line.className = 'bar-row';
        const label = document.createElement('span');
        label.className = 'bar-label';
        label.textContent = row.label;
        const track = document.createElement('span');
        track.className = 'bar-track';
        const bar = document.createElement('span');
        bar.className = 'bar';
        bar.style.width = row.too_wide ? '0' : `${(100 * row.median) / longest}%`;
        // The spread: from the fastest round to the slowest.
        const spread = document.createElement('span');
        spread.className = 'spread';
        spread.style.left = `${(100 * row.low) / longest}%`;
        spread.style.width = `${(100 * (row.high - row.low)) / longest}%`;
        track.append(bar, spread);
        const value = document.createElement('span');
        value.className = 'bar-value';
        const range = `${format_ms(row.low)}–${format_ms(row.high)}`;
        value.textContent = row.too_wide ? 'no figure' : `${format_ms(row.median)} (${range})`;
        // What the figure is not: too widely spread, as coarse as the timer, or away from the last
        // run's; said on a line of its own under the bar.
        const remarks = [];
        if (row.too_wide) {
          remarks.push(`its rounds ranged over ${range}, wider than their median`);
        } else if (row.at_resolution) {
          remarks.push(
            `at the timer's resolution: a batch lasted only ${Math.floor(row.ticks)} of its ticks`,
          );
        }
        const before = earlier?.find((other) => other.label === row.label);
        const moved = before !== undefined && !lands_within(before, row);
        if (moved) {
          remarks.push(
            `outside the last run's spread (${format_ms(before.low)}–${format_ms(before.high)}): ` +
              "the machine's speed changed between the runs",
          );
        }
        const remark = document.createElement('span');
        remark.className = 'bar-remark';
        remark.textContent = remarks.join('; ');
        line.classList.toggle('no-figure', row.too_wide);
        line.classList.toggle('moved', moved);
        line.append(label, track, value, remark);
        return line;
      }),
    );
  }
}

// The -p command run in the page: its lines as the console prints them, and a bar chart of the
// three times read from its report lines, labelled with the node counts those lines carry.
import { to_text } from './bytes.js';

const report_line = /^>> CPU usage \( *(.*)\) = (\S+) seconds$/;

export function read_reports(text) {
  return text.split('\n').flatMap((line) => {
    const match = report_line.exec(line);
    return match ? [{ label: match[1], seconds: Number(match[2]) }] : [];
  });
}

export class benchmark_view {
  constructor(core, { button, output, chart, status }, current_expression) {
    this.core = core;
    this.output = output;
    this.chart = chart;
    this.status = status;
    button.addEventListener('click', () => {
      const expression = current_expression();
      button.disabled = true;
      this.status.textContent = 'Running -p ...';
      // Let the status paint before the page is busy for a moment.
      setTimeout(() => {
        try {
          this.show(to_text(core.benchmark(expression)));
          this.status.textContent = '-p done.';
        } finally {
          button.disabled = false;
        }
      }, 30);
    });
  }

  show(text) {
    this.output.textContent = text;
    const reports = read_reports(text);
    const longest = Math.max(...reports.map((report) => report.seconds), 1e-9);
    this.chart.replaceChildren(
      ...reports.map((report) => {
        const row = document.createElement('div');
        row.className = 'bar-row';
        const label = document.createElement('span');
        label.className = 'bar-label';
        label.textContent = report.label;
        const track = document.createElement('span');
        track.className = 'bar-track';
        const bar = document.createElement('span');
        bar.className = 'bar';
        bar.style.width = `${(100 * report.seconds) / longest}%`;
        track.append(bar);
        const value = document.createElement('span');
        value.className = 'bar-value';
        value.textContent = `${report.seconds} s`;
        row.append(label, track, value);
        return row;
      }),
    );
  }
}

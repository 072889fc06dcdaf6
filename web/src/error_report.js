// Where a rejected text went wrong, as a compiler says it: the line and the byte column (both
// from 1) of an offset, and the source line with a caret under that column.

const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');

// `bytes` is the text as UTF-8 bytes, `offset` a byte offset into it (at most its length).
// Returns {line, column, source, caret}: the source line decoded for display (a character
// split by the offset shows as U+FFFD), and a caret line whose caret stands under the offset's
// character, counting characters of the decoded line up to the offset.
export function locate(bytes, offset) {
  const data = typeof bytes === 'string' ? encoder.encode(bytes) : bytes;
  let line = 1;
  let line_start = 0;
  for (let i = 0; i < offset; ++i) {
    if (data[i] === 0x0a) {
      ++line;
      line_start = i + 1;
    }
  }
  let line_end = data.indexOf(0x0a, line_start);
  if (line_end < 0) {
    line_end = data.length;
  }
  const source = decoder.decode(data.subarray(line_start, line_end));
  const before = decoder.decode(data.subarray(line_start, offset));
  // A tab keeps its width under the caret.
  const caret = `${before.replace(/[^\t]/gu, ' ')}^`;
  return { line, column: offset - line_start + 1, source, caret };
}

// The report's text: "NAME:LINE:COLUMN: error: MESSAGE", the source line and the caret line.
export function report_text(name, where, message) {
  return `${name}:${where.line}:${where.column}: error: ${message}\n${where.source}\n${where.caret}`;
}

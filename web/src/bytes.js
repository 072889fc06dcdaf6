// The console works on bytes. Lines typed into the page go in as UTF-8, as a terminal sends them;
// output is shown decoded as UTF-8, as a terminal shows it.
const encoder = new TextEncoder();
const decoder = new TextDecoder('utf-8');

export function to_bytes(text) {
  return typeof text === 'string' ? encoder.encode(text) : text;
}

export function to_text(bytes) {
  return decoder.decode(bytes);
}

export function concat_bytes(parts) {
  const total = parts.reduce((sum, part) => sum + part.length, 0);
  const result = new Uint8Array(total);
  let offset = 0;
  for (const part of parts) {
    result.set(part, offset);
    offset += part.length;
  }
  return result;
}

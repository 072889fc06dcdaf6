// The page's state in the URL fragment, so that a link opens the same grammar, text and step:
//   #grammar=expr|json&text=<percent-encoded text>&trace=N
// The text is percent-encoded as UTF-8 (encodeURIComponent); `trace` is the player's event
// number, absent when the player is closed.

export const grammars = ['expr', 'json'];

// The state a fragment asks for; what it leaves out or gets wrong is null (the page keeps its
// default then). A text that is not valid percent-encoding is null too.
export function read_fragment(fragment) {
  const fields = new Map();
  for (const part of fragment.replace(/^#/, '').split('&')) {
    const at = part.indexOf('=');
    if (at > 0) {
      fields.set(part.slice(0, at), part.slice(at + 1));
    }
  }
  const grammar = grammars.includes(fields.get('grammar')) ? fields.get('grammar') : null;
  let text = null;
  if (fields.has('text')) {
    try {
      text = decodeURIComponent(fields.get('text'));
    } catch {
      text = null;
    }
  }
  const trace = /^\d+$/.test(fields.get('trace') ?? '') ? Number(fields.get('trace')) : null;
  return { grammar, text, trace };
}

// The fragment of a state; `text` or `trace` null leaves it out.
export function write_fragment({ grammar, text, trace = null }) {
  const parts = [`grammar=${grammar}`];
  if (text !== null) {
    parts.push(`text=${encodeURIComponent(text)}`);
  }
  if (trace !== null) {
    parts.push(`trace=${trace}`);
  }
  return `#${parts.join('&')}`;
}

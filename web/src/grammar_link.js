// The links of "your grammar": the grammar's text and the text it reads, and the player's tree
// and event as the built-in grammars' links hold them (url_state.js), in the fragment
//   #grammar=custom&rules=<packed grammar>&text=<packed text>[&tree=<kind>][&trace=<event>]
// A packed field is `u.` and the text percent-encoded as UTF-8, or, when that would be longer than
// `pack_above` characters, `z.` and the text's UTF-8 compressed with deflate-raw
// (CompressionStream) written in base64url. A fragment longer than `longest_link` is not made.
import { longest_link } from './url_state.js';

export const pack_above = 1000;

export function is_grammar_link(fragment) {
  return /^#?grammar=custom(&|$)/.test(fragment);
}

function base64url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replaceAll('+', '-').replaceAll('/', '_').replace(/=+$/, '');
}

function from_base64url(text) {
  if (!/^[A-Za-z0-9_-]*$/.test(text)) {
    throw new Error('not base64url');
  }
  const binary = atob(text.replaceAll('-', '+').replaceAll('_', '/'));
  return Uint8Array.from(binary, (c) => c.charCodeAt(0));
}

async function through(stream, bytes) {
  const piped = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(piped).arrayBuffer());
}

export async function pack(text) {
  const plain = `u.${encodeURIComponent(text)}`;
  if (plain.length <= pack_above) {
    return plain;
  }
  const packed = await through(
    new CompressionStream('deflate-raw'),
    new TextEncoder().encode(text),
  );
  return `z.${base64url(packed)}`;
}

export async function unpack(field) {
  if (field.startsWith('u.')) {
    return decodeURIComponent(field.slice(2));
  }
  if (field.startsWith('z.')) {
    const bytes = await through(
      new DecompressionStream('deflate-raw'),
      from_base64url(field.slice(2)),
    );
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  }
  throw new Error('unknown packing');
}

// {fragment, fits, size}: the link of a grammar and its text, and of the player's tree (left out
// when null or `default_tree`) and event (left out when null: the player was not used); `size`
// is the fragment's length, and a fragment that does not fit is not written (fragment null).
export async function grammar_link_of({
  grammar,
  text,
  tree = null,
  default_tree = null,
  trace = null,
}) {
  let fragment = `#grammar=custom&rules=${await pack(grammar)}&text=${await pack(text)}`;
  if (tree !== null && tree !== default_tree) {
    fragment += `&tree=${tree}`;
  }
  if (trace !== null) {
    fragment += `&trace=${trace}`;
  }
  const fits = fragment.length <= longest_link;
  return { fragment: fits ? fragment : null, fits, size: fragment.length };
}

// {grammar, text, tree, trace, problems}: what a link of "your grammar" holds (tree and trace
// null when it leaves them out); `tree_kinds` are the names of the kinds of tree the page knows.
// `problems` says in words what was not understood, and a link with problems holds nothing
// (every field null).
export async function read_grammar_link(fragment, tree_kinds) {
  const fields = new Map();
  const problems = [];
  for (const part of fragment.replace(/^#/, '').split('&')) {
    const at = part.indexOf('=');
    const key = at > 0 ? part.slice(0, at) : part;
    if (at <= 0 || !['grammar', 'rules', 'text', 'tree', 'trace'].includes(key)) {
      problems.push(`"${part.slice(0, 40)}" is not a field of a grammar's link`);
    } else {
      fields.set(key, part.slice(at + 1));
    }
  }
  const found = { grammar: null, text: null, tree: null, trace: null, problems };
  if (fields.has('tree')) {
    const tree = fields.get('tree');
    if (tree_kinds.includes(tree)) {
      found.tree = tree;
    } else {
      problems.push(`the tree "${tree.slice(0, 40)}" is none of ${tree_kinds.join(', ')}`);
    }
  }
  if (fields.has('trace')) {
    const trace = fields.get('trace');
    if (/^\d{1,9}$/.test(trace)) {
      found.trace = Number(trace);
    } else {
      problems.push(`the event "${trace.slice(0, 40)}" is not a whole number`);
    }
  }
  for (const [key, name] of [
    ['rules', 'grammar'],
    ['text', 'text'],
  ]) {
    if (!fields.has(key)) {
      problems.push(`the link holds no ${name}`);
      continue;
    }
    try {
      found[name] = await unpack(fields.get(key));
    } catch {
      problems.push(`the ${name} is neither percent-encoded nor compressed UTF-8`);
    }
  }
  if (problems.length > 0) {
    Object.assign(found, { grammar: null, text: null, tree: null, trace: null });
  }
  return found;
}

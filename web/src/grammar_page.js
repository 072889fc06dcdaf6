// "Your grammar" on the page: the third choice of grammar. While it is chosen, the panel of the
// grammar editor replaces the built-in grammars' text, trees and benchmarks; the address holds
// the grammar, the text and the player's tree and event (grammar_link.js), and "Copy a link"
// copies it only when all of it fits.
import { grammar_view } from './grammar_view.js';
import { grammar_link_of, is_grammar_link, read_grammar_link } from './grammar_link.js';
import { starting_points } from './shipped_grammars.js';
import { grammar_tree_block } from './tree_panels.js';
import { longest_link, size_text } from './url_state.js';

export { is_grammar_link };

// `kinds` are the engine's kinds of tree, from the module's table ({kind, title,
// keeps_every_node}), `default_tree` the player's first choice.
export function grammar_page(ask, element, { kinds, default_tree }) {
  const tree_kinds = kinds.map(({ kind }) => kind);
  element('grammar-trees').replaceChildren(...kinds.flatMap(grammar_tree_block));
  const by_kind = (id) => Object.fromEntries(tree_kinds.map((kind) => [kind, element(id(kind))]));
  const view = new grammar_view(ask, kinds, {
    panel: element('grammar-panel'),
    grammar: element('grammar-text'),
    marks: element('grammar-marks'),
    tried: element('grammar-tried'),
    text: element('grammar-input'),
    diagnostics: element('grammar-diagnostics'),
    status: element('grammar-status'),
    report: element('grammar-report'),
    export_button: element('grammar-export'),
    trees: by_kind((kind) => `grammar-${kind}`),
    drawings: by_kind((kind) => `grammar-${kind}-drawing`),
  });
  // The shipped grammars to start from: picking one replaces the grammar and the text.
  const start = element('grammar-start');
  start.replaceChildren(
    new Option('Pick one ...', ''),
    ...starting_points.map(({ name }, i) => new Option(name, String(i))),
  );
  start.addEventListener('change', () => {
    const picked = starting_points[Number(start.value)];
    if (start.value !== '' && picked) {
      view.set_texts(picked.grammar, picked.text);
    }
  });
  const page = {
    active: false,
    view,
    // The player's tree and event ({tree, trace}, trace null before the player is used), which
    // the page keeps while this grammar is chosen; a link sets them before its build is shown.
    player: { tree: default_tree, trace: null },
    // Whether the player's state came from a link and waits for the link's build.
    player_from_link: false,
    // Shows or hides the panel; the first showing loads the grammar.
    activate(on) {
      page.active = on;
      document.body.dataset.mode = on ? 'custom' : '';
      element('grammar-panel').hidden = !on;
      if (on) {
        const radio = document.querySelector('input[name="grammar"][value="custom"]');
        radio.checked = true;
        return view.update();
      }
      return Promise.resolve();
    },
    // Opens a link of "your grammar"; a link not understood changes nothing and says why.
    async open(fragment) {
      const found = await read_grammar_link(fragment, tree_kinds);
      const notice = element('link-notice');
      if (found.problems.length > 0) {
        notice.textContent = `This link was not opened: ${found.problems.join('; ')}.`;
        notice.hidden = false;
        return;
      }
      notice.hidden = true;
      page.player = { tree: found.tree ?? default_tree, trace: found.trace };
      page.player_from_link = true;
      view.elements.grammar.value = found.grammar;
      view.elements.text.value = found.text;
      await page.activate(true);
    },
    // Writes the link of what the panel shows into the address and copies it, or says why not.
    async share(status) {
      const link = await grammar_link_of({
        grammar: view.grammar_text,
        text: view.text,
        default_tree,
        ...page.player,
      });
      if (!link.fits) {
        status.textContent =
          `This grammar and text are too long for a link: ${size_text(link.size)} compressed, ` +
          `and a link holds at most ${size_text(longest_link)}. Nothing was copied.`;
        return;
      }
      history.replaceState(null, '', link.fragment);
      try {
        await navigator.clipboard.writeText(location.href);
        status.textContent = 'Link copied.';
      } catch {
        status.textContent = `Link: ${location.href}`;
      }
    },
  };
  return page;
}

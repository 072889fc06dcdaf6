// The built-in grammars as the shipped grammar texts write them, for the page to show beside
// their trees: [text, aliases], the aliases naming the grammar's rules that one of the page's
// rule names stands for (the compiled expression grammar has one operator leaf, the text two).
import expression_grammar from '../../grammars/expression.peg';
import json_grammar from '../../grammars/json.peg';
import ini_grammar from '../../grammars/ini.peg';
import calc_grammar from '../../grammars/calc.peg';
import notation_grammar from '../../grammars/peg.peg';

export const shipped_notation = {
  expr: [expression_grammar, { operator: ['add_op', 'mul_op'] }],
  json: [json_grammar, {}],
};

// The shipped grammars that "your grammar" can start from, each with a text it accepts.
export const starting_points = [
  { name: 'expressions', grammar: expression_grammar, text: '2*(3+5)' },
  { name: 'JSON', grammar: json_grammar, text: '{"a": [1, 2]}' },
  { name: 'INI-like configuration', grammar: ini_grammar, text: '[server]\nport = 8080\n' },
  { name: 'a small language', grammar: calc_grammar, text: 'x = 1 + 2 * 3;\nprint(x, -x);\n' },
  { name: 'the notation itself', grammar: notation_grammar, text: expression_grammar },
];

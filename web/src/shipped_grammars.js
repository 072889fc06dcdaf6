// The built-in grammars as the shipped grammar texts write them, for the page to show beside
// their trees: [text, aliases], the aliases naming the grammar's rules that one of the page's
// rule names stands for (the compiled expression grammar has one operator leaf, the text two).
import expression_grammar from '../../grammars/expression.peg';
import json_grammar from '../../grammars/json.peg';

export const shipped_notation = {
  expr: [expression_grammar, { operator: ['add_op', 'mul_op'] }],
  json: [json_grammar, {}],
};

#!/bin/sh
# peg_run end to end: each CASE runs the program and checks its exit status, standard output
# and standard error exactly (each under a 60 s timeout). Where json_tree prints the same thing
# (the trace, the DOT graph), the two programs' outputs on the same text are compared.
#
#   peg_run_cases.sh CASE PEG_RUN JSON_TREE GRAMMARS_DIR JSON_CASES_DIR WORK_DIR
set -u
case_name=$1
program=$2
json_tree=$3
grammars=$4
cases=$5
work=$6
mkdir -p "$work"
errors=$work/$case_name.err
output=$work/$case_name.out
export program json_tree grammars cases output work

fail() {
  printf 'FAIL: %s\n' "$*"
  exit 1
}

# run STATUS EXPECTED_OUT EXPECTED_ERR COMMAND: runs the shell text with its streams captured.
run() {
  expected_status=$1
  expected_out=$2
  expected_error=$3
  shift 3
  timeout 60 sh -c "$*" >"$output" 2>"$errors"
  status=$?
  [ "$status" -eq "$expected_status" ] || fail "exit status $status, expected $expected_status: $(head -c 2000 "$errors")"
  if [ "$expected_out" != '*' ] && [ "$(cat "$output")" != "$expected_out" ]; then
    fail "standard output differs; expected:
$expected_out
got:
$(head -c 2000 "$output")"
  fi
  [ "$(cat "$errors")" = "$expected_error" ] || fail "standard error differs; expected:
$expected_error
got:
$(head -c 2000 "$errors")"
}

expression=$grammars/expression.peg
usage_first='usage: peg_run [--parse-tree] [--trace] [--memoize] [--format text|dot|json]'

case $case_name in
syntax_tree)
  # 2*(3+5): 7 nodes, 11 allocated, as the guide's pictures count them.
  tree="accepted, 7 bytes; syntax tree:
    mexpr<'2' '*' expr<'3' '+' '5'>>
nodes: 7 in the tree, 11 allocated by the pool"
  run 0 "$tree" '' 'printf "2*(3+5)" | "$program" "$grammars/expression.peg"'
  run 0 "$tree" '' 'printf "2*(3+5)" | "$program" "$grammars/expression.peg" -'
  printf '2*(3+5)' >"$work/text"
  run 0 "$tree" '' '"$program" "$grammars/expression.peg" "$work/text"'
  run 0 "$tree" '' '"$program" --memoize "$grammars/expression.peg" "$work/text"'
  ;;
parse_tree)
  run 0 "accepted, 7 bytes; parse tree:
    expr<mexpr<atom<'2'> '*' atom<expr<mexpr<atom<'3'>> '+' mexpr<atom<'5'>>>>>>
nodes: 14 in the tree, 14 allocated by the pool" '' \
    'printf "2*(3+5)" | "$program" --parse-tree "$grammars/expression.peg"'
  ;;
rejected)
  run 1 '' "peg_run: standard input: rejected at byte 5
<stdin>:1:6: error: expected [0-9] or '('
2*(3+
     ^" 'printf "2*(3+" | "$program" "$grammars/expression.peg"'
  # A text that the entry rule matches only in part: the whole text must match.
  printf "a <- 'x'\n" >"$work/prefix.peg"
  run 1 '' "peg_run: standard input: rejected at byte 1
<stdin>:1:2: error: expected end of text
xy
 ^" 'printf xy | "$program" "$work/prefix.peg"'
  ;;
too_deep)
  # 1001 nested arrays: the level refused where the 1001st would begin, reported as json_tree
  # reports it.
  run 1 '' "peg_run: standard input: rejected at byte 1000, where the rules nest deeper than 1000
$(tail -n +2 "$cases/too_deep.err")" '"$program" "$grammars/json.peg" <"$cases/too_deep.json"'
  ;;
grammar_errors)
  printf 'a <- b\nleaf c <- d\n' >"$work/bad.peg"
  run 3 '' "$work/bad.peg:1:6: error: undefined rule 'b'
a <- b
     ^
$work/bad.peg:2:11: error: undefined rule 'd'
leaf c <- d
          ^" 'printf x | "$program" "$work/bad.peg"'
  printf 'a <- "x\n' >"$work/syntax.peg"
  # A line break ends no literal: an escape, a plain character or the closing quote.
  expected=$(cat <<'END'
SYNTAX:1:8: error: expected '\\', not [\n"\\] or '"'
a <- "x
       ^
END
)
  run 3 '' "$(printf '%s' "$expected" | sed "s|^SYNTAX|$work/syntax.peg|")" \
    'printf x | "$program" "$work/syntax.peg"'
  ;;
grammar_warning)
  printf "a <- 'x'\nb <- 'y'\n" >"$work/unused.peg"
  run 0 "accepted, 1 bytes; syntax tree:
    (no nodes)
nodes: 0 in the tree, 0 allocated by the pool" "$work/unused.peg:2:1: warning: rule 'b' is never used
b <- 'y'
^" 'printf x | "$program" "$work/unused.peg"'
  ;;
unreadable)
  run 2 '' "peg_run: cannot read $work/none.peg: No such file or directory" \
    '"$program" "$work/none.peg"'
  run 2 '' "peg_run: cannot read $work/none.txt: No such file or directory" \
    '"$program" "$grammars/expression.peg" "$work/none.txt"'
  ;;
usage)
  for arguments in '' '--tree g' '--format svg g' '--max-input 0 g' '--emit-cpp g text' \
    '--emit-cpp --trace g' '--namespace n g' 'g text more'; do
    timeout 60 "$program" $arguments >"$output" 2>"$errors"
    status=$?
    [ "$status" -eq 2 ] || fail "'$arguments': exit status $status, expected 2"
    [ "$(head -n 1 "$errors")" = "$usage_first" ] || fail "'$arguments': no usage message"
    [ -s "$output" ] && fail "'$arguments': standard output is not empty"
  done
  ;;
like_json_tree)
  # The trace and the graph of JSON as text are json_tree's, line for line.
  "$program" --trace "$grammars/json.peg" "$cases/trace.json" | sed '/^accepted,/,$d' >"$work/ours"
  "$json_tree" --trace "$cases/trace.json" | sed '/^valid JSON,/,$d' >"$work/theirs"
  [ -s "$work/theirs" ] || fail "json_tree printed no trace"
  cmp -s "$work/ours" "$work/theirs" || fail "the traces differ: $(diff "$work/theirs" "$work/ours" | head -20)"
  "$program" --format dot "$grammars/json.peg" "$cases/sample.json" >"$work/ours"
  "$json_tree" --format dot "$cases/sample.json" >"$work/theirs"
  cmp -s "$work/ours" "$work/theirs" || fail "the graphs differ"
  "$program" --parse-tree "$grammars/json.peg" "$cases/sample.json" | tail -n +2 >"$work/ours"
  "$json_tree" --parse-tree "$cases/sample.json" | tail -n +2 >"$work/theirs"
  cmp -s "$work/ours" "$work/theirs" || fail "the parse trees differ"
  ;;
json_format)
  # The rules' ids are their places in the grammar: mexpr 2, int 4, mul_op 6.
  run 0 '[{"id":2,"rule":"mexpr","begin":0,"end":3,"children":3},{"id":4,"rule":"int","begin":0,"end":1,"text":"2"},{"id":6,"rule":"mul_op","begin":1,"end":2,"text":"*"},{"id":4,"rule":"int","begin":2,"end":3,"text":"3"}]' '' \
    'printf "2*3" | "$program" --format json "$grammars/expression.peg"'
  ;;
emit_cpp)
  run 0 '*' '' '"$program" --emit-cpp --namespace calc "$grammars/calc.peg"'
  [ "$(head -n 1 "$output")" = '#pragma once' ] || fail "no header written"
  grep -q '^namespace calc {$' "$output" || fail "the namespace is not calc"
  ;;
full_output)
  for format in text dot json; do
    run 1 '' 'peg_run: cannot write to standard output' \
      '"$program" --format '$format' "$grammars/json.peg" "$cases/sample.json" >/dev/full'
  done
  run 1 '' 'peg_run: cannot write to standard output' \
    '"$program" --emit-cpp "$grammars/json.peg" >/dev/full'
  ;;
nul_stream)
  # /dev/zero never ends; no grammar matches a NUL, so the first chunk decides.
  run 1 '' "peg_run: standard input: rejected at byte 0
<stdin>:1:1: error: unexpected NUL byte; expected [0-9] or '('
$(printf '%120s' '' | tr ' ' '.')...
^" '"$program" "$grammars/expression.peg" </dev/zero'
  ;;
over_the_limit)
  run 2 '' 'peg_run: cannot read standard input: larger than the input limit of 4 bytes' \
    'printf "12345" | "$program" --max-input 4 "$grammars/expression.peg"'
  run 0 '*' '' 'printf "1234" | "$program" --max-input 4 "$grammars/expression.peg"'
  ;;
tree_memory_limit)
  run 1 '' 'peg_run: the tree needs more than 1000 bytes' \
    '"$program" --max-memory 1000 "$grammars/json.peg" "$cases/sample.json"'
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"

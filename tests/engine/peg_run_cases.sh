#!/bin/sh
# peg_run end to end: each CASE runs the program and checks its exit status, standard output
# and standard error exactly (each under a 60 s timeout), against the text given here or, for
# the traces, the files in cases/ beside this script. Where json_tree prints the same thing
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
engine_cases=$(dirname "$0")/cases
export program json_tree grammars cases engine_cases output work case_name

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
usage_first='usage: peg_run [--parse-tree] [--trace | --trace-all] [--memoize]'

# numbers FILE COUNT: a JSON array of the numbers 1 to COUNT, whose trace far exceeds every
# buffer.
numbers() {
  printf '[' >"$1"
  seq 1 $(($2 - 1)) | sed 's/$/,/' >>"$1"
  printf '%s]' "$2" >>"$1"
}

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
    '--emit-cpp --trace g' '--emit-cpp --trace-all g' '--trace-all --trace-all g' \
    '--namespace n g' 'g text more'; do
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
streamed_trace)
  # The trace of a grammar and a text, written by hand from them: --trace-all adds the terminals
  # (a literal that fails reads as far as its prefix matched) and the rules without a node;
  # --trace gives the node and leaf rules alone, and a rejected text's trace ends with the
  # rollback of what the entry rule had built, the error report on standard error.
  run 0 "$(cat "$engine_cases/accepted_trace_all.out")" '' \
    '"$program" --trace-all "$engine_cases/pairs.peg" "$engine_cases/accepted.txt"'
  run 1 "$(cat "$engine_cases/rejected_trace.out")" "$(cat "$engine_cases/rejected_trace.err")" \
    '"$program" --trace "$engine_cases/pairs.peg" <"$engine_cases/rejected.txt"'
  # Both options at once are --trace-all.
  run 0 "$(cat "$engine_cases/accepted_trace_all.out")" '' \
    '"$program" --trace --trace-all "$engine_cases/pairs.peg" "$engine_cases/accepted.txt"'
  ;;
streamed_like_json_tree)
  # Streamed, the trace of JSON as text is json_tree's line for line, in either tree, on a
  # document and on 20000 numbers.
  numbers "$work/$case_name.json" 20000
  for text in "$cases/sample.json" "$work/$case_name.json"; do
    for tree in '' --parse-tree; do
      "$program" --trace $tree "$grammars/json.peg" "$text" >"$work/$case_name.ours"
      "$json_tree" --trace $tree "$text" >"$work/$case_name.theirs"
      sed -i '/^accepted,/,$d' "$work/$case_name.ours"
      sed -i '/^valid JSON,/,$d' "$work/$case_name.theirs"
      [ -s "$work/$case_name.theirs" ] || fail "json_tree printed no trace"
      cmp -s "$work/$case_name.ours" "$work/$case_name.theirs" ||
        fail "the traces of $text ($tree) differ: $(diff "$work/$case_name.theirs" "$work/$case_name.ours" | head -20)"
    done
  done
  ;;
trace_in_the_tree_memory)
  # A streamed trace keeps per node what it needs, not the events: the trace of 20000 numbers
  # (about 140000 events, over 8 MB recorded whole at 64 bytes an event) is written whole within
  # a memory limit of 2 MB, which the tree (20001 nodes of 20 bytes) and 8 bytes a node fit. It
  # is json_tree's trace of the same text, and the tree follows.
  numbers "$work/$case_name.json" 20000
  run 0 '*' '' '"$program" --trace --max-memory 2000000 "$grammars/json.peg" "$work/$case_name.json"'
  [ "$(tail -n 1 "$output")" = 'nodes: 20001 in the tree, 20001 allocated by the pool' ] ||
    fail "no tree after the trace"
  sed '/^accepted,/,$d' "$output" >"$work/$case_name.ours"
  "$json_tree" --trace "$work/$case_name.json" | sed '/^valid JSON,/,$d' >"$work/$case_name.theirs"
  cmp -s "$work/$case_name.ours" "$work/$case_name.theirs" || fail "the traces differ"
  ;;
trace_full_output)
  # The trace is written while the tree is built: a write that fails ends the build there, on a
  # text of one token as on 200000 numbers.
  numbers "$work/trace_numbers.json" 200000
  for option in --trace --trace-all; do
    for source in '"$cases/trace.json"' '"$work/trace_numbers.json"' '- <"$cases/sample.json"'; do
      run 1 '' 'peg_run: cannot write to standard output' \
        'exec "$program" '$option' "$grammars/json.peg" '"$source"' >/dev/full'
    done
  done
  run 1 '' 'peg_run: cannot write to standard output' \
    'exec "$program" --trace "$grammars/json.peg" "$work/trace_numbers.json" >&-'
  # A file size limit of a few blocks: the write past it fails rather than SIGXFSZ ending the
  # program.
  run 1 '*' 'peg_run: cannot write to standard output' \
    'ulimit -f 8; exec "$program" --trace "$grammars/json.peg" "$work/trace_numbers.json" >"$output"'
  ;;
trace_closed_pipe)
  # A reader that leaves after 100 bytes of the trace of 200000 numbers: SIGPIPE ends the program
  # at its next write (status 128 + 13, nothing on standard error), or with SIGPIPE ignored the
  # write fails with EPIPE, which the program reports. What the reader got is the trace's start.
  numbers "$work/trace_pipe.json" 200000
  for ignored in no yes; do
    pipe_status=141
    pipe_error=''
    if [ $ignored = yes ]; then
      pipe_status=1
      pipe_error='peg_run: cannot write to standard output'
    fi
    run 0 '*' '' '{ [ '$ignored' = yes ] && trap "" PIPE; "$program" --trace "$grammars/json.peg" \
      "$work/trace_pipe.json" 2>"$work/pipe.err"; echo $? >"$work/pipe.status"; } | head -c 100'
    [ "$(cat "$work/pipe.status")" = $pipe_status ] && [ "$(cat "$work/pipe.err")" = "$pipe_error" ] ||
      fail "SIGPIPE ignored: $ignored; status $(cat "$work/pipe.status"), expected $pipe_status: $(cat "$work/pipe.err")"
    [ "$(head -n 1 "$output")" = 'enter leaf string @0' ] || fail "the trace begins otherwise: $(cat "$output")"
  done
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
  # With a trace, the trace is written up to where the limit was reached.
  run 1 '*' 'peg_run: the tree needs more than 1000 bytes' \
    '"$program" --trace --max-memory 1000 "$grammars/json.peg" "$cases/sample.json"'
  [ "$(head -n 1 "$output")" = 'enter leaf string @0' ] || fail "no trace before the limit"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"

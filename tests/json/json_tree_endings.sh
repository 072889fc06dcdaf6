#!/bin/sh
# How json_tree ends when its output cannot be written, when memory runs out, and on inputs it
# must stop reading early: each CASE runs the program in a shell set up for it and checks the
# exit status and standard error exactly (and that a case ends at all: each runs under a 60 s
# timeout). The streams that the program reads are endless where the case is about stopping.
#
#   json_tree_endings.sh CASE JSON_TREE CASES_DIR WORK_DIR
set -u
case_name=$1
program=$2
cases=$3
work=$4
mkdir -p "$work"
errors=$work/$case_name.err
output=$work/$case_name.out

# run STATUS EXPECTED_ERROR COMMAND...: runs the command (a shell text, with $program, $cases,
# $output at hand) with standard error into $errors and compares.
run() {
  expected_status=$1
  expected_error=$2
  shift 2
  timeout 60 sh -c "$*" >"$output" 2>"$errors"
  status=$?
  if [ "$status" -ne "$expected_status" ]; then
    echo "FAIL: exit status $status, expected $expected_status; standard error:"
    head -c 2000 "$errors"
    exit 1
  fi
  if [ "$(cat "$errors")" != "$expected_error" ]; then
    echo "FAIL: standard error differs; expected:"
    echo "$expected_error"
    echo "got:"
    head -c 2000 "$errors"
    exit 1
  fi
}

# repeat TEXT COUNT: TEXT written COUNT times.
repeat() {
  printf "%${2}s" '' | sed "s/ /$1/g"
}

cannot_write='json_tree: cannot write to standard output'
a_value="'\"', '-', '0', [1-9], '{', '[', \"true\", \"false\" or \"null\""
out_of_memory='json_tree: out of memory'
export program cases output work case_name

case $case_name in
full_output)
  for format in text dot json; do
    run 1 "$cannot_write" '"$program" --format '$format' "$cases/sample.json" >/dev/full'
  done
  ;;
closed_output)
  run 1 "$cannot_write" '"$program" "$cases/sample.json" >&-'
  run 1 "$cannot_write" '"$program" --format json - <"$cases/sample.json" >&-'
  ;;
cut_output)
  # A file size limit of a few blocks, far below the tree of 20000 numbers; the output stops at
  # the limit and the program says so rather than being ended by SIGXFSZ.
  printf '[' >"$work/numbers.json"
  seq 1 19999 | sed 's/$/,/' >>"$work/numbers.json"
  printf '20000]' >>"$work/numbers.json"
  for format in text dot json; do
    run 1 "$cannot_write" 'ulimit -f 8; exec "$program" --format '$format' '"$work/numbers.json"' >"$output"'
  done
  ;;
trace_full_output)
  # The trace is written while the tree is built: a write that fails ends the build there, on a
  # text of one token as on 200000 numbers, whose trace far exceeds every buffer.
  printf '[' >"$work/trace_numbers.json"
  seq 1 199999 | sed 's/$/,/' >>"$work/trace_numbers.json"
  printf '200000]' >>"$work/trace_numbers.json"
  for source in '"$cases/trace.json"' '"$work/trace_numbers.json"' '- <"$cases/sample.json"'; do
    run 1 "$cannot_write" 'exec "$program" --trace '"$source"' >/dev/full'
  done
  run 1 "$cannot_write" 'exec "$program" --trace "$work/trace_numbers.json" >&-'
  ;;
trace_closed_pipe)
  # A reader that leaves after 100 bytes of the trace of 200000 numbers: SIGPIPE ends the program
  # at its next write (status 128 + 13, nothing on standard error), or with SIGPIPE ignored the
  # write fails with EPIPE, which the program reports. What the reader got is the trace's start.
  printf '[' >"$work/trace_pipe.json"
  seq 1 199999 | sed 's/$/,/' >>"$work/trace_pipe.json"
  printf '200000]' >>"$work/trace_pipe.json"
  for ignored in no yes; do
    pipe_status=141
    pipe_error=''
    if [ $ignored = yes ]; then
      pipe_status=1
      pipe_error=$cannot_write
    fi
    run 0 '' '{ [ '$ignored' = yes ] && trap "" PIPE; "$program" --trace "$work/trace_pipe.json" \
      2>"$work/$case_name.pipe.err"; echo $? >"$work/$case_name.pipe.status"; } | head -c 100 >"$output"'
    if [ "$(cat "$work/$case_name.pipe.status")" != $pipe_status ] ||
      [ "$(cat "$work/$case_name.pipe.err")" != "$pipe_error" ]; then
      echo "FAIL: SIGPIPE ignored: $ignored; status $(cat "$work/$case_name.pipe.status"), expected" \
        "$pipe_status; standard error:"
      cat "$work/$case_name.pipe.err"
      exit 1
    fi
    if [ "$(head -n 1 "$output")" != 'enter leaf string @0' ]; then
      echo "FAIL: the trace begins otherwise:"
      cat "$output"
      exit 1
    fi
  done
  ;;
nul_stream)
  # /dev/zero never ends; its first byte makes the text invalid.
  # The line shown is the first 120 bytes of the chunk read, NULs written as '.'.
  run 1 "json_tree: standard input: not valid JSON at byte 0
<stdin>:1:1: error: unexpected NUL byte; expected $a_value
$(repeat . 120)...
^" \
    'exec "$program" </dev/zero'
  ;;
invalid_first_byte_stream)
  run 1 "json_tree: standard input: not valid JSON at byte 3
<stdin>:2:2: error: expected $a_value
 y
 ^" \
    '{ printf " \n "; yes; } | exec "$program"'
  ;;
nul_after_a_valid_start)
  # A NUL anywhere makes the text invalid: reading stops at the chunk holding it, and the stop
  # point is the one of the whole stream. 1 MiB of blanks come first, so the NUL is in a later
  # chunk than the first. The line shown is the stretch of 120 bytes from 60 before the NUL.
  run 1 "json_tree: standard input: not valid JSON at byte 1048579
<stdin>:1:1048580: error: unexpected NUL byte; expected $a_value
...$(repeat ' ' 57)[1,$(repeat . 60)...
$(repeat ' ' 63)^" \
    '{ head -c 1048576 /dev/zero | tr "\0" " "; printf "[1,"; cat /dev/zero; } | exec "$program"'
  ;;
over_the_limit)
  # An endless stream that every prefix of keeps valid as far as a prefix can tell.
  run 2 'json_tree: cannot read standard input: larger than the input limit of 100000 bytes' \
    'yes "[" | exec "$program" --max-input 100000'
  run 2 "json_tree: cannot read $cases/sample.json: larger than the input limit of 282 bytes" \
    'exec "$program" --max-input 282 "$cases/sample.json"'
  ;;
at_the_limit)
  # sample.json has 283 bytes: a limit of exactly that reads it whole.
  run 0 '' 'exec "$program" --max-input 283 "$cases/sample.json" >"$output"'
  if ! cmp -s "$output" "$cases/sample.out"; then
    echo "FAIL: the tree at the limit differs from sample.out"
    exit 1
  fi
  ;;
largest_limit)
  # The largest limit the option takes, SIZE_MAX on a 64-bit system: every text fits under it.
  for source in '"$cases/sample.json"' '- <"$cases/sample.json"'; do
    run 0 '' 'exec "$program" --max-input 18446744073709551615 '"$source"' >"$output"'
    if ! cmp -s "$output" "$cases/sample.out"; then
      echo "FAIL: the tree under the largest limit differs from sample.out"
      exit 1
    fi
  done
  ;;
closed_pipe)
  # A reader that leaves after one byte of 1.3 MB of tree: by default the next write ends the
  # program by SIGPIPE (status 128 + 13, nothing on standard error); with SIGPIPE ignored that
  # write fails with EPIPE, which the program reports.
  printf '[' >"$work/pipe_numbers.json"
  seq 1 199999 | sed 's/$/,/' >>"$work/pipe_numbers.json"
  printf '200000]' >>"$work/pipe_numbers.json"
  for ignored in no yes; do
    pipe_status=141
    pipe_error=''
    if [ $ignored = yes ]; then
      pipe_status=1
      pipe_error=$cannot_write
    fi
    run 0 '' '{ [ '$ignored' = yes ] && trap "" PIPE; "$program" "$work/pipe_numbers.json" 2>"$work/$case_name.pipe.err";
      echo $? >"$work/$case_name.pipe.status"; } | head -c 1 >/dev/null'
    if [ "$(cat "$work/$case_name.pipe.status")" != $pipe_status ] ||
      [ "$(cat "$work/$case_name.pipe.err")" != "$pipe_error" ]; then
      echo "FAIL: SIGPIPE ignored: $ignored; status $(cat "$work/$case_name.pipe.status"), expected" \
        "$pipe_status; standard error:"
      cat "$work/$case_name.pipe.err"
      exit 1
    fi
  done
  ;;
deep_json_output)
  # Nested arrays 1000 deep, the grammar's limit: a parse tree of 1000 levels, whose JSON nests
  # 1000 deep as well (Python's reader counts it), so the program reads its own output back.
  repeat '[' 1000 >"$work/deep.json"
  repeat ']' 1000 >>"$work/deep.json"
  run 0 '' 'exec "$program" --parse-tree --format json "$work/deep.json" >"$output"'
  depth=$(python3 -c '
import json, sys
sys.setrecursionlimit(10000)
def depth(value):
    if isinstance(value, list):
        return 1 + max([0] + [depth(item) for item in value])
    if isinstance(value, dict):
        return 1 + max([0] + [depth(item) for item in value.values()])
    return 0
print(depth(json.load(open(sys.argv[1]))))' "$output")
  if [ "$depth" != 1000 ]; then
    echo "FAIL: the JSON of a tree 1000 deep nests $depth deep"
    exit 1
  fi
  cp "$output" "$work/deep_tree.json"
  run 0 '' 'exec "$program" --parse-tree "$work/deep_tree.json" >/dev/null'
  ;;
control_bytes_in_errors)
  # A file name with ESC in it, and a string with U+009B (the C1 control CSI) and then a
  # three-byte sequence cut short by the quote, where the text fails: every such byte is shown
  # as '.', one column each.
  name=$(printf 'in\033[2Jput.json')
  printf '["\302\233\342\202" 1]' >"$work/$name"
  run 1 "json_tree: $work/in.[2Jput.json: not valid JSON at byte 6
$work/in.[2Jput.json:1:7: error: expected [\\x80-\\xBF]
[\"....\" 1]
      ^" \
    'exec "$program" "$work/'"$name"'"'
  ;;
memory_limit)
  # 20 MB of numbers under a 300 MB address space: the text fits, its 10 million nodes do not.
  # The tree's default limit is half the address space left beside the text, which it reaches
  # before the heap runs out.
  printf '[' >"$work/large.json"
  yes '1,' | head -c 30000000 | tr -d '\n' >>"$work/large.json"
  printf '1]' >>"$work/large.json"
  size=$(wc -c <"$work/large.json")
  run 1 "json_tree: the tree needs more than $(((300000 * 1024 - size) / 2)) bytes" \
    'ulimit -v 300000; exec "$program" '"$work/large.json"
  # An endless valid-looking stream under the same limit runs out while reading.
  run 1 "$out_of_memory" 'yes "[" | { ulimit -v 300000; exec "$program"; }'
  ;;
tree_memory_limit)
  # sample.json's tree takes 48 nodes of the pool's first block, whose chunk header of 32 bytes,
  # 256 compact nodes of 20 bytes and 64 nodes of spare storage make 32 + 5120 + 1280 = 6432
  # bytes: the tree fits in exactly that, not in a byte less, and its trace does not fit beside it.
  run 1 'json_tree: the tree needs more than 1000 bytes' \
    'exec "$program" --max-memory 1000 "$cases/sample.json"'
  run 1 'json_tree: the tree needs more than 6431 bytes' \
    'exec "$program" --max-memory 6431 "$cases/sample.json"'
  run 1 'json_tree: the tree needs more than 6432 bytes' \
    'exec "$program" --trace --max-memory 6432 "$cases/sample.json" >"$output"'
  # The trace was written while the tree was built, up to where the limit ended the build.
  if [ "$(head -n 1 "$output")" != 'enter leaf string @0' ]; then
    echo "FAIL: the trace up to the memory limit begins otherwise:"
    head -c 200 "$output"
    exit 1
  fi
  run 1 'json_tree: the tree needs more than 6431 bytes' \
    'exec "$program" --max-memory 6431 - <"$cases/sample.json"'
  run 0 '' 'exec "$program" --max-memory 6432 "$cases/sample.json" >"$output"'
  if ! cmp -s "$output" "$cases/sample.out"; then
    echo "FAIL: the tree within its memory limit differs from sample.out"
    exit 1
  fi
  ;;
file_read_once)
  # A string of 40 MB under an 80 MB address space: the file is read into storage of its size,
  # once, with the default input limit; read twice over it would not fit.
  { printf '"'; head -c 40000000 /dev/zero | tr '\0' a; printf '"'; } >"$work/string.json"
  run 0 '' 'ulimit -v 80000; exec "$program" "$work/string.json" >"$output"'
  if [ "$(head -n 1 "$output")" != 'valid JSON, 40000002 bytes; syntax tree:' ]; then
    echo "FAIL: the string's tree begins otherwise:"
    head -c 200 "$output"
    exit 1
  fi
  ;;
*)
  echo "unknown case $case_name"
  exit 1
  ;;
esac
echo "PASS $case_name"

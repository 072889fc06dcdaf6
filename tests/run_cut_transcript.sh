#!/bin/sh
# Runs the console program on INPUT under a file size limit of a few blocks, far below the size
# of its output, EXPECTED: the writes stop at the limit, and the program must end with status 1
# and its message for an unwritable output (not be ended by SIGXFSZ), having written a true
# prefix of EXPECTED.
#
#   run_cut_transcript.sh PROGRAM INPUT EXPECTED WORK_DIR
set -u
program=$1
input=$2
expected=$3
work=$4
mkdir -p "$work"
(
  ulimit -f 2
  exec "$program" <"$input" >"$work/cut_output.out" 2>"$work/cut_output.err"
)
status=$?
if [ "$status" -ne 1 ]; then
  echo "FAIL: exit status $status, expected 1"
  exit 1
fi
if [ "$(cat "$work/cut_output.err")" != 'peg_trees: cannot write to standard output' ]; then
  echo "FAIL: standard error was:"
  cat "$work/cut_output.err"
  exit 1
fi
written=$(wc -c <"$work/cut_output.out")
if [ "$written" -ge "$(wc -c <"$expected")" ] ||
  ! head -c "$written" "$expected" | cmp -s - "$work/cut_output.out"; then
  echo "FAIL: the $written bytes written are not a part of $expected"
  exit 1
fi
echo "PASS: $written bytes written, then the failed write reported"

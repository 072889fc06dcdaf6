#!/bin/sh
# Runs json_tree on every case file in CASES_DIR: a y_ case must exit with 0, an n_ case with 1,
# an i_ case with either, and a rejected text must give exactly the program's own four lines on
# standard error: its message with the byte offset, then the error report's position and message,
# the source line and the caret (so a crash or a sanitizer report fails the test).
#
#   json_tree_on_suite.sh JSON_TREE CASES_DIR
set -u
program=$1
folder=$2
failures=0
count=0
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
for path in "$folder"/[yni]_*; do
  name=${path##*/}
  count=$((count + 1))
  "$program" "$path" >/dev/null 2>"$errors"
  status=$?
  case "$name:$status" in
  y_*:0 | n_*:1 | i_*:0 | i_*:1) ;;
  *)
    echo "FAIL $name: exit status $status"
    head -n 5 "$errors"
    failures=$((failures + 1))
    continue
    ;;
  esac
  lines=$(wc -l <"$errors")
  if [ "$status" -eq 1 ] && { [ "$lines" -ne 4 ] ||
    ! head -n 1 "$errors" | grep -q '^json_tree: .*: not valid JSON at byte [0-9]*' ||
    ! sed -n 2p "$errors" | grep -q ':[0-9]*:[0-9]*: error: ' ||
    ! tail -n 1 "$errors" | grep -q '^[[:space:]]*\^$'; }; then
    echo "FAIL $name: unexpected standard error:"
    head -n 5 "$errors"
    failures=$((failures + 1))
  elif [ "$status" -eq 0 ] && [ -s "$errors" ]; then
    echo "FAIL $name: standard error not empty:"
    head -n 5 "$errors"
    failures=$((failures + 1))
  fi
done
echo "json_tree ran on $count cases, $failures failed"
[ "$count" -gt 0 ] && [ "$failures" -eq 0 ]

#!/bin/sh
# Runs json_tree on every case file in CASES_DIR: a y_ case must exit with 0, an n_ case with 1,
# an i_ case with either, and a rejected text must give exactly one line on standard error, the
# program's own message (so a crash or a sanitizer report fails the test).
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
  if [ "$status" -eq 1 ] && { [ "$lines" -ne 1 ] || ! grep -q '^json_tree: .*: not valid JSON: ' "$errors"; }; then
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

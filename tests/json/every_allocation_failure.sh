#!/bin/sh
# Fails every allocation of json_tree in turn, the first, the second and so on, until a run
# allocates less often than that and succeeds: each failing run must end with status 1, nothing
# on standard error but `json_tree: out of memory`, and no crash; the successful run must write
# what json_tree writes. For the syntax tree, the parse tree, and the DOT and JSON formats.
#
#   every_allocation_failure.sh JSON_TREE FAILING_COPY CASES_DIR WORK_DIR
set -u
program=$1
failing=$2
cases=$3
work=$4
mkdir -p "$work"
failures=0
for arguments in "" "--parse-tree" "--format dot" "--format json"; do
  # shellcheck disable=SC2086 # the arguments are split on purpose
  "$program" $arguments "$cases/sample.json" >"$work/expected" 2>&1
  n=1
  while :; do
    # shellcheck disable=SC2086
    PEG_TREES_FAIL_ALLOCATION=$n "$failing" $arguments "$cases/sample.json" \
      >"$work/out" 2>"$work/err"
    status=$?
    if [ "$status" -eq 0 ]; then
      if ! cmp -s "$work/out" "$work/expected" || [ -s "$work/err" ]; then
        echo "FAIL [$arguments] with allocation $n failing: status 0 but other output"
        failures=$((failures + 1))
      fi
      break
    fi
    if [ "$status" -ne 1 ] || [ "$(cat "$work/err")" != "json_tree: out of memory" ]; then
      echo "FAIL [$arguments] allocation $n: status $status, standard error:"
      head -c 1000 "$work/err"
      failures=$((failures + 1))
    fi
    n=$((n + 1))
    if [ "$n" -gt 10000 ]; then
      echo "FAIL [$arguments]: still failing at allocation 10000"
      exit 1
    fi
  done
  echo "[$arguments]: $((n - 1)) allocations, each failed once"
done
[ "$failures" -eq 0 ]

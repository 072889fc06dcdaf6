#!/bin/sh
# Compile time of the grammars' translation units, with g++ and clang++ at -O2 (and NDEBUG, as a
# release build has it): the expression builders, a driver of the whole expression grammar (its
# recognizer, both trees, each traced, and the error report), the JSON builders and the JSON
# traces and report, and PEGTL's equivalent of the driver.
#
#   bench/compile_time.sh [-n RUNS] [-c CORE] [-i] [-u UNITS] [TREE...]
#
# TREE is a checkout of the project (default: the one this script is in); give two, an older
# one first, to compare them in one run, their compiles interleaved so that the load of the
# machine falls on both alike. Each figure is the least user+sys seconds of RUNS compiles
# (default 3), pinned to CORE (default 13); "-" stands for a unit that a tree does not have. -i adds
# each compile's instruction count, from
# valgrind's callgrind summed over the compiler's processes: a figure that the machine's load
# does not move, at about fifty times the compile's time. UNITS is a list of units to measure
# (default: all), of tree_builders, traced_builders, driver, json, json_trace, json_diagnostics and
# pegtl_driver.
#
# A tree without the driver (an older checkout) compiles this script's own driver with its own
# headers; its version header is generated as CMake would.
set -eu

here=$(cd "$(dirname "$0")/.." && pwd)
runs=3
core=13
instructions=0
units="tree_builders traced_builders driver json json_trace json_diagnostics pegtl_driver"
while getopts n:c:iu: option; do
  case $option in
    n) runs=$OPTARG ;;
    c) core=$OPTARG ;;
    i) instructions=1 ;;
    u) units=$OPTARG ;;
    *) echo "usage: $0 [-n RUNS] [-c CORE] [-i] [-u UNITS] [TREE...]" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- "$here"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The include flags of a tree: its runtime, its two grammars (where the JSON headers lie in
# either layout) and its version header.
flags_of() {
  tree=$1
  generated="$work/$(echo "$tree" | tr / _)"
  mkdir -p "$generated/peg"
  sed 's/@PROJECT_VERSION_MAJOR@/0/; s/@PROJECT_VERSION_MINOR@/0/; s/@PROJECT_VERSION_PATCH@/0/;
       s/@PROJECT_VERSION@/0.0.0/' "$tree/peg/version.hpp.in" >"$generated/peg/version.hpp"
  echo "-I$tree/peg/include -I$generated -I$tree/grammar/include -I$tree/examples/json/include" \
    "-I$tree/examples/json"
}

source_of() {
  tree=$1
  case $2 in
    tree_builders) echo "$tree/grammar/tree_builders.cpp" ;;
    traced_builders) echo "$tree/grammar/traced_builders.cpp" ;;
    driver)
      if [ -f "$tree/bench/compile_time/expression_driver.cpp" ]; then
        echo "$tree/bench/compile_time/expression_driver.cpp"
      else
        echo "$here/bench/compile_time/expression_driver.cpp"
      fi ;;
    json) echo "$tree/examples/json/json.cpp" ;;
    json_trace) echo "$tree/examples/json/json_trace.cpp" ;;
    json_diagnostics) echo "$tree/examples/json/json_diagnostics.cpp" ;;
    pegtl_driver) echo "$here/bench/compile_time/pegtl_driver.cpp" ;;
  esac
}

# One compile: prints user+sys seconds.
compile() {
  compiler=$1
  source=$2
  shift 2
  /usr/bin/time -f '%U %S' -o "$work/time" taskset -c "$core" \
    "$compiler" -std=c++20 -O2 -DNDEBUG -Wall -Wextra -Wpedantic "$@" -c "$source" \
    -o "$work/unit.o"
  awk '{ printf "%.2f\n", $1 + $2 }' "$work/time"
}

# One compile under callgrind: prints the instructions of all the compiler's processes.
count() {
  compiler=$1
  source=$2
  shift 2
  rm -f "$work"/callgrind.*
  taskset -c "$core" valgrind --tool=callgrind --trace-children=yes \
    --callgrind-out-file="$work/callgrind.%p" "$compiler" -std=c++20 -O2 -DNDEBUG -Wall -Wextra \
    -Wpedantic "$@" -c "$source" -o "$work/unit.o" 2>/dev/null
  cat "$work"/callgrind.* | awk '/^summary:/ { total += $2 } END { printf "%.2fG\n", total / 1e9 }'
}

printf '%-18s %-8s' unit compiler
for tree in "$@"; do
  printf ' %24s' "$(basename "$tree")"
done
echo
for unit in $units; do
  for compiler in g++ clang++; do
    printf '%-18s %-8s' "$unit" "$compiler"
    for tree in "$@"; do
      : >"$work/best.$(echo "$tree" | tr / _)"
    done
    run=0
    while [ $run -lt "$runs" ]; do
      for tree in "$@"; do
        [ -f "$(source_of "$tree" "$unit")" ] || continue
        # shellcheck disable=SC2046
        compile "$compiler" "$(source_of "$tree" "$unit")" $(flags_of "$tree") \
          >>"$work/best.$(echo "$tree" | tr / _)"
      done
      run=$((run + 1))
    done
    for tree in "$@"; do
      best=$(sort -n "$work/best.$(echo "$tree" | tr / _)" | head -1)
      if [ -z "$best" ]; then
        best=-
      elif [ "$instructions" = 1 ]; then
        # shellcheck disable=SC2046
        best="$best s $(count "$compiler" "$(source_of "$tree" "$unit")" $(flags_of "$tree"))"
      else
        best="$best s"
      fi
      printf ' %24s' "$best"
    done
    echo
  done
done

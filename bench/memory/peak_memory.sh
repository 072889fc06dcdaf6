#!/bin/sh
# Peak resident memory of json_tree over generated documents, as a multiple of their size:
# dense arrays [1,1,...] of 1, 10 and 100 MB, records written compactly and pretty-printed
# (100 MB each) and one string of 100 MB; then records of 10 MB built without and with --trace,
# whose events are written to /dev/null as they happen. Usage: peak_memory.sh JSON_TREE [WORK_DIRECTORY]
# Each document is generated once into the work directory and kept for later runs; the tree is
# printed to /dev/null. Needs python3 and GNU time (/usr/bin/time).
set -eu
program=$1
work=${2:-/tmp/peg_trees_peak_memory}
mkdir -p "$work"

generate() {
  [ -s "$work/$1.json" ] && return 0
  python3 - "$work/$1.json" "$1" <<'PY'
import json, random, sys
path, kind = sys.argv[1], sys.argv[2]
mb = 1000 * 1000
def records(size, indent):
    rng = random.Random(7)
    out, total = [], 2
    i = 0
    while total < size:
        r = {"id": i, "name": "user%06d" % rng.randrange(10**6), "active": rng.random() < 0.5,
             "score": round(rng.uniform(0, 1000), 3), "tags": ["t%d" % rng.randrange(50) for _ in range(3)],
             "address": {"city": "c%d" % rng.randrange(1000), "zip": "%05d" % rng.randrange(10**5)},
             "parent": None}
        s = json.dumps(r, indent=indent, separators=None if indent else (",", ":"))
        out.append(s)
        total += len(s) + (2 if indent else 1)
        i += 1
    return ("[\n" + ",\n".join(out) + "\n]\n") if indent else ("[" + ",".join(out) + "]")
if kind.startswith("dense_"):
    n = int(kind[6:-2]) * mb
    text = "[" + ",".join(["1"] * (n // 2)) + "]"
elif kind == "records_compact":
    text = records(100 * mb, None)
elif kind == "records_10MB":
    text = records(10 * mb, None)
elif kind == "records_pretty":
    text = records(100 * mb, 2)
elif kind == "string":
    text = '"' + "a" * (100 * mb - 2) + '"'
open(path, "w").write(text)
PY
}

measure() { # LABEL DOCUMENT [OPTION]
  size=$(wc -c <"$work/$2.json")
  /usr/bin/time -o "$work/peak" -f %M "$program" ${3:-} "$work/$2.json" >/dev/null 2>&1 || true
  peak=$(tail -n 1 "$work/peak")
  printf '%-20s %12d %12d %8s\n' "$1" "$size" "$peak" \
    "$(python3 -c "print('%.2fx' % ($peak * 1024 / $size))")"
}

printf '%-20s %12s %12s %8s\n' document bytes peak_kB ratio
for kind in dense_1MB dense_10MB dense_100MB records_compact records_pretty string records_10MB; do
  generate "$kind"
  measure "$kind" "$kind"
done
measure "records_10MB --trace" records_10MB --trace

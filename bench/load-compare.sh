#!/usr/bin/env bash
# Times whole `kivra load` commands of a generated report against a baseline
# build, the two alternating in one hyperfine run, and prints the median of
# the pairwise ratios. The report and specification are those of
# bench/search_bench.cc: stream blocks of a name line and four value lines, a
# page header every ten blocks, one "all" search of four items.
#
# usage: bench/load-compare.sh NEW_KIVRA BASE_KIVRA [MB] [ROUNDS] [-- EXTRA LOAD ARGS FOR NEW]
set -euo pipefail
new=$(realpath "$1"); base=$(realpath "$2"); mb=${3:-50}; runs=${4:-10}
shift $(( $# < 4 ? $# : 4 ))
[ "${1:-}" = "--" ] && shift
extra=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
/usr/bin/python3 - "$mb" <<'PY'
import json, sys
size = int(sys.argv[1]) << 20
with open("report.txt", "w") as out:
    written, n = 0, 0
    while written < size:
        b = []
        if n % 10 == 0:
            b.append("\f  FLOWSHEET REPORT                                   PAGE %d\n\n" % (n // 10 + 1))
        t = "%d.25" % (20 + n % 400)
        b.append(" STREAM S%d         FROM B%d      TO B%d      VAPOR        LIQUID         TOTAL\n" % (n, n % 97, n % 89 + 1))
        b.append("   TEMPERATURE    C            %s        %s        %s\n" % (t, t, t))
        b.append("   PRESSURE       KPA        1,013.25      1,013.25      1,013.25\n")
        b.append("   FLOW           KG/H         %d.5      2,345.67      3,346.17\n" % (1000 + n % 9000))
        b.append("   ENTHALPY       KJ/H      -2.345E+05    -1.234E+05    -3.579E+05\n\n")
        s = "".join(b)
        out.write(s)
        written += len(s)
        n += 1
items = {"temp": "TEMPERATURE", "pres": "PRESSURE", "flow": "FLOW", "enth": "ENTHALPY"}
spec = {
    "_global_spec_": {"ascii file": "report.txt", "output report": "bench.log",
                      "output object": "out", "input file type": "generic"},
    "_s_all_": {"streams": "streams"},
    "streams": {"search flag": "all", "start pattern1": ["MS", "\"STREAM\"", "MS", "#NAME[ETN]", "MS"],
                "search object": list(items), "object name": ["_NAME"], "parent": ["\"Streams\""],
                "slots object": "slots", "ITEM MODEL": "STREAM", "variable object": "_object_in_memory_"},
    "slots": {k: "#" + k for k in items},
}
for k, label in items.items():
    spec[k] = {"search pattern": ["MS", "\"%s\"" % label, "MS", "ETN", "MS", "#%s[N]" % k]}
json.dump(spec, open("spec.json", "w"), indent=1)
PY
"$base" import spec.json spec
# Pairs: each round times both builds back to back (three runs each), so the
# machine's drift from minute to minute falls on both alike.
for i in $(seq "$runs"); do
  hyperfine --style none -N --runs 3 --export-json "round-$i.json" \
    --prepare 'rm -f out.kvo' \
    -n new "$new load spec ${extra[*]}" -n base "$base load spec" >/dev/null
done
/usr/bin/python3 - "$runs" <<'PY'
import json, statistics, sys
new, base, ratios = [], [], []
for i in range(1, int(sys.argv[1]) + 1):
    r = json.load(open("round-%d.json" % i))["results"]
    n, b = r[0]["median"], r[1]["median"]
    new.append(n); base.append(b); ratios.append(n / b)
ratios.sort()
print("rounds %d: median new %.3f s, base %.3f s; median of the pairwise ratios new/base %.3f "
      "(min %.3f, max %.3f)" % (len(ratios), statistics.median(new), statistics.median(base),
                                statistics.median(ratios), ratios[0], ratios[-1]))
PY

#!/bin/sh
# Times a load by two builds side by side: ROUNDS rounds of hyperfine, each
# running both commands once in an order that alternates from round to
# round, and prints each pair's ratio (new/old) and their median.
# Usage: paired-bench.sh NEW_KIVRA OLD_KIVRA SPEC REPORT [ROUNDS]
# (SPEC imported into both builds' working directory beforehand).
set -eu
new=$1 old=$2 spec=$3 report=$4 rounds=${5:-10}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cmd() { echo "$1 load $spec --report $report --output $tmp/out-$2 >/dev/null 2>&1; rm -f $tmp/out-$2.kvo"; }
i=0
while [ $i -lt "$rounds" ]; do
  if [ $((i % 2)) -eq 0 ]; then a="$(cmd "$new" new)" b="$(cmd "$old" old)"; else a="$(cmd "$old" old)" b="$(cmd "$new" new)"; fi
  hyperfine --runs 1 --warmup 0 --export-json "$tmp/r$i.json" "$a" "$b" >/dev/null
  i=$((i + 1))
done
/usr/bin/python3 - "$tmp" "$rounds" <<'PY'
import json, statistics, sys
d, n = sys.argv[1], int(sys.argv[2])
ratios, news, olds = [], [], []
for i in range(n):
    r = json.load(open(f"{d}/r{i}.json"))["results"]
    t = {("new" if "out-new" in x["command"] else "old"): x["mean"] for x in r}
    news.append(t["new"]); olds.append(t["old"]); ratios.append(t["new"] / t["old"])
    print(f"round {i + 1}: new {t['new']:.3f} s, old {t['old']:.3f} s, ratio {ratios[-1]:.3f}")
print(f"median new {statistics.median(news):.3f} s, old {statistics.median(olds):.3f} s, "
      f"median ratio {statistics.median(ratios):.3f}")
PY

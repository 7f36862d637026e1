#!/usr/bin/env bash
# Loads a bundled example report and prints what the load wrote; for the
# flowsheet example also its trace page (see docs/trace.md).
#
#   scripts/demo.sh [BUILD]     the flowsheet example
#   FAMILY=chemcad scripts/demo.sh [BUILD]
#                               the example of one simulator family
#                               (corvid, chemshare, chemcad, wingems)
#   FAMILY=all scripts/demo.sh [BUILD]
#                               every example in turn
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
kivra="$build/kivra"
families="corvid chemshare chemcad wingems"

# Loads examples/NAME.rpt with examples/NAME-spec.json (flowsheet: the
# flowsheet example) in a scratch directory.
demo() {
  local name=$1 work
  work=$(mktemp -d)
  cp "$top/examples/$name.rpt" "$work/"
  "$kivra" import "$top/examples/$name-spec.json" "$work/$name-spec"
  (
    cd "$work"
    echo "== kivra load $name-spec --report $name.rpt --output $name-out"
    "$kivra" load "$name-spec" --report "$name.rpt" --output "$name-out"
    echo
    echo "== output report ($name.log)"
    if [ -s "$name.log" ]; then cat "$name.log"; echo; else echo "(no errors or warnings)"; fi
    echo
    echo "== time.rpt"
    cat time.rpt; echo
    echo
    echo "== kivra export $name-out"
    "$kivra" export "$name-out"
  )
  rm -rf "$work"
}

# Loads the flowsheet example again with a trace, in a folder of the build
# that stays: the trace, its page and the copy of the report it points to.
trace_demo() {
  local dir="$build/demo-trace"
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$top/examples/flowsheet.rpt" "$dir/"
  "$kivra" import "$top/examples/flowsheet-spec.json" "$dir/flowsheet-spec"
  echo
  echo "== kivra load flowsheet-spec --report flowsheet.rpt --output flowsheet-out --trace flowsheet-trace"
  (cd "$dir" && "$kivra" load flowsheet-spec --report flowsheet.rpt --output flowsheet-out \
     --trace flowsheet-trace --quiet)
  echo
  echo "== kivra why flowsheet-out S3 components --trace flowsheet-trace"
  (cd "$dir" && "$kivra" why flowsheet-out S3 components --trace flowsheet-trace)
  echo
  echo "The trace page of the flowsheet example: $dir/flowsheet-trace.html"
}

case "${FAMILY:-}" in
  "") demo flowsheet; trace_demo ;;
  all)
    first=1
    for spec in "$top"/examples/*-spec.json; do
      [ "$first" = 1 ] || echo
      first=0
      demo "$(basename "$spec" -spec.json)"
    done
    trace_demo
    ;;
  corvid | chemshare | chemcad | wingems) demo "$FAMILY" ;;
  *) echo "demo: unknown FAMILY '$FAMILY' (one of: $families, all)" >&2; exit 2 ;;
esac

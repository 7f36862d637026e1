#!/usr/bin/env bash
# Loads a bundled example report and prints what the load wrote.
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

case "${FAMILY:-}" in
  "") demo flowsheet ;;
  all)
    first=1
    for spec in "$top"/examples/*-spec.json; do
      [ "$first" = 1 ] || echo
      first=0
      demo "$(basename "$spec" -spec.json)"
    done
    ;;
  corvid | chemshare | chemcad | wingems) demo "$FAMILY" ;;
  *) echo "demo: unknown FAMILY '$FAMILY' (one of: $families, all)" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Loads the bundled example report and prints what the load wrote.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
top=$(cd "$(dirname "$0")/.." && pwd)
kivra="$build/kivra"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$top"/examples/*.rpt "$work/"
"$kivra" import "$top/examples/flowsheet-spec.json" "$work/flowsheet-spec"
cd "$work"
echo "== kivra load flowsheet-spec --report flowsheet.rpt --output flowsheet-out"
"$kivra" load flowsheet-spec --report flowsheet.rpt --output flowsheet-out
echo
echo "== output report (flowsheet.log)"
if [ -s flowsheet.log ]; then cat flowsheet.log; echo; else echo "(no errors or warnings)"; fi
echo
echo "== time.rpt"
cat time.rpt; echo
echo
echo "== kivra export flowsheet-out"
"$kivra" export flowsheet-out

# The same load traced, in a folder of the build that stays: the trace, its
# page and a copy of the report the trace points to.
trace_dir="$build/demo-trace"
rm -rf "$trace_dir"
mkdir -p "$trace_dir"
cp "$top"/examples/*.rpt "$trace_dir/"
echo
echo "== kivra load flowsheet-spec --report $trace_dir/flowsheet.rpt --trace $trace_dir/flowsheet"
"$kivra" load flowsheet-spec --report "$trace_dir/flowsheet.rpt" --output "$trace_dir/flowsheet-out" \
  --trace "$trace_dir/flowsheet"
echo
echo "== kivra why $trace_dir/flowsheet-out S3 components --trace $trace_dir/flowsheet"
"$kivra" why "$trace_dir/flowsheet-out" S3 components --trace "$trace_dir/flowsheet"
echo
echo "The trace page of the example: $trace_dir/flowsheet.html"

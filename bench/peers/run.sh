#!/usr/bin/env bash
# Runs kivra against the tools engineers use instead, over generated reports,
# and writes the figures into bench/README.md.
#
#   bench/peers/run.sh KIVRA [BASELINE_KIVRA]
#
# Environment: PEERS_SIZES (MB, default "10 50 200"), PEERS_TABLE_SIZES (MB of
# the stream summary table reports, default "10 50": their loads take about
# five times as long per MB as the stream report's), PEERS_ROUNDS (hyperfine
# runs of all commands, default 3), PEERS_RUNS (timed runs of each command in
# a round, after one warm-up, default 3), PEERS_LINEARITY_ROUNDS (rounds of
# one run of each load for the time per MB, default 7), PEERS_WORK (scratch
# directory for the reports and outputs, default build-release/bench-peers),
# PEERS_README (the file the tables go into, default bench/README.md).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
kivra="$(realpath "$1")"
baseline="${2:-}"
[ -n "$baseline" ] && baseline="$(realpath "$baseline")"
sizes="${PEERS_SIZES:-10 50 200}"
table_sizes="${PEERS_TABLE_SIZES:-10 50}"
rounds="${PEERS_ROUNDS:-3}"
runs="${PEERS_RUNS:-3}"
linearity_rounds="${PEERS_LINEARITY_ROUNDS:-7}"
work="${PEERS_WORK:-$repo/build-release/bench-peers}"
py=/usr/bin/python3  # the interpreter that has textfsm
mkdir -p "$work"
cd "$work"

generate() {  # generator size path: writes the report unless it is there and newer
  [ "$3" -nt "$here/$1" ] || "$py" "$here/$1" "$2" "$3"
}

load() {  # binary spec report output
  "$1" load "$2" --report "$3" --output "$4" >/dev/null 2>&1
}

"$kivra" import "$here/streams-spec.json" streams-spec >/dev/null
"$kivra" import "$repo/examples/flowsheet-spec.json" flowsheet-spec >/dev/null
fields=temperature,pressure,flow,enthalpy
table_fields="from,to,temperature,pressure,vapor fraction,flow,enthalpy,density"

for mb in $sizes; do
  generate gen_streams.py "$mb" "streams-$mb.rpt"
  generate gen_flowsheet.py "$mb" "flowsheet-$mb.rpt"
  echo "== $mb MB: the same results"
  rm -f existing-$mb.kvo new.kvo
  load "$kivra" streams-spec "streams-$mb.rpt" "existing-$mb"
  load "$kivra" streams-spec "streams-$mb.rpt" "existing-$mb"  # now into an existing file
  load "$kivra" streams-spec "streams-$mb.rpt" new
  "$kivra" export new "streams-$mb.json"
  "$kivra" export "existing-$mb" "streams-$mb-existing.json"
  cmp "streams-$mb.json" "streams-$mb-existing.json"
  rm -f flowsheet.kvo
  load "$kivra" flowsheet-spec "flowsheet-$mb.rpt" flowsheet
  "$kivra" export flowsheet "flowsheet-$mb.json"
  if [ -n "$baseline" ]; then
    for what in streams flowsheet; do
      rm -f before.kvo
      load "$baseline" "$what-spec" "$what-$mb.rpt" before
      "$baseline" export before "$what-$mb-before.json"
      cmp "$what-$mb.json" "$what-$mb-before.json" && echo "$what: export byte-identical to the baseline's"
    done
  fi
  gawk -f "$here/streams.awk" "streams-$mb.rpt" > gawk.tsv
  mawk -f "$here/streams.awk" "streams-$mb.rpt" > mawk.tsv
  "$py" "$here/streams_re.py" "streams-$mb.rpt" > re.tsv
  "$py" "$here/run_textfsm.py" "$here/streams.textfsm" "streams-$mb.rpt" > textfsm.tsv
  "$py" "$here/check_records.py" "streams-$mb.json" Streams "$fields" \
    gawk=gawk.tsv mawk=mawk.tsv re=re.tsv textfsm=textfsm.tsv
done

# The table's specification lists the report's streams: one a size.
table_baseline="$baseline"
for mb in $table_sizes; do
  if [ ! "table-$mb.rpt" -nt "$here/gen_table.py" ] || [ ! "table-spec-$mb.json" -nt "$here/table-spec.json" ]; then
    "$py" "$here/gen_table.py" "$mb" "table-$mb.rpt" "$here/table-spec.json" "table-spec-$mb.json"
  fi
  "$kivra" import "table-spec-$mb.json" "table-spec-$mb" >/dev/null
  echo "== $mb MB: the same results from a stream summary table"
  rm -f "table-existing-$mb.kvo" new.kvo
  load "$kivra" "table-spec-$mb" "table-$mb.rpt" "table-existing-$mb"
  load "$kivra" "table-spec-$mb" "table-$mb.rpt" "table-existing-$mb"
  load "$kivra" "table-spec-$mb" "table-$mb.rpt" new
  "$kivra" export new "table-$mb.json"
  "$kivra" export "table-existing-$mb" "table-$mb-existing.json"
  cmp "table-$mb.json" "table-$mb-existing.json"
  if [ -n "$table_baseline" ]; then
    rm -f before.kvo
    load "$baseline" "table-spec-$mb" "table-$mb.rpt" before
    "$baseline" export before "table-$mb-before.json"
    if cmp -s "table-$mb.json" "table-$mb-before.json"; then
      echo "table: export byte-identical to the baseline's"
    else
      # A build whose table search loads something else is not timed.
      echo "table: the baseline's export differs: its rows are left out"
      table_baseline=
    fi
  fi
  gawk -f "$here/table.awk" "table-$mb.rpt" > gawk.tsv
  mawk -f "$here/table.awk" "table-$mb.rpt" > mawk.tsv
  "$py" "$here/run_textfsm.py" --columns 5 "$here/table.textfsm" "table-$mb.rpt" > textfsm.tsv
  "$py" "$here/check_records.py" "table-$mb.json" Streams "$table_fields" \
    gawk=gawk.tsv mawk=mawk.tsv textfsm=textfsm.tsv
done

# name, command, prepare: the commands timed side by side on a stream report.
stream_commands() {
  local r="streams-$1.rpt"
  echo "kivra, new output|$kivra load streams-spec --report $r --output new >/dev/null 2>&1|rm -f new.kvo"
  echo "kivra, existing output|$kivra load streams-spec --report $r --output existing-$1 >/dev/null 2>&1|true"
  if [ -n "$baseline" ]; then
    echo "kivra before, new output|$baseline load streams-spec --report $r --output new >/dev/null 2>&1|rm -f new.kvo"
    echo "kivra before, existing output|$baseline load streams-spec --report $r --output existing-$1 >/dev/null 2>&1|true"
  fi
  echo "gawk|gawk -f $here/streams.awk $r > gawk.tsv|true"
  echo "mawk|mawk -f $here/streams.awk $r > mawk.tsv|true"
  echo "Python re|$py $here/streams_re.py $r > re.tsv|true"
  echo "TextFSM|$py $here/run_textfsm.py $here/streams.textfsm $r > textfsm.tsv|true"
  # Into a file: grep stops at the first match when its output is /dev/null.
  echo "grep -c STREAM|grep -c STREAM $r > count.txt|true"
  echo "wc -l|wc -l $r > count.txt|true"
}

# The same on a report of stream summary tables.
table_commands() {
  local r="table-$1.rpt" spec="table-spec-$1"
  echo "kivra, new output|$kivra load $spec --report $r --output new >/dev/null 2>&1|rm -f new.kvo"
  echo "kivra, existing output|$kivra load $spec --report $r --output table-existing-$1 >/dev/null 2>&1|true"
  if [ -n "$table_baseline" ]; then
    echo "kivra before, new output|$baseline load $spec --report $r --output new >/dev/null 2>&1|rm -f new.kvo"
    echo "kivra before, existing output|$baseline load $spec --report $r --output table-existing-$1 >/dev/null 2>&1|true"
  fi
  echo "gawk|gawk -f $here/table.awk $r > gawk.tsv|true"
  echo "mawk|mawk -f $here/table.awk $r > mawk.tsv|true"
  echo "TextFSM|$py $here/run_textfsm.py --columns 5 $here/table.textfsm $r > textfsm.tsv|true"
  echo "grep -c STREAM ID|grep -c 'STREAM ID' $r > count.txt|true"
  echo "wc -l|wc -l $r > count.txt|true"
}

flowsheet_commands() {
  local r="flowsheet-$1.rpt"
  echo "kivra, new output|$kivra load flowsheet-spec --report $r --output flowsheet >/dev/null 2>&1|rm -f flowsheet.kvo"
  if [ -n "$baseline" ]; then
    echo "kivra before, new output|$baseline load flowsheet-spec --report $r --output flowsheet >/dev/null 2>&1|rm -f flowsheet.kvo"
  fi
}

# The kivra loads of every size side by side, for the time per MB: the sizes
# of one load one after another, so that they run within a few seconds of
# each other and the machine's drift over a round falls on them alike.
linearity_commands() {
  for mb in $sizes; do
    echo "streams $mb MB, new output|$kivra load streams-spec --report streams-$mb.rpt --output new >/dev/null 2>&1|rm -f new.kvo"
  done
  for mb in $sizes; do
    echo "streams $mb MB, existing output|$kivra load streams-spec --report streams-$mb.rpt --output existing-$mb >/dev/null 2>&1|true"
  done
  for mb in $sizes; do
    echo "flowsheet $mb MB, new output|$kivra load flowsheet-spec --report flowsheet-$mb.rpt --output flowsheet >/dev/null 2>&1|rm -f flowsheet.kvo"
  done
  for mb in $table_sizes; do
    echo "table $mb MB, new output|$kivra load table-spec-$mb --report table-$mb.rpt --output new >/dev/null 2>&1|rm -f new.kvo"
  done
  for mb in $table_sizes; do
    echo "table $mb MB, existing output|$kivra load table-spec-$mb --report table-$mb.rpt --output table-existing-$mb >/dev/null 2>&1|true"
  done
}

measure() {  # kind size: rounds of hyperfine, then the peak memory of each command
  local kind=$1 mb=$2 args=() name cmd prep
  while IFS='|' read -r name cmd prep; do
    args+=(--command-name "$name" --prepare "$prep" "$cmd")
  done < <("${kind}_commands" "$mb")
  for round in $(seq "$rounds"); do
    hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$kind-$mb-round$round.json" "${args[@]}"
  done
  : > "$kind-$mb-memory.txt"
  while IFS='|' read -r name cmd prep; do
    sh -c "$prep"
    /usr/bin/time -f "%M" -o memory.tmp sh -c "$cmd"
    printf '%s|%s\n' "$name" "$(cat memory.tmp)" >> "$kind-$mb-memory.txt"
  done < <("${kind}_commands" "$mb")
  local out=new.kvo
  [ "$kind" = flowsheet ] && out=flowsheet.kvo
  stat -c %s "$out" > "$kind-$mb-output-size.txt"
}

for mb in $sizes; do
  echo "== $mb MB: stream report"
  measure stream "$mb"
  echo "== $mb MB: report in the example's layout"
  measure flowsheet "$mb"
done
for mb in $table_sizes; do
  echo "== $mb MB: stream summary table"
  measure table "$mb"
done
echo "== time per MB"
# One run of each load a round, the sizes in turn ascending and descending, so
# that the machine's drift and the slower first command of a round fall on
# every size alike.
rm -f linearity-round*.json
for round in $(seq "$linearity_rounds"); do
  args=()
  while IFS='|' read -r name cmd prep; do
    args+=(--command-name "$name" --prepare "$prep" "$cmd")
  done < <(if [ $((round % 2)) = 1 ]; then linearity_commands; else linearity_commands | tac; fi)
  hyperfine --style basic --warmup 1 --runs 1 --export-json "linearity-round$round.json" "${args[@]}"
done
PEERS_TABLE_SIZES="$table_sizes" "$py" "$here/tables.py" "$work" "${PEERS_README:-$repo/bench/README.md}" $sizes

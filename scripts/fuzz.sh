#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds.
set -euo pipefail
seconds=${1:-60}
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-fuzz"
mkdir -p "$top/fuzz-out"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKIVRA_FUZZ=ON -DKIVRA_SANITIZE=ON -DKIVRA_BENCH=OFF >/dev/null
targets=$(cd "$top/fuzz" && ls *_fuzzer.cc | sed 's/\.cc$//')
cmake --build "$build" -j"$(nproc)" --target $targets
status=0
for t in $targets; do
  corpus="$top/fuzz/corpus/${t%_fuzzer}"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "== $t for ${seconds}s"
  if ! (cd "$work" && "$build/fuzz/$t" -max_total_time="$seconds" -print_final_stats=1 \
          -artifact_prefix="$top/fuzz-out/$t-" "$work" 2>&1 | tail -n 12); then
    status=1
  fi
  rm -rf "$work"
done
exit $status

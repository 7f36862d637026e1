#!/bin/sh
# Checks the layout of the C and C++ sources against .clang-format.
# Usage: scripts/check-format.sh          lists the files that differ (exit 1)
#        scripts/check-format.sh --fix    rewrites them in place
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh --format
command -v clang-format >/dev/null || { echo "check-format: clang-format is not installed" >&2; exit 2; }
files=$(git ls-files '*.h' '*.cc' '*.c' | grep -v '^tests/layering/planted/')
if [ "${1:-}" = "--fix" ]; then
  echo "$files" | xargs clang-format -i
  exit 0
fi
status=0
for f in $files; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "$f"
    status=1
  fi
done
[ $status -eq 0 ] || echo "check-format: the files above differ from .clang-format (scripts/check-format.sh --fix)" >&2
exit $status

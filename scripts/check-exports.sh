#!/usr/bin/env bash
# Fails unless the shared library exports exactly the functions declared in the header.
set -euo pipefail
lib=$1 header=$2
want=$(grep -oE '\bkivra_[a-z_]+\(' "$header" | tr -d '(' | sort -u)
have=$(nm -D --defined-only "$lib" | awk '$2 ~ /^[TWDBRV]$/ {print $3}' \
       | grep -vE '^(_init|_fini|_edata|_end|__bss_start)$' | sort -u)
if [ "$want" != "$have" ]; then
  echo "exported symbols differ from the header:"
  diff <(echo "$want") <(echo "$have") || true
  exit 1
fi
echo "exports match: $(echo "$want" | tr '\n' ' ')"

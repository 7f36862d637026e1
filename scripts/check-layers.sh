#!/bin/sh
# Checks that no folder of a source tree includes a header of a folder above
# it. Usage: check-layers.sh SRC_DIR LAYER... (the folders, lowest first).
# A folder may include its own headers and those of the folders below it;
# since every folder has its own rank, no two folders can then include each
# other, directly or through others. A folder missing from the list fails too,
# and so does an include of the test-only code (testing/).
# Prints every offending include as file:line and exits 1 when there is one.
set -eu
src=$1
shift
layers="$*"
status=0
for dir in "$src"/*/; do
  folder=$(basename "$dir")
  case " $layers " in
    *" $folder "*) ;;
    *) echo "$dir: folder not in the layer list ($layers)"; status=1; continue ;;
  esac
  out=$(find "$dir" -type f \( -name '*.h' -o -name '*.cc' \) -print | sort | xargs -r awk -v layers="$layers" -v self="$folder" '
    BEGIN { n = split(layers, order, " "); for (i = 1; i <= n; i++) rank[order[i]] = i }
    /^[ \t]*#[ \t]*include[ \t]*"testing\// {
      printf "%s:%d: %s includes test-only code\n", FILENAME, FNR, self
      next
    }
    /^[ \t]*#[ \t]*include[ \t]*"[^"\/]+\// {
      target = $0
      sub(/^[^"]*"/, "", target)
      sub(/\/.*$/, "", target)
      if (!(target in rank)) next          # not a folder of the tree
      if (rank[target] > rank[self])
        printf "%s:%d: %s (layer %d) includes %s (layer %d, above it)\n", FILENAME, FNR, self, rank[self], target, rank[target]
    }')
  if [ -n "$out" ]; then
    echo "$out"
    status=1
  fi
done
exit $status

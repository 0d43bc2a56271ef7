#!/usr/bin/env bash
# Fails when a C++ source of the tree differs from what the project's
# .clang-format makes of it, and names each such file. Run from anywhere.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
CLANG_FORMAT=${CLANG_FORMAT:-clang-format}
unformatted=0
while IFS= read -r -d '' file; do
  if ! "$CLANG_FORMAT" --style=file "$file" | cmp -s - "$file"; then
    echo "not formatted: $file (run: $CLANG_FORMAT -i $file)"
    unformatted=1
  fi
done < <(if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
           git ls-files -z -- '*.cc' '*.h'
         else
           find . -path ./build\* -prune -o \( -name '*.cc' -o -name '*.h' \) -print0
         fi)
exit "$unformatted"

#!/usr/bin/env bash
# Fails when clang-tidy, with the project's .clang-tidy, finds anything in
# the sources a build compiles (its compile_commands.json), the tests and
# fuzz targets aside, and names each finding. Usage: check_tidy.sh [BUILD]
# (default: build/ of the tree); CLANG_TIDY and JOBS override the program
# and how many run at once.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
  echo "no $database: configure the build first (CMAKE_EXPORT_COMPILE_COMMANDS)"
  exit 1
fi
CLANG_TIDY=${CLANG_TIDY:-clang-tidy}
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

# CMake writes one "file" line per compile; a source built twice (the
# platform's build with the test hooks) is looked at once.
mapfile -t files < <(grep -o '"file": *"[^"]*"' "$database" | sed 's/^"file": *"//; s/"$//' |
  sort -u | grep "^$root/" | grep -v -e "^$root/tests/" -e "^$root/fuzz/" -e "^$build/" || true)
if [ "${#files[@]}" -eq 0 ]; then
  echo "no sources of $root in $database"
  exit 1
fi

# One log per source, so that parallel runs do not mix their lines; a run
# that fails without a finding (a source clang cannot compile) is a failure.
export CLANG_TIDY build logs
printf '%s\0' "${files[@]}" | xargs -0 -P "$JOBS" -n 1 sh -c '
  log="$logs/$(printf %s "$1" | tr / _).log"
  "$CLANG_TIDY" -p "$build" --quiet "$1" >"$log" 2>&1 || echo "$1" >"$log.failed"' sh

findings=$(cat "$logs"/*.log | grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' |
  sed "s|^$root/||" | sort -u || true)
failed=$(cat "$logs"/*.failed 2>/dev/null || true)
if [ -n "$findings" ]; then
  echo "$findings"
  echo "clang-tidy: $(echo "$findings" | wc -l) finding(s) (run: $CLANG_TIDY -p $build FILE)"
fi
if [ -n "$failed" ] && [ -z "$findings" ]; then
  for source in $failed; do cat "$logs/$(printf %s "$source" | tr / _).log"; done
  echo "clang-tidy failed on: $failed"
fi
[ -z "$findings" ] && [ -z "$failed" ]

#!/usr/bin/env bash
# Runs every fuzz target of fuzz/targets.txt for a bounded time with a seed
# corpus made of the test fixtures that fit it (and the few hand-made seeds
# in fuzz/seeds).
#   fuzz/run_fuzzers.sh BUILD_DIR [TARGET...]
# FUZZ_SECONDS (default 30) per target; FUZZ_JOBS targets at once (default
# half the cores). A crash, a hang or a run out of memory fails the run; the
# input that did it is left in BUILD_DIR/fuzz-artifacts/, the log in
# BUILD_DIR/fuzz-logs/. The corpora stay in BUILD_DIR/fuzz-corpus/ and grow
# from run to run.
set -u

build=$(cd "${1:?build directory}" && pwd)
shift
source_dir=$(cd "$(dirname "$0")/.." && pwd)
fixtures=$source_dir/tests/fixtures
seconds=${FUZZ_SECONDS:-30}
jobs=${FUZZ_JOBS:-$(( ($(nproc 2>/dev/null || echo 2) + 1) / 2 ))}

# Each target's longest input and its seeds are listed beside it.
targets=$source_dir/fuzz/targets.txt

corpus_root=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
logs=$build/fuzz-logs
mkdir -p "$corpus_root" "$artifacts" "$logs"

run_one() {
  local target=$1 max_len=$2
  shift 2
  local corpus=$corpus_root/$target
  mkdir -p "$corpus"
  local seed
  for seed in "$@"; do
    case $seed in
      seeds/*) cp -n "$source_dir/fuzz/$seed"/* "$corpus"/ 2>/dev/null ;;
      *) cp -n "$fixtures/$seed" "$corpus/seed-$(echo "$seed" | tr '/' '_')" ;;
    esac
  done
  local log=$logs/$target.log
  # Timeout per input well above any honest read; the whole run is bounded.
  (cd "$artifacts" && "$build/fuzz/$target" -max_total_time="$seconds" -max_len="$max_len" \
     -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
     -artifact_prefix="$artifacts/$target-" "$corpus") >"$log" 2>&1
  local rc=$?
  local runs cov
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1)
  if [ $rc -eq 0 ]; then
    printf '%-26s ok      %10s runs  %s\n' "$target" "${runs:-?}" "${cov:-}"
  else
    printf '%-26s FAILED  (exit %d) see %s and %s/%s-*\n' "$target" $rc "$log" "$artifacts" "$target"
    return 1
  fi
}

wanted=" $* "
failed=0
running=0
while read -r target max_len sources; do
  [ -n "$target" ] || continue
  if [ $# -gt 0 ] && [[ $wanted != *" $target "* ]]; then continue; fi
  if [ ! -x "$build/fuzz/$target" ]; then
    echo "$target: not built in $build/fuzz" >&2
    failed=1
    continue
  fi
  # shellcheck disable=SC2086
  run_one "$target" "$max_len" $sources &
  running=$((running + 1))
  if [ $running -ge "$jobs" ]; then
    wait -n || failed=1
    running=$((running - 1))
  fi
done < <(grep '^[^#[:space:]]' "$targets")
while [ $running -gt 0 ]; do
  wait -n || failed=1
  running=$((running - 1))
done
exit $failed

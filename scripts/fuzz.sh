#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs each for a bounded time, starting from a copy of its committed seed corpus (the
# committed one stays small), with the test fixtures of what it parses as further seeds
# (read where they are, not copied into fuzz/corpus). Any finding fails the run; the input
# that caused it is kept in build-fuzz/findings/<target>/ and the end of the target's log
# is printed.
#
#   scripts/fuzz.sh [SECONDS]   seconds per target, 60 unless given
#
# PAYROLL_JOBS sets how many targets run at once (one a processor unless given).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
seconds=${1:-60}
targets=(fuzz_numbers fuzz_calculate fuzz_extended fuzz_settings fuzz_csv fuzz_shown_amount
  fuzz_workbook)
# The fixture folders each target reads as seeds besides its own corpus (read only: what
# libFuzzer adds goes to the first folder, the copy).
declare -A fixtures=([fuzz_settings]=tests/settings/fixtures [fuzz_csv]=tests/cli/fixtures
  [fuzz_workbook]=tests/workbook/fixtures)

scripts/setup.sh ci
# clang, the sanitizers and the fuzz targets: the "fuzz" preset (CMakePresets.json).
cmake --preset fuzz >/dev/null
cmake --build build-fuzz --target "${targets[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# One target's run, its result line in $work/<target>.result. Each libFuzzer process is
# single-threaded and runs for a fixed time, so the targets run side by side, one a
# processor: on two processors five minutes of fuzzing take three.
fuzz_target() {  # target
  local target=$1 findings="build-fuzz/findings/$1" log="$work/$1.log" runs seeds=()
  # The target's own corpus, copied (a target seeded by fixtures alone has none).
  mkdir -p "$work/$target"
  if [ -d "fuzz/corpus/$target" ]; then cp -r "fuzz/corpus/$target/." "$work/$target/"; fi
  if [ -n "${fixtures[$target]:-}" ]; then seeds=("$root/${fixtures[$target]}"); fi
  mkdir -p "$findings"
  # -timeout: one input running longer than 10 s is a hang and counts as a finding.
  # -rss_limit_mb and -malloc_limit_mb: memory beyond them is a finding too.
  # The working folder is the temporary one, so nothing a target writes lands in the tree.
  if (cd "$work" && "$root/build-fuzz/fuzz/$target" "$work/$target" "${seeds[@]}" \
        -max_total_time="$seconds" -print_final_stats=1 -timeout=10 \
        -rss_limit_mb=1024 -malloc_limit_mb=256 -artifact_prefix="$root/$findings/") \
      >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    echo "$target: ${runs:-?} executions in ${seconds} s, no finding" >"$work/$target.result"
  else
    { echo "FINDING in $target (inputs kept in $findings):"; tail -n 60 "$log"; } \
      >"$work/$target.result"
  fi
}

jobs=${PAYROLL_JOBS:-$(nproc)}
started=$SECONDS
for target in "${targets[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_target "$target" &
done
wait
# A target passed when it wrote its line of no finding; anything else is a failure.
failed=0
for target in "${targets[@]}"; do
  if [ -f "$work/$target.result" ]; then cat "$work/$target.result"; else echo "$target: no result"; fi
  grep -q ', no finding$' "$work/$target.result" 2>/dev/null || failed=1
done
echo "fuzz: ${#targets[@]} targets, $jobs at a time, in $((SECONDS - started)) s"
exit "$failed"

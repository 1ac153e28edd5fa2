#!/usr/bin/env bash
# The same cents on every processor Debian builds for: the engine, the settings library and
# their tests built with Debian's cross compilers and run under qemu-user, as CTest tests
# through the emulator cmake/linux-cross.cmake names. One configure, build and test preset
# a target (CMakePresets.json, "cross-<target>"):
#
#   arm64 i386 armhf s390x ppc64el riscv64, and ld64 (the native compiler with
#   -mlong-double-64)
#
# Each checks that its programs are for its processor (file(1)), runs every engine and
# settings test (on i386 all but those labelled "forks"), and compares the result texts of
# COUNT seeded generated calculations with those of the native "dev" build (build/), byte
# for byte.
#
#   scripts/cross-test.sh [COUNT [TARGET...]]   COUNT 50000 unless given (CI); every target
#                                               unless named; 1000000 for the full comparison
#
# Builds in build-cross/<target>/, its test output in build-cross/<target>.log; PAYROLL_JOBS
# sets the build's parallel jobs (all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
count=${1:-50000}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(arm64 i386 armhf s390x ppc64el riscv64 ld64)
out=build-cross
jobs=${PAYROLL_JOBS:-$(nproc)}

scripts/setup.sh ci
# The reference is the generator of the developer build (scripts/test.sh's, which CI has
# built by now; built here otherwise).
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs" --target generate_calculations >/dev/null
# The C library of a big-endian processor cannot read the machine's locale archive, which is
# little-endian: the comma locale the engine tests use is compiled for it (the s390x test
# preset's LOCPATH).
if [ ! -d "$out/locale-big-endian/de_DE.UTF-8" ]; then
  mkdir -p "$out/locale-big-endian"
  localedef --big-endian -i de_DE -f UTF-8 "$out/locale-big-endian/de_DE.UTF-8"
fi

started=$SECONDS
for target in "${targets[@]}"; do
  echo "== $target"
  cmake --preset "cross-$target" -DPAYROLL_GENERATED_COUNT="$count" >/dev/null
  cmake --build --preset "cross-$target" -j "$jobs" >"$out/$target-build.log" 2>&1 ||
    { tail -n 40 "$out/$target-build.log"; exit 1; }
done
echo "built in $((SECONDS - started)) s"

# The targets' tests run side by side: each emulated program is single-threaded.
started=$SECONDS
pids=()
for target in "${targets[@]}"; do
  ctest --preset "cross-$target" >"$out/$target.log" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed+=("${targets[$i]}")
  echo "== ${targets[$i]}"
  grep -E '^ *[0-9]+/[0-9]+ Test|tests passed' "$out/${targets[$i]}.log" || true
done
for target in "${failed[@]}"; do
  echo "== $target FAILED:"
  tail -n 60 "$out/$target.log"
done
echo "tested in $((SECONDS - started)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "cross-test: FAIL (${failed[*]})"
  exit 1
fi
echo "cross-test: PASS (${targets[*]}; $count calculations each)"

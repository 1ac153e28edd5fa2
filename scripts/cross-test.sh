#!/usr/bin/env bash
# The same cents on other processors and other long doubles: builds the engine, the
# settings library and their tests for aarch64 (run under qemu-aarch64-static) and for
# x86-64 with -mlong-double-64 (long double is a double there), runs every engine and
# settings test in both (the settings fault test too), and compares the result texts of
# seeded generated calculations with the native build line by line.
#
#   scripts/cross-test.sh [COUNT]   calculations to compare, 200000 unless given
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
count=${1:-200000}
out=$root/build-cross
jobs=${PAYROLL_JOBS:-2}

scripts/setup.sh ci

# GoogleTest from Debian's sources, built with each compiler and flags, since the
# packaged library is for the native ABI only.
build_gtest() {  # name, then extra cmake arguments
  local name=$1
  shift
  if [ ! -f "$out/gtest-$name/lib/cmake/GTest/GTestConfig.cmake" ]; then
    cmake -S /usr/src/googletest -B "$out/gtest-build-$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON -DCMAKE_INSTALL_PREFIX="$out/gtest-$name" "$@" >/dev/null
    cmake --build "$out/gtest-build-$name" -j "$jobs" >/dev/null
    cmake --install "$out/gtest-build-$name" >/dev/null
  fi
}

# The "cross" preset (CMakePresets.json): the engine and settings with their tests, no
# window, no payroll-calc, no benchmarks; each build adds its toolchain or flags.
configure() {  # build folder, then extra cmake arguments
  local dir=$1
  shift
  cmake --preset cross -B "$dir" "$@" >/dev/null
}

echo "== native x86-64 (the generator only)"
configure "$out/native"
cmake --build "$out/native" -j "$jobs" --target generate_calculations

echo "== aarch64 (g++-aarch64-linux-gnu, qemu-aarch64-static)"
build_gtest aarch64 -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake"
configure "$out/aarch64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" \
  -DPAYROLL_CROSS_PREFIX="$out/gtest-aarch64"
cmake --build "$out/aarch64" -j "$jobs"
file "$out/aarch64/tests/cross/generate_calculations" | grep -q 'ARM aarch64'

echo "== x86-64 with -mlong-double-64"
build_gtest ld64 -DCMAKE_CXX_FLAGS=-mlong-double-64
configure "$out/ld64" -DCMAKE_CXX_FLAGS=-mlong-double-64 -DCMAKE_PREFIX_PATH="$out/gtest-ld64"
cmake --build "$out/ld64" -j "$jobs"

run() {  # build, program, then its arguments
  local build=$1 program=$2
  shift 2
  if [ "$build" = aarch64 ]; then
    qemu-aarch64-static -L /usr/aarch64-linux-gnu "$out/$build/$program" "$@"
  else
    "$out/$build/$program" "$@"
  fi
}

# Each test program runs once as a whole (one emulator start, not one per test case).
failed=0
for build in aarch64 ld64; do
  for program in tests/engine/engine_tests tests/settings/payroll_settings_tests \
    tests/faults/kill_during_save_test; do
    if run "$build" "$program" --gtest_brief=1 >"$out/$build-tests.log" 2>&1; then
      echo "$build: $(basename "$program"): $(grep -F '[  PASSED  ]' "$out/$build-tests.log")"
    else
      failed=1
      echo "$build: $(basename "$program") FAILED:"
      tail -n 40 "$out/$build-tests.log"
    fi
  done
done

echo "== $count generated calculations compared with the native build"
run native tests/cross/generate_calculations "$count" >"$out/native.txt"
for build in aarch64 ld64; do
  run "$build" tests/cross/generate_calculations "$count" >"$out/$build.txt"
  if cmp -s "$out/native.txt" "$out/$build.txt"; then
    echo "$build: $(wc -l <"$out/$build.txt") lines, byte-identical"
  else
    failed=1
    echo "$build: DIFFERS from the native build; first differences:"
    diff "$out/native.txt" "$out/$build.txt" | head -n 20 || true
  fi
done
exit "$failed"

#!/usr/bin/env bash
# Builds the program with GCC and with clang, warnings as errors, and runs the engine and
# settings tests of each build: the cents must not depend on the compiler or the optimiser.
# Each compiler and each build type is built here at least once, and no pair that another
# CI stage already builds is built again: GCC RelWithDebInfo is scripts/test.sh's build and
# GCC Debug the sanitizers' (scripts/sanitize.sh), so here GCC builds Release and clang
# RelWithDebInfo and Debug. The window and system tests run once, in scripts/test.sh; here
# only the program is built beside the two test binaries.
#
#   scripts/build-matrix.sh   builds in build-matrix/<compiler>-<type>/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh ci

builds=("g++ Release" "clang++ RelWithDebInfo" "clang++ Debug")
tests=(tests/engine/engine_tests tests/settings/payroll_settings_tests)

run_tests() {  # run_tests BUILD
  local test
  for test in "${tests[@]}"; do "$1/$test" --gtest_brief=1 || return 1; done
}

failed=()
for pair in "${builds[@]}"; do
  read -r compiler type <<<"$pair"
  build="build-matrix/$compiler-$type"
  started=$SECONDS
  log="$build.log"
  mkdir -p build-matrix
  # The "matrix" preset (CMakePresets.json): the tests without the benchmarks, warnings as
  # errors; the compiler and the build type are this run's.
  if CXX=$compiler cmake --preset matrix -B "$build" -DCMAKE_BUILD_TYPE="$type" >"$log" 2>&1 &&
      cmake --build "$build" --target Payroll engine_tests payroll_settings_tests \
        >>"$log" 2>&1 &&
      run_tests "$build" >>"$log" 2>&1; then
    echo "$compiler $type: built and tested in $((SECONDS - started)) s"
  else
    echo "$compiler $type: FAILED after $((SECONDS - started)) s; the end of $log:"
    tail -n 40 "$log"
    failed+=("$compiler $type")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "build-matrix: FAIL (${failed[*]})"
  exit 1
fi
echo "build-matrix: PASS (${builds[*]})"

#!/usr/bin/env bash
# Builds the program with GCC and with clang, each in the Release, RelWithDebInfo and Debug
# build types, warnings as errors, and runs the engine and settings tests of each build:
# the cents must not depend on the compiler or the optimiser. The window and system tests
# run once, in scripts/test.sh; here only the program is built beside the two test binaries.
#
#   scripts/build-matrix.sh   builds in build-matrix/<compiler>-<type>/
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh ci

compilers=(g++ clang++)
types=(Release RelWithDebInfo Debug)
tests=(tests/engine/engine_tests tests/settings/payroll_settings_tests)

run_tests() {  # run_tests BUILD
  local test
  for test in "${tests[@]}"; do "$1/$test" --gtest_brief=1 || return 1; done
}

failed=()
for compiler in "${compilers[@]}"; do
  for type in "${types[@]}"; do
    build="build-matrix/$compiler-$type"
    started=$SECONDS
    log="$build.log"
    mkdir -p build-matrix
    # The "matrix" preset (CMakePresets.json): the tests without the benchmarks, warnings
    # as errors; the compiler and the build type are this run's.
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
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "build-matrix: FAIL (${failed[*]})"
  exit 1
fi
echo "build-matrix: PASS (${#compilers[@]} compilers, ${#types[@]} build types)"

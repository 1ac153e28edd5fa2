#!/usr/bin/env bash
# Builds the whole test suite, window and system tests included, with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs it. Any report fails the run. Each GoogleTest program
# runs whole, as one test (the preset's PAYROLL_GTEST_WHOLE), and the tests of the program
# under each desktop (label "desktop") are left out: the program under no window manager
# runs our code on a real X server, and the other desktops add code that is theirs.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh ci
# The sanitizer flags are the "asan" preset's (CMakePresets.json), built in build-asan.
cmake --preset asan >/dev/null
cmake --build --preset asan
# No strict_string_checks: libxkbcommon calls strndup on unterminated buffers, which is legal.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
ctest --test-dir build-asan --output-on-failure -j2 --timeout 600 --label-exclude desktop

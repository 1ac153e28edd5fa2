#!/usr/bin/env bash
# The Windows build under Wine (Debian's wine64), as far as Wine lets a test see: builds it
# (scripts/windows.sh) and runs its tests with CTest ("windows" preset), every Windows
# program under Wine through tests/windows/wine_run.sh, the preset's emulator: the engine,
# settings and CSV test programs whole, payroll-calc.exe on the CLI and workbook fixtures,
# with -o, stopped by Ctrl+C and on generated calculations, its output and the engine's compared
# with the native build's byte for byte, and the window driven on Xvfb.
#
#   scripts/windows-test.sh [--no-ui] [COUNT]
#       COUNT     generated calculations, 200000 unless given (1000000 for a million)
#       --no-ui   all but the window, without building Qt
#
# Run as root, every Windows program runs as the user nobody, in a Wine prefix of its own
# (build-windows/wine): only an ordinary user meets a folder it cannot write.
set -euo pipefail
cd "$(dirname "$0")/.."
ui=()
if [ "${1:-}" = --no-ui ]; then
  ui=(--no-ui)
  shift
fi
count=${1:-200000}
jobs=${PAYROLL_JOBS:-4}
start=$SECONDS

scripts/windows.sh "${ui[@]}"
# The reference is the developer build's payroll-calc and generator (scripts/test.sh's,
# which CI has built by now; built here otherwise).
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs" --target payroll-calc generate_calculations >/dev/null

cmake build-windows/build -DPAYROLL_GENERATED_COUNT="$count" >/dev/null
status=0
ctest --preset windows || status=$?
echo "== Windows stage: $((SECONDS - start)) s"
exit "$status"

#!/usr/bin/env bash
# Start-up time and peak memory of the calculator beside an empty Qt window, the same
# window with one label, and xcalc,
# each started the same way under the same Xvfb, as medians and ratios.
# Usage: bench/startup.sh [RUNS]   (builds what it needs in build/)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
runs=${1:-15}
build="$(cd "${BUILD_DIR:-$here/build}" && pwd)"
cmake --build "$build" --target Payroll empty_window startup_bench >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/startup_bench" "$runs" \
  "Payroll=cd '$work' && QT_QPA_PLATFORM=xcb exec '$build/ui/Payroll'" \
  "empty-Qt=QT_QPA_PLATFORM=xcb exec '$build/bench/empty_window'" \
  "Qt-one-label=QT_QPA_PLATFORM=xcb exec '$build/bench/empty_window' --text" \
  "xcalc=exec xcalc"

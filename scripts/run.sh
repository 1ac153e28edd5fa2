#!/usr/bin/env bash
# Builds the calculator and starts it in the current folder, where it keeps Payroll.fig.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$here/build" --target Payroll
exec "$here/build/ui/Payroll"

#!/usr/bin/env bash
# Builds the calculator and starts it in the current folder, where it keeps Payroll.fig.
# Installs only what building and starting needs: a first build here leaves the tests out
# (BUILD_TESTING=OFF); a build folder that scripts/test.sh configured keeps its settings.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" run
if [ -f "$here/build/CMakeCache.txt" ]; then
  cmake -S "$here" -B "$here/build" >/dev/null
else
  cmake -S "$here" --preset run >/dev/null  # CMakePresets.json: the program alone
fi
cmake --build "$here/build" --target Payroll
exec "$here/build/ui/Payroll"

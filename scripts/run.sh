#!/usr/bin/env bash
# Builds the calculator and starts it in the current folder, where it keeps Payroll.fig.
# Installs only what building and starting needs: a first build here leaves the tests out
# (BUILD_TESTING=OFF); a build folder that scripts/test.sh configured keeps its settings.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
"$here/scripts/setup.sh" run
options=()
if [ ! -f "$here/build/CMakeCache.txt" ]; then
  options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DPAYROLL_WERROR=ON)
fi
cmake -S "$here" -B "$here/build" -G Ninja "${options[@]}" >/dev/null
cmake --build "$here/build" --target Payroll
exec "$here/build/ui/Payroll"

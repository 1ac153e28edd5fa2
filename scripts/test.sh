#!/usr/bin/env bash
# Builds everything and runs every test: engine, settings file, window (offscreen) and the
# real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
  -DPAYROLL_WERROR=ON >/dev/null
cmake --build build
ctest --test-dir build --output-on-failure -j2 --timeout 300

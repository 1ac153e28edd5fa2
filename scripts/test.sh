#!/usr/bin/env bash
# Builds everything and runs every test: engine, settings file, window (offscreen) and the
# real program under Xvfb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh test
# The configurations live in CMakePresets.json: "dev" is the program with every test.
cmake --preset dev >/dev/null
cmake --build --preset dev
ctest --preset dev

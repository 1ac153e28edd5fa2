#!/usr/bin/env bash
# The window test (window_test.sh) as a CTest test: the variables and calls it expects of
# the script that sources it, over the Windows tests' emulator (wine_run.sh) and prefix.
#
#   run_window_test.sh SOURCE_DIR BUILD_DIR WINE_RUN WINE_ROOT
set -euo pipefail
# shellcheck disable=SC2034,SC2317  # the variables and calls window_test.sh uses
root=$1 build=$2 wine_run=$3 wine=$4
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
user=()
if [ "$(id -u)" -eq 0 ]; then user=(setpriv --reuid=nobody --regid=nogroup --clear-groups); fi
program=()
run_wine() { "$wine_run" "$wine" "${program[@]}"; }
wine_path() { echo "Z:${1//\//\\}"; }
failed=0
# shellcheck source=window_test.sh
source "$root/tests/windows/window_test.sh"
window_test
exit "$failed"

#!/usr/bin/env bash
# Runs a Windows program under Wine (Debian's wine64) in the test prefix that wine_prefix.sh
# made in ROOT: the Windows build's emulator (the "windows" preset sets it as
# CMAKE_CROSSCOMPILING_EMULATOR), so CTest runs the Windows tests as it runs any other.
# Run as root, the program runs as the user nobody, who owns the prefix: only an ordinary
# user meets a folder it cannot write. It runs in ROOT/work, or in WINE_RUN_FOLDER where the
# test sets it (to give the program names relative to a folder of fixtures); an absolute path
# in an argument reaches it on drive Z:, Wine's view of /.
#
#   wine_run.sh ROOT PROGRAM [ARGUMENT...]
set -euo pipefail
root=$1
shift
user=()
if [ "$(id -u)" -eq 0 ]; then user=(setpriv --reuid=nobody --regid=nogroup --clear-groups); fi
cd "${WINE_RUN_FOLDER:-$root/work}"
# PAYROLL_TEST_UNWRITABLE_FOLDER: the settings tests' folder that the user cannot write.
exec "${user[@]}" env HOME="$root/home" WINEPREFIX="$root/prefix" WINEDEBUG=-all \
  PAYROLL_TEST_UNWRITABLE_FOLDER="Z:${root//\//\\}\\locked" /usr/lib/wine/wine64 "$@"

#!/usr/bin/env bash
# Makes the Wine prefix for one run of the Windows tests in ROOT (CTest's fixture "wine",
# which every Windows test requires): the prefix, a home and a working folder, owned by
# whoever runs the programs (wine_run.sh), and a folder that user cannot write holding a
# settings file the user can write.
#
#   wine_prefix.sh ROOT WINE_RUN
set -euo pipefail
root=$1
wine_run=$2
if [ -d "$root" ]; then chmod -R u+w "$root"; fi
rm -rf "$root"
mkdir -p "$root/home" "$root/work" "$root/locked"
: >"$root/locked/Payroll.fig"
if [ "$(id -u)" -eq 0 ]; then chown -R nobody:nogroup "$root"; fi
chmod 555 "$root/locked"
started=$SECONDS
"$wine_run" "$root" wineboot -i >/dev/null 2>&1
echo "the Wine prefix made in $((SECONDS - started)) s"

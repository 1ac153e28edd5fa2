#!/usr/bin/env bash
# Start-up of the Windows build under Wine: the time from exec until the window of
# Payroll.exe is mapped and painted, beside a window with one label (empty_window.exe
# --text) built with the same static Qt, both started the same way in one Wine prefix that
# holds the faces a Windows machine has (fonts-wine), interleaved, as medians of RUNS (7).
# The ratio is what counts: these machines are shared and noisy. Aim: at most 1.10.
# Usage: bench/wine_startup.sh [RUNS]   (after scripts/windows.sh; builds startup_bench in
# the "dev" build, or BUILD_DIR)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${STARTUP_IN_XVFB:-}" ]; then
  STARTUP_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi
runs=${1:-7}
windows=$here/build-windows/build
native="$(cd "${BUILD_DIR:-$here/build}" && pwd)"
for program in ui/Payroll.exe tests/windows/empty_window.exe; do
  [ -f "$windows/$program" ] || { echo "$windows/$program is missing: scripts/windows.sh" >&2; exit 2; }
done
[ -d /usr/share/wine/fonts ] || { echo "fonts-wine is missing: scripts/setup.sh test" >&2; exit 2; }
cmake --build "$native" --target startup_bench >/dev/null

work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all HOME=$work/home
mkdir -p "$HOME" "$work/payroll"
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
# A Windows machine's services run before any program starts: so does the Wine server here,
# for as long as the run lasts.
mkdir -p "$WINEPREFIX"
/usr/lib/wine/wineserver -p
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
# A first start (no Payroll.fig in its folder); ended before it could save one.
cd "$work/payroll"
payroll="exec /usr/lib/wine/wine64 $windows/ui/Payroll.exe"
label="exec /usr/lib/wine/wine64 $windows/tests/windows/empty_window.exe --text"
# The first start of each in a new prefix builds Wine's caches (its font cache above all)
# and may take longer than the benchmark waits for a window: not measured.
for command in "$payroll" "$label"; do "$native/bench/startup_bench" --once true "$command" >/dev/null; done
"$native/bench/startup_bench" "$runs" "Payroll.exe=$payroll" "one-label=$label"
echo "aim: Payroll.exe at most 1.10 x the one-label window"

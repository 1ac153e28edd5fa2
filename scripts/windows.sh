#!/usr/bin/env bash
# Builds the calculator for 64-bit Windows on this Debian machine: Payroll.exe (the window,
# one file with Qt linked in), payroll-calc.exe, the tests, the portable zip, the installer
# and the Windows Installer package, all with mingw-w64. Leaves in build-windows/:
#
#   Payroll.exe  payroll-calc.exe  Payroll-<version>-win64.zip  Payroll-<version>-setup.exe
#   Payroll-<version>-win64.msi
#
# The first run on a machine also builds the static Qt for Windows (scripts/windows-qt.sh),
# which takes a while and is kept for every later run and every clone.
#
#   scripts/windows.sh          everything
#   scripts/windows.sh --no-ui  the engine, settings, payroll-calc.exe and their tests only,
#                               without Qt (quick)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
deps=$out/deps
jobs=${PAYROLL_JOBS:-4}
ui=ON
if [ "${1:-}" = --no-ui ]; then ui=OFF; fi

scripts/setup.sh windows
# zlib, libzip, expat and libxlsxwriter for payroll-calc's workbooks, static, cached.
prefixes=("$(scripts/windows-libs.sh | tail -n 1)")
if [ "$ui" = ON ]; then
  qt=$(scripts/windows-qt.sh | tail -n 1)
  prefixes+=("$qt")
fi

# CLI11 is headers only, but Debian's package configures it for the build machine alone: a
# copy of its headers with a configuration of their own, so that the cross build finds them
# without seeing the rest of /usr/include.
if [ ! -f "$deps/cli11/lib/cmake/CLI11/CLI11Config.cmake" ]; then
  mkdir -p "$deps/cli11/include" "$deps/cli11/lib/cmake/CLI11"
  cp -r /usr/include/CLI "$deps/cli11/include/"
  cat >"$deps/cli11/lib/cmake/CLI11/CLI11Config.cmake" <<'EOF'
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
EOF
fi
prefixes+=("$deps/cli11")

echo "== Windows build (mingw-w64)"
cross_prefix=$(IFS=';'; echo "${prefixes[*]}")
# A cross-built Qt runs its build tools (moc, rcc) from the host's Qt of the same version.
cmake --preset windows -DPAYROLL_BUILD_UI="$ui" -DPAYROLL_CROSS_PREFIX="$cross_prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >/dev/null
cmake --build "$out/build" -j "$jobs"

for program in cli/payroll-calc.exe ui/Payroll.exe; do
  if [ -f "$out/build/$program" ]; then cp "$out/build/$program" "$out/"; fi
done
# The build made the zip, the installer and the .msi (packaging/windows) beside the programs.
for package in "$out"/build/Payroll-*-win64.zip "$out"/build/Payroll-*-setup.exe \
  "$out"/build/Payroll-*-win64.msi; do
  if [ -f "$package" ]; then cp "$package" "$out/"; fi
done
ls -l "$out"/*.exe "$out"/*.zip "$out"/*.msi 2>/dev/null || true

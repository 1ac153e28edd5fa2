#!/usr/bin/env bash
# Builds the Debian package and checks it as a user meets it: its control data, its files,
# its desktop entry, and the installed program starting and mapping its window under Xvfb.
#
# The package is always unpacked into a staging folder (dpkg-deb -x) and the program is
# started from there; this changes nothing on the machine. In CI as root (CI=true) the
# package is also installed for real with apt-get, started from /usr/bin through its
# desktop entry, and removed again at the end, so that `apt-get install ./...deb` itself
# is proven.
set -euo pipefail
cd "$(dirname "$0")/.."

caption='Talvex Withholding Tax 2015'
package=talvex-payroll
app_id=example.talvex.Payroll
icon_sizes=(16 22 24 32 48 64 128 256)

# The build folder is the one scripts/test.sh uses; PAYROLL_BUILD_DIR picks another.
build="${PAYROLL_BUILD_DIR:-build}"

scripts/setup.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# Only what the package holds: the program (the rest is test.sh's to build).
cmake --build "$build" --target Payroll
cmake --build "$build" --target payroll-calc payroll_calc_man

work="$(mktemp -d)"
results="$work/results"
: >"$results"
installed_for_real=no
mode="from the staging folder"
cleanup() {
  if [ "$installed_for_real" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$package" >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# record OUTCOME WHAT: one line per check, counted at the end.
record() {
  echo "$1 $2" >>"$results"
  echo "  $1: $2"
}
check() {  # check WHAT COMMAND...: passes when the command succeeds
  local what="$1"
  shift
  if "$@"; then record PASS "$what"; else record FAIL "$what"; fi
}
finish() {
  local passed failed
  passed=$(grep -c '^PASS ' "$results" || true)
  failed=$(grep -c '^FAIL ' "$results" || true)
  if [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]; then
    echo "package-test: PASS ($package built; the program started $mode)"
  else
    echo "package-test: FAIL"
    grep '^FAIL ' "$results" | sed 's/^FAIL /  failed: /' || true
  fi
  echo "package-test: $passed passed, $failed failed"
  [ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
}

echo "Building the package"
rm -f "$build"/"$package"_*.deb
if ! (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  record FAIL "cpack -G DEB builds the package"
  finish
  exit 1
fi
debs=("$build"/"$package"_*_"$(dpkg --print-architecture)".deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  record FAIL "cpack -G DEB leaves one $package package in $build/"
  finish
  exit 1
fi
deb="$(realpath "${debs[0]}")"
record PASS "cpack -G DEB built ${deb##*/}"

echo "Control data"
field() { dpkg-deb -f "$deb" "$1"; }
depends="$(field Depends)"
echo "  Depends: $depends"
check "Package is $package" test "$(field Package)" = "$package"
check "Maintainer is a name and an address" \
  grep -Eq '^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$' <<<"$(field Maintainer)"
check "Section is set" test -n "$(field Section)"
check "Description says what the program does" \
  grep -Eqi 'withholding.*(social security|medicare)' <<<"$(field Description | tr '\n' ' ')"
check "Depends is not empty" test -n "$depends"

echo "Files in the package"
dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/contents"
in_package() { grep -qx "$1" "$work/contents"; }
check "has the program ./usr/bin/Payroll" in_package ./usr/bin/Payroll
check "has the program ./usr/bin/payroll-calc" in_package ./usr/bin/payroll-calc
check "has the manual page payroll-calc(1)" in_package ./usr/share/man/man1/payroll-calc.1.gz
check "has the desktop entry" in_package "./usr/share/applications/$app_id.desktop"
for size in "${icon_sizes[@]}"; do
  check "has the ${size}x$size icon" \
    in_package "./usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"
done
check "has the scalable icon" in_package "./usr/share/icons/hicolor/scalable/apps/$app_id.svg"

stage="$work/stage"
dpkg-deb -x "$deb" "$stage"
binary="$stage/usr/bin/Payroll"
check "the program is a stripped executable" \
  grep -q 'ELF .* executable.*, stripped' <<<"$(file -L "$binary")"

# Depends is computed from the binary: the package that holds each library it links, where
# the loader finds it, is named in Depends.
depends_names=" $(sed -E 's/\([^)]*\)//g; s/[|,]/ /g' <<<"$depends" | xargs) "
ldd "$binary" >"$work/ldd"
declare -A library_of=()
libraries=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for library in $libraries; do
  path="$(awk -v lib="$library" '$1 == lib && $2 == "=>" { print $3 }' "$work/ldd")"
  [ -n "$path" ] || continue
  # With /usr merged, dpkg may know the file under /lib or /usr/lib, or by its real name.
  for candidate in "$path" "$(realpath "$path")" "/usr${path#/usr}" "${path#/usr}"; do
    library_of[$candidate]="$library"
  done
done
dpkg -S "${!library_of[@]}" 2>/dev/null >"$work/owners" || true
for library in $libraries; do
  owners="$(while IFS= read -r line; do
    if [ "${library_of[${line##*: }]:-}" = "$library" ]; then tr ',' '\n' <<<"${line%: *}"; fi
  done <"$work/owners" | sed 's/^ *//; s/:.*//' | sort -u | xargs)"
  named=no
  for owner in $owners; do
    case "$depends_names" in *" $owner "*) named=yes ;; esac
  done
  check "Depends names the package of $library (${owners:-no package found})" \
    test "$named" = yes
done

check "payroll-calc from the package calculates" \
  test "$("$stage/usr/bin/payroll-calc" --gross 900 --period BiWeekly --status Single \
    --dependents 2 --csv | tail -n 1)" = "-57.86,-55.80,-13.05,773.29,"
# gzip -9n: the best compression, and no name or time stamp, so builds are reproducible.
man_type="$(file "$stage/usr/share/man/man1/payroll-calc.1.gz")"
check "the payroll-calc manual page is gzip -9n" \
  test "$(grep -c 'max compression' <<<"$man_type")-$(grep -Ec 'was "|last modified' <<<"$man_type")" = 1-0

echo "Desktop entry"
entry="$stage/usr/share/applications/$app_id.desktop"
if desktop-file-validate "$entry" >"$work/validate.log" 2>&1; then
  record PASS "desktop-file-validate accepts the desktop entry"
else
  record FAIL "desktop-file-validate accepts the desktop entry"
fi
sed 's/^/    /' "$work/validate.log"
key() { sed -n "s/^$1=//p" "$entry" | head -n 1; }
check "Name is the window's caption" test "$(key Name)" = "$caption"
check "Comment is set" test -n "$(key Comment)"
check "Terminal=false" test "$(key Terminal)" = false
check "Categories has Office and Finance" \
  grep -Eq '(^|;)Office;(.*;)?Finance;|(^|;)Finance;(.*;)?Office;' <<<"$(key Categories)"
check "Icon is $app_id" test "$(key Icon)" = "$app_id"
for size in "${icon_sizes[@]}"; do
  png="$stage/usr/share/icons/hicolor/${size}x$size/apps/$app_id.png"
  check "the ${size}x$size icon is a $size by $size PNG" \
    grep -q "PNG image data, $size x $size," <<<"$(file "$png")"
done
exec_line="$(key Exec)"
check "Exec is the program alone (no arguments, no field codes)" test "$exec_line" = Payroll
check "the program Exec names is in the package's usr/bin" test -x "$stage/usr/bin/$exec_line"

# Starts COMMAND in an empty working folder under Xvfb, waits for its window, checks what
# the desktop sees of it, and kills it. Runs inside xvfb-run.
start_and_check() {
  local how="$1" command="$2" folder="$3" pid search wid
  cd "$folder"
  export XDG_RUNTIME_DIR="$folder/.runtime"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  "$command" >"$folder/.program.log" 2>&1 &
  pid=$!
  # Wait for the window, or for the program to end without one. The timeout only stops a
  # wait that would never end; nothing is measured.
  timeout 60 xdotool search --sync --onlyvisible --name "^$caption\$" >"$folder/.window" &
  search=$!
  wait -n "$pid" "$search" || true
  wid="$(head -n 1 "$folder/.window")"
  if [ -z "$wid" ]; then
    record FAIL "$how: the window \"$caption\" is mapped"
    sed 's/^/    /' "$folder/.program.log"
    kill "$pid" "$search" 2>/dev/null || true
    return 0
  fi
  record PASS "$how: the window \"$caption\" is mapped"
  if [ "$(xprop -id "$wid" -notype _NET_WM_PID | sed 's/.* = //')" = "$pid" ]; then
    record PASS "$how: the window belongs to the started program"
  else
    record FAIL "$how: the window belongs to the started program"
  fi
  # StartupWMClass in the desktop entry ties the window to its menu entry and icon.
  if [ "$(xprop -id "$wid" -notype WM_CLASS)" = 'WM_CLASS = "Payroll", "Payroll"' ]; then
    record PASS "$how: WM_CLASS is Payroll, as StartupWMClass says"
  else
    record FAIL "$how: WM_CLASS is Payroll, as StartupWMClass says"
  fi
  # The window icon comes from the renderings built into the program.
  icons="$(xprop -id "$wid" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | xargs)"
  case "$icons" in
    *"Icon (16 x 16)"*"Icon (48 x 48)"*) record PASS "$how: the window has its icon ($icons)" ;;
    *) record FAIL "$how: the window has its icon (found: ${icons:-none})" ;;
  esac
  if kill "$pid" 2>/dev/null; then
    record PASS "$how: the program keeps running until it is stopped"
  else
    record FAIL "$how: the program keeps running until it is stopped"
  fi
  wait "$pid" 2>/dev/null || true
}
# xvfb-run is a sh script, and sh drops exported bash functions: hand them over as a file.
declare -f record start_and_check >"$work/under_x.sh"
export caption results

run_under_xvfb() {  # run_under_xvfb HOW COMMAND PATH
  local folder
  folder="$(mktemp -d "$work/run.XXXX")"
  # shellcheck disable=SC2016 # expanded by the inner bash
  PATH="$3" xvfb-run -a bash -c 'source "$0" && start_and_check "$@"' "$work/under_x.sh" \
    "$1" "$2" "$folder" ||
    record FAIL "$1: xvfb-run ran the program"
}

echo "Staged program"
if apt-get install --simulate -qq "$deb" >"$work/simulate.log" 2>&1; then
  record PASS "apt-get can resolve the package's dependencies"
else
  record FAIL "apt-get can resolve the package's dependencies"
  sed 's/^/    /' "$work/simulate.log"
fi
run_under_xvfb "staged" "$exec_line" "$stage/usr/bin:$PATH"

if [ "${CI:-}" = true ] && [ "$(id -u)" -eq 0 ]; then
  echo "Installed program (CI as root: apt-get install, then remove)"
  installed_for_real=yes
  mode="from the staging folder and from an apt-get install (since removed)"
  if DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/install.log" 2>&1
  then
    record PASS "apt-get install ./${deb##*/}"
    check "the installed desktop entry validates" \
      desktop-file-validate "/usr/share/applications/$app_id.desktop"
    check "Exec finds /usr/bin/Payroll on the PATH" \
      test "$(command -v "$exec_line")" = /usr/bin/Payroll
    run_under_xvfb "installed" "$exec_line" "$PATH"
    if DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq "$package" >/dev/null 2>&1; then
      installed_for_real=no
      check "apt-get remove takes the program away" test ! -e /usr/bin/Payroll
    else
      record FAIL "apt-get remove $package"
    fi
  else
    sed 's/^/    /' "$work/install.log"
    record FAIL "apt-get install ./${deb##*/}"
  fi
else
  echo "Installed program: skipped (only in CI as root; the staged run above stands for it)"
fi

finish

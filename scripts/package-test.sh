#!/usr/bin/env bash
# Builds the Debian package as a distribution would and checks it where users meet it.
#
# Debian's own tools judge the package: lintian (any error or warning fails, and so does
# any hardening tag at all), appstreamcli (the metainfo) and desktop-file-validate (the
# menu entry). What is ours is checked here: the program installed with apt, started from
# its desktop entry under Xvfb as a desktop's menu starts it, closed with Exit, and its
# settings file found in the user's configuration folder; and started from a terminal, in
# the terminal's folder.
#
# The package is built in a clean tree (a copy of the files git knows, as they stand in
# the working tree, and a new build folder) with the flags dpkg-buildflags gives, all
# hardening included, and BUILD_TESTING=OFF: configure may not look for GoogleTest or
# Google Benchmark. As root, the package is installed with apt-get and removed at the end
# (unless it was installed before); otherwise the program runs from the unpacked package.
set -euo pipefail
cd "$(dirname "$0")/.."

package=talvex-payroll
app_id=example.talvex.Payroll
# The system tests' harness (tests/system/lib.sh): the checks counted and named, the end of
# the test on a step that fails, the work folder, the processes started ended at exit, the
# window's controls by name and the search for a window.
root=$PWD
source tests/system/lib.sh
cd "$root"
read -r exit_x exit_y < <(control_point Button5)  # Exit, in window coordinates
# The settings file that a first start writes when nothing moved the window.
start_values=$'20\r\n20\r\n0.00\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n'

scripts/setup.sh ci

installed_here=no
package_cleanup() {
  if [ "$installed_here" = yes ]; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=600 \
      "$package" >/dev/null || true
  fi
  cleanup
}
trap package_cleanup EXIT

echo "Building the package in a clean tree"
source="$work/source"
build="$work/build"
mkdir -p "$source"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Tracked and new files as they stand, without anything git ignores (build folders).
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$source"
else
  tar --exclude='./build*' -cf - . | tar -xf - -C "$source"
fi
# Debian's flags, as debhelper passes them to CMake: CPPFLAGS go with CXXFLAGS, and the
# build type None adds nothing of its own. hardening=+all adds bindnow to the defaults.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(cd "$source" && echo "$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)")"
ldflags="$(cd "$source" && dpkg-buildflags --get LDFLAGS)"
echo "  CXXFLAGS: $cxxflags"
echo "  LDFLAGS: $ldflags"
# The "package" preset (CMakePresets.json): build type None, /usr, no tests, and configure
# forbidden to look for GoogleTest and Google Benchmark; the flags are Debian's.
if ! cmake -S "$source" --preset package -B "$build" \
    -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" >"$work/configure.log" 2>&1; then
  fail "configure with BUILD_TESTING=OFF, without GoogleTest and Google Benchmark" \
    "$work/configure.log"
fi
record_pass "configure with BUILD_TESTING=OFF, without GoogleTest and Google Benchmark"
if ! cmake --build "$build" -j2 >"$work/build.log" 2>&1; then
  fail "the build with Debian's flags" "$work/build.log"
fi
record_pass "the build with Debian's flags"
# Every compile command carries the flags as given (CMake adds only its own include paths,
# definitions and options around them; none of the flags needs quoting in JSON).
commands="$(grep -c '"command":' "$build/compile_commands.json")"
check_that "every one of the $commands compile commands has Debian's CXXFLAGS" \
  bash -c '! grep "\"command\":" "$0" | grep -qvF -- "$1"' "$build/compile_commands.json" "$cxxflags"
if ! (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1; then
  fail "cpack -G DEB builds the package" "$work/cpack.log"
fi
debs=("$build"/"$package"_*_"$(dpkg --print-architecture)".deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] ||
  fail "cpack -G DEB leaves one $package package" "$work/cpack.log"
deb="${debs[0]}"
record_pass "cpack -G DEB built ${deb##*/}"
mkdir -p build-package
cp "$deb" build-package/
echo "  kept as build-package/${deb##*/}"

echo "Debian's checks"
# Lintian reads the package as an ordinary user would; it only warns when run as root.
lintian_as=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$work"
  chmod 644 "$deb"
  lintian_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/tmp)
fi
# The full report, overridden tags and infos included. (With --show-overrides, lintian's
# own --fail-on counts overridden tags too: the errors and warnings are read from it.)
# It runs in the work folder, which the user nobody may enter: the clone may lie under a
# folder that only root may enter, and lintian fails in a working folder it cannot reach.
lintian_status=0
(cd "$work" && "${lintian_as[@]}" lintian --display-info --show-overrides \
  --tag-display-limit 0 "$deb") >"$work/lintian.log" 2>&1 || lintian_status=$?
echo "  lintian --display-info --show-overrides ${deb##*/}: status $lintian_status"
sed 's/^/    /' "$work/lintian.log"
check_that "lintian ran to its end" test "$lintian_status" -eq 0
check_that "lintian reports no error and no warning" \
  bash -c '! grep -Eq "^[EW]: " "$0"' "$work/lintian.log"
# hardening-no-fortify-functions means the binary calls no fortified function: the
# compiler found no call whose buffer size it knew. That fortify was on is shown by the
# compile commands above.
check_that "lintian reports no hardening tag, not even an info (fortify aside)" \
  bash -c '! grep -v " hardening-no-fortify-functions " "$0" | grep -q " hardening-"' \
  "$work/lintian.log"

stage="$work/stage"
dpkg-deb -x "$deb" "$stage"
entry="$stage/usr/share/applications/$app_id.desktop"
if appstreamcli validate --no-net --explain \
    "$stage/usr/share/metainfo/$app_id.metainfo.xml" >"$work/appstream.log" 2>&1 &&
  ! grep -q '^[EW]:' "$work/appstream.log"; then
  record_pass "appstreamcli validate --no-net: no error, no warning"
else
  record_fail "appstreamcli validate --no-net: no error, no warning"
fi
sed 's/^/    /' "$work/appstream.log"
if desktop-file-validate "$entry" >"$work/desktop.log" 2>&1 && [ ! -s "$work/desktop.log" ]
then
  record_pass "desktop-file-validate accepts the desktop entry"
else
  record_fail "desktop-file-validate accepts the desktop entry"
  sed 's/^/    /' "$work/desktop.log"
fi

# Where the program comes from: installed with apt as root, else the unpacked package.
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing with apt-get"
  was_installed=no
  if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    was_installed=yes
  fi
  if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=600 \
      --reinstall "$deb" >"$work/install.log" 2>&1; then
    fail "apt-get install ./${deb##*/}" "$work/install.log"
  fi
  [ "$was_installed" = yes ] || installed_here=yes
  record_pass "apt-get install ./${deb##*/}"
  entry="/usr/share/applications/$app_id.desktop"
  program_path="$PATH"
  mode=installed
else
  echo "Not root: the program runs from the unpacked package"
  program_path="$stage/usr/bin:$PATH"
  mode=unpacked
fi
check_that "Payroll on the PATH is the $mode one" \
  test "$(PATH="$program_path" command -v Payroll)" = \
  "$([ "$mode" = installed ] && echo /usr/bin/Payroll || echo "$stage/usr/bin/Payroll")"
wm_class="$(sed -n 's/^StartupWMClass=//p' "$entry")"

echo "payroll-calc ($mode)"
check_that "payroll-calc is in the package with its manual page" \
  test -x "$stage/usr/bin/payroll-calc" -a -f "$stage/usr/share/man/man1/payroll-calc.1.gz"
check_that "payroll-calc from the package calculates" \
  test "$(PATH="$program_path" payroll-calc --gross 900 --period BiWeekly --status Single \
    --dependents 2 --csv | tail -n 1)" = "-57.86,-55.80,-13.05,773.29,"

gone() {  # gone PID: the process has ended (a zombie counts as ended)
  [ ! -e "/proc/$1" ] || [ "$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null)" = Z ]
}
# One X server for every start; -noreset so that it outlives each program.
Xvfb -displayfd 3 -screen 0 1024x768x24 -noreset -nolisten tcp 3>"$work/display" \
  2>"$work/xvfb.log" &
xvfb_pid=$!
started+=("$xvfb_pid")
for _ in $(seq 300); do
  [ -s "$work/display" ] || gone "$xvfb_pid" && break
  sleep 0.1
done
[ -s "$work/display" ] || fail "Xvfb starts" "$work/xvfb.log"
export DISPLAY=":$(head -n 1 "$work/display")"

# Waits for the window and sets wid and pid, or records a failure and returns 1.
window_mapped() {  # window_mapped HOW LOG
  if ! wid="$(find_window "^$caption\$" 60)"; then
    record_fail "$1: the window \"$caption\" is mapped"
    sed 's/^/    /' "$2"
    return 1
  fi
  pid="$(xprop -id "$wid" -notype _NET_WM_PID | sed -n 's/^_NET_WM_PID = //p')"
  record_pass "$1: the window \"$caption\" is mapped"
  check_that "$1: WM_CLASS is $wm_class, as StartupWMClass says" \
    test "$(xprop -id "$wid" -notype WM_CLASS)" = "WM_CLASS = \"Payroll\", \"$wm_class\""
}
# Clicks Exit and waits for the program to end; a click that came before the window took
# input is repeated, up to three times.
click_exit() {  # click_exit HOW
  local attempt
  for attempt in 1 2 3; do
    xdotool mousemove --window "$wid" "$exit_x" "$exit_y" click 1
    for _ in $(seq 100); do
      if gone "$pid"; then
        record_pass "$1: Exit ends the program"
        return 0
      fi
      sleep 0.1
    done
  done
  record_fail "$1: Exit ends the program"
  kill "$pid" 2>/dev/null || true
  return 1
}
same_bytes() {  # same_bytes FILE TEXT
  [ -f "$1" ] && [ "$(od -c "$1")" = "$(printf '%s' "$2" | od -c)" ]
}
window_at() {  # window_at LEFT TOP: where the client area of the window is on the screen
  local x y
  x="$(xwininfo -id "$wid" | sed -n 's/.*Absolute upper-left X: *//p')"
  y="$(xwininfo -id "$wid" | sed -n 's/.*Absolute upper-left Y: *//p')"
  [ "$x,$y" = "$1,$2" ]
}

# Starts the desktop entry the way a desktop does (GLib's launcher, in a session bus of
# its own), from the user's home folder, with the environment given.
launch_entry() {  # launch_entry HOW HOME [VAR=VALUE...]
  local how="$1" home="$2"
  shift 2
  (cd "$home" && env -u XDG_CONFIG_HOME HOME="$home" PATH="$program_path" "$@" \
    dbus-run-session -- gio launch "$entry") >"$work/launch.log" 2>&1 ||
    { record_fail "$how: gio launch starts the entry"; sed 's/^/    /' "$work/launch.log"; }
  window_mapped "$how" "$work/launch.log"
}

echo "Started from the desktop entry ($mode)"
home="$work/home"
mkdir -p "$home"
launch_entry "menu, first start" "$home" && click_exit "menu, first start"
folder="$home/.config/talvex-payroll"
check_that "menu, first start: the settings file is $folder/Payroll.fig, with the start values" \
  same_bytes "$folder/Payroll.fig" "$start_values"
check_that "menu, first start: no other settings file anywhere in the home folder" \
  test "$(find "$home" -name 'Payroll.fig*')" = "$folder/Payroll.fig"

# The next start reads the file there: the window goes where it says.
printf '300\r\n400\r\n900\r\n0.00\r\n2\r\n0\r\n1\r\n6.2\r\n' >"$folder/Payroll.fig"
if launch_entry "menu, second start" "$home"; then
  check_that "menu, second start: the window is where the file in $folder put it" window_at 400 300
  click_exit "menu, second start"
fi
check_that "menu, second start: Exit saves there" \
  same_bytes "$folder/Payroll.fig" $'300\r\n400\r\n900\r\n0.00\r\n2\r\n0\r\n1\r\n6.2\r\n'

# XDG_CONFIG_HOME decides the configuration folder, however deep and missing.
config="$work/xdg/config home"
launch_entry "menu, XDG_CONFIG_HOME set" "$home" XDG_CONFIG_HOME="$config" &&
  click_exit "menu, XDG_CONFIG_HOME set"
check_that "menu, XDG_CONFIG_HOME set: the settings file is in \$XDG_CONFIG_HOME/talvex-payroll" \
  same_bytes "$config/talvex-payroll/Payroll.fig" "$start_values"

echo "Started from a terminal ($mode)"
terminal="$work/terminal folder"
mkdir -p "$terminal"
(cd "$terminal" && exec env -u XDG_CONFIG_HOME HOME="$home" PATH="$program_path" Payroll) >"$work/terminal.log" 2>&1 &
terminal_pid=$!
if window_mapped "terminal" "$work/terminal.log" && click_exit "terminal"; then
  status=0
  wait "$terminal_pid" || status=$?
  check_that "terminal: the exit status is 0" test "$status" -eq 0
fi
check_that "terminal: the settings file is Payroll.fig in the current folder" \
  same_bytes "$terminal/Payroll.fig" "$start_values"
check_that "terminal: the configuration folder is left alone" \
  same_bytes "$folder/Payroll.fig" $'300\r\n400\r\n900\r\n0.00\r\n2\r\n0\r\n1\r\n6.2\r\n'

if [ "$installed_here" = yes ]; then
  echo "Removing with apt-get"
  if DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq -o DPkg::Lock::Timeout=600 \
      "$package" >"$work/remove.log" 2>&1; then
    installed_here=no
    check_that "apt-get remove takes the program away" test ! -e /usr/bin/Payroll
  else
    fail "apt-get remove $package" "$work/remove.log"
  fi
fi

if finish; then
  echo "package-test: PASS"
else
  echo "package-test: FAIL"
  exit 1
fi

# shellcheck shell=bash
# Shared by the installer tests under Wine, after tests/system/lib.sh (its work folder,
# checks and waits): a Wine prefix of the test's own in the work folder, programs run in it,
# and what they leave in its registry and folders. Its wineserver ends with the test.
# shellcheck disable=SC2154  # work, started: tests/system/lib.sh
# shellcheck disable=SC2034  # the names the tests that source it use

export WINEPREFIX=$work/prefix WINEDEBUG=-all
wine=/usr/lib/wine/wine64
drive=$WINEPREFIX/drive_c
installed=$drive/Program\ Files/Talvex\ Payroll
environment_key='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
app_paths_key='HKLM\Software\Microsoft\Windows\CurrentVersion\App Paths\payroll-calc.exe'
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'

end_wine() {
  HOME="$work/home" "${wine%/*}/wineserver" -k 2>/dev/null || true
  cleanup
}
trap end_wine EXIT

run_wine() {  # run_wine PROGRAM ARGUMENTS...: in the prefix, from the work folder
  HOME="$work/home" "$wine" "$@"
}

windows_path() { printf 'Z:%s' "${1//\//\\}"; }

make_prefix() {
  mkdir -p "$work/home"
  local boot=$SECONDS
  run_wine wineboot -i >"$work/wineboot.log" 2>&1 || fail "wineboot: $(cat "$work/wineboot.log")"
  echo "Wine prefix made in $((SECONDS - boot)) s"
}

# The value NAME ("" for the default) of the registry key KEY, or nothing and status 1.
reg_value() {  # reg_value KEY NAME
  local query=(/v "$2")
  [ -n "$2" ] || query=(/ve)
  run_wine reg query "$1" "${query[@]}" 2>/dev/null | tr -d '\r' |
    sed -n 's/^    .*    REG_[A-Z_]*    //p' | grep . || return 1
}
key_exists() { run_wine reg query "$1" >/dev/null 2>&1; }

# The system's PATH, one folder a line, the empty entries left out.
path_entries() { reg_value "$environment_key" Path | tr ';' '\n' | grep . || true; }

# What payroll-calc, found through PATH by a command prompt, prints for one paycheck, run in
# a folder that is not its own.
calc_from_prompt() {
  mkdir -p "$work/elsewhere"
  (cd "$work/elsewhere" && run_wine cmd /c \
    'payroll-calc --gross 900 --period BiWeekly --status Single --dependents 2 --csv' \
    2>/dev/null | tr -d '\r' | tail -n 1)
}
calculated='-57.86,-55.80,-13.05,773.29,'

installed_files() { (cd "$installed" 2>/dev/null && ls | tr '\n' ' '); }

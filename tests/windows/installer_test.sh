#!/usr/bin/env bash
# The NSIS installer as a user meets it, under Wine in a prefix of its own on an X server of
# its own under jwm: its pages one after the other with Return (xdotool), read back with
# dialog_texts.exe (Wine draws the controls inside the window, out of X's sight): the
# welcome, the licence, the folder, the finish page that offers to start the calculator,
# which then starts from it and keeps its settings under %APPDATA%. Then what the install
# left: the files, the Start-menu shortcut, the uninstall entry with its version, publisher
# and size, payroll-calc from a command prompt through PATH, the App Paths entry; and the
# silent uninstall, which takes all of it back but the user's settings.
#
#   tests/windows/installer_test.sh BUILD   BUILD: the Windows build folder
#                                           (build-windows/build)
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
build=$(cd "${1:?usage: installer_test.sh BUILD}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
setup=$(ls "$build"/Payroll-*-setup.exe)
version=${setup##*/Payroll-}
version=${version%-setup.exe}
# shellcheck source=../system/lib.sh
source "$here/../system/lib.sh"
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"
start=$SECONDS

start_x
start_wm jwm
make_prefix
path_before=$(path_entries)

title="$caption Setup"
# The page the setup window shows: its controls' texts, in page.txt.
page_shows() {  # page_shows LINE: the page shows LINE, one of its controls' texts
  run_wine "$build/tests/windows/dialog_texts.exe" "$title" 2>/dev/null | tr -d '\r' >"$work/page.txt"
  grep -qxF -- "$1" "$work/page.txt"
}
# Waits for the page that shows LINE, after pressing Return in the setup window with next.
page() {  # page [next] LINE
  if [ "$1" = next ]; then
    xdotool key --window "$setup_window" Return
    shift
  fi
  wait_until 30 page_shows "$1" || true
  page_check "$1" "$1"
}
page_check() {  # page_check NAME LINE: the page read last shows LINE
  if grep -qxF -- "$2" "$work/page.txt"; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    echo "FAIL $1: no control shows \"$2\"; the page shows:"
    sed 's/^/    /' "$work/page.txt"
  fi
}

run_wine "$(windows_path "$setup")" >"$work/out.log" 2>&1 &
setup_process=$!
started+=("$setup_process")
setup_window=$(find_window "^$title" 60) || fail "the setup window never appeared"
page "Welcome to $caption Setup"
page next "License Agreement"
page_check "licence page: the LICENSE's text" "$(sed -n 5p "$here/../../LICENSE")"
page_check "licence page" "I &Agree"
page next "Choose Install Location"
page_check "folder page" 'C:\Program Files\Talvex Payroll'
page next "Completing $caption Setup"
page_check "finish page: the calculator offered, checked" "[x] Start $caption"
xdotool key --window "$setup_window" Return
wait_until 30 bash -c "! kill -0 $setup_process 2>/dev/null" || fail "Finish did not end the setup"
echo "pages driven in $((SECONDS - start)) s from the start"

# The calculator the finish page started, in the user's own folder under %APPDATA%.
wid=$(find_window "^$caption\$" 60) || fail "Finish with \"Start $caption\" started no calculator"
exit_button
wait_until 30 bash -c "[ -z \"\$(xdotool search --onlyvisible --name '^$caption\$' 2>/dev/null)\" ]" ||
  fail "Exit did not close the calculator"
settings=$(find "$drive/users" -path '*/AppData/Roaming/Talvex Payroll/Payroll.fig')
check "the calculator from the finish page saved its settings under %APPDATA%" \
  yes "$([ -n "$settings" ] && echo yes || echo "no: $settings")"

check "the files in Program Files" \
  "LICENSE.txt Payroll.exe Uninstall.exe payroll-calc.exe payroll-start.exe " "$(installed_files)"
shortcut="$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/$caption.lnk"
check "the Start-menu shortcut for all users" yes "$([ -f "$shortcut" ] && echo yes || echo no)"
key="$uninstall_key\\TalvexPayroll"
check "uninstall entry: name" "$caption" "$(reg_value "$key" DisplayName)"
check "uninstall entry: version" "$version" "$(reg_value "$key" DisplayVersion)"
check "uninstall entry: publisher" "Talvex Graphics" "$(reg_value "$key" Publisher)"
# The size in KB, as Windows shows it: the installed files' bytes together, rounded down
# (as the installer's GetSize counts them).
size=$(find "$installed" -type f -printf '%s\n' | awk '{ bytes += $1 } END { print int(bytes / 1024) }')
check "uninstall entry: size" "$(printf '0x%x' "$size")" "$(reg_value "$key" EstimatedSize)"
check "uninstall entry: silent uninstall" '"C:\Program Files\Talvex Payroll\Uninstall.exe" /S' \
  "$(reg_value "$key" QuietUninstallString)"
check "App Paths entry of payroll-calc.exe" 'C:\Program Files\Talvex Payroll\payroll-calc.exe' \
  "$(reg_value "$app_paths_key" "")"
folder='C:\Program Files\Talvex Payroll'
check "the folder once at the end of PATH" "$(printf '%s\n%s' "$path_before" "$folder")" \
  "$(path_entries)"
check "payroll-calc from a command prompt" "$calculated" "$(calc_from_prompt)"

# A second install over the first (silent) adds the folder to PATH no second time.
run_wine "$(windows_path "$setup")" /S >/dev/null 2>&1 || true
check "a second install: the folder once in PATH" \
  "$(printf '%s\n%s' "$path_before" "$folder")" "$(path_entries)"

run_wine 'C:\Program Files\Talvex Payroll\Uninstall.exe' /S >/dev/null 2>&1 || true
# The uninstaller goes on from a copy of itself in the temporary folder.
wait_until 60 test ! -e "$installed" || true
check "uninstall: no install folder" no "$([ -e "$installed" ] && echo yes || echo no)"
check "uninstall: no shortcut" no "$([ -e "$shortcut" ] && echo yes || echo no)"
check "uninstall: no uninstall entry" no "$(key_exists "$key" && echo yes || echo no)"
check "uninstall: no App Paths entry" no "$(key_exists "$app_paths_key" && echo yes || echo no)"
check "uninstall: PATH as before" "$path_before" "$(path_entries)"
check "uninstall: the user's settings stay" yes "$([ -f "$settings" ] && echo yes || echo no)"
echo "installer test: $((SECONDS - start)) s"
finish

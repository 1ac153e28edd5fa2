#!/usr/bin/env bash
# The Windows Installer package as managed deployment uses it, under Wine in a prefix of its
# own: `msiexec /i PACKAGE /qn` installs the files, the Start-menu shortcut, the App Paths
# entry, the folder in PATH (payroll-calc from a command prompt) and the entry in the list
# of programs with its version and publisher; `msiexec /x PACKAGE /qn` takes all of it back.
# No display: /qn shows nothing.
#
#   tests/windows/msi_test.sh BUILD   BUILD: the Windows build folder (build-windows/build)
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
build=$(cd "${1:?usage: msi_test.sh BUILD}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
package=$(ls "$build"/Payroll-*-win64.msi)
version=${package##*/Payroll-}
version=${version%-win64.msi}
product=$(msiinfo export "$package" Property | tr -d '\r' | sed -n 's/^ProductCode\t//p')
# shellcheck source=../system/lib.sh
source "$here/../system/lib.sh"
# shellcheck source=wine_lib.sh
source "$here/wine_lib.sh"
unset DISPLAY
start=$SECONDS

make_prefix
path_before=$(path_entries)
# Wine's msiexec gives the per-user Start menu for ProgramMenuFolder even with ALLUSERS=1,
# where Windows gives the one for all users: the shortcut is looked for in both.
shortcuts() {
  find "$drive" -path '*/Start Menu/Programs/*' -name "$caption.lnk" -printf '%P\n'
}

installing=$SECONDS
run_wine msiexec /i "$(windows_path "$package")" /qn >"$work/out.log" 2>&1 ||
  fail "msiexec /i $(basename "$package") /qn: status $?"
echo "msiexec /i /qn: $((SECONDS - installing)) s"
check "the files in Program Files" \
  "LICENSE.txt Payroll.exe payroll-calc.exe payroll-start.exe " "$(installed_files)"
check "one Start-menu shortcut" 1 "$(shortcuts | grep -c .)"
shortcut=$drive/$(shortcuts | head -n 1)
check "the shortcut runs payroll-start.exe in the install folder" yes \
  "$(grep -qa 'payroll-start.exe' "$shortcut" && echo yes || echo no)"
key="$uninstall_key\\$product"
check "list of programs: name" "$caption" "$(reg_value "$key" DisplayName)"
check "list of programs: version" "$version" "$(reg_value "$key" DisplayVersion)"
check "list of programs: publisher" "Talvex Graphics" "$(reg_value "$key" Publisher)"
check "App Paths entry of payroll-calc.exe" 'C:\Program Files\Talvex Payroll\payroll-calc.exe' \
  "$(reg_value "$app_paths_key" "")"
folder='C:\Program Files\Talvex Payroll\'
check "the folder at the end of PATH" "$(printf '%s\n%s' "$path_before" "$folder")" \
  "$(path_entries)"
check "payroll-calc from a command prompt" "$calculated" "$(calc_from_prompt)"

removing=$SECONDS
run_wine msiexec /x "$(windows_path "$package")" /qn >"$work/out.log" 2>&1 ||
  fail "msiexec /x $(basename "$package") /qn: status $?"
echo "msiexec /x /qn: $((SECONDS - removing)) s"
check "removed: no install folder" no "$([ -e "$installed" ] && echo yes || echo no)"
check "removed: no shortcut" "" "$(shortcuts)"
check "removed: not in the list of programs" no "$(key_exists "$key" && echo yes || echo no)"
check "removed: no App Paths entry" no "$(key_exists "$app_paths_key" && echo yes || echo no)"
check "removed: no key of its own" no \
  "$(key_exists 'HKLM\Software\Talvex\Payroll' && echo yes || echo no)"
check "removed: PATH as before" "$path_before" "$(path_entries)"
echo ".msi test: $((SECONDS - start)) s"
finish

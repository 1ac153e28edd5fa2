#!/usr/bin/env bash
# The window's settings file under Wine, as a Windows user meets it, in a Wine prefix of its
# own on an X server of its own (Xvfb, jwm), under a Windows-1252 system (a German locale):
#   - the euro sign and é in Payroll.fig (bytes 0x80, 0xE9) are shown, copied (the Windows
#     clipboard's ANSI text) and saved back as the same bytes;
#   - started in its installed folder in Program Files, which the user cannot write, the
#     window keeps its settings in "%APPDATA%\Talvex Payroll" and finds them there again;
#   - a save refused anywhere else is reported ("File access denied."), and the user's Yes
#     to the question that follows keeps the settings in that folder;
#   - a Payroll.fig that another program holds open against writers is reported (I/O
#     error 32) and no question follows: the file stays as it was, and nothing goes to
#     %APPDATA%.
# Run as root, the programs run as the user nobody: only an ordinary user meets a folder
# it cannot write (Wine enforces no Windows rights of its own).
#
#   tests/windows/settings_test.sh [BUILD]   BUILD: the Windows build (build-windows/build)
#   SHOT=FILE.png keeps a screenshot of the question box.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(readlink -f "${1:-$root/build-windows/build}")
# shellcheck source=../system/find_window.sh
source "$root/tests/system/find_window.sh"

work=$(mktemp -d)
chmod 755 "$work"
user=()
if [ "$(id -u)" -eq 0 ]; then user=(setpriv --reuid=nobody --regid=nogroup --clear-groups); fi
own() { if [ "$(id -u)" -eq 0 ]; then chown -R nobody:nogroup "$@"; fi; }
mkdir -p "$work/home" "$work/work"
own "$work"

failed=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    failed=1
    echo "FAILED: $1: expected [$2], got [$3]"
  fi
}

display=:$((150 + RANDOM % 100))
Xvfb "$display" -noreset -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=$display
cleanup() {
  if [ -d "$work/prefix" ]; then
    "${user[@]}" env WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true
  fi
  kill "${wm:-}" "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

wine_in() {  # wine_in FOLDER PROGRAM ARGUMENTS...: runs a Windows program in FOLDER
  local folder=$1
  shift
  (cd "$folder" && "${user[@]}" env HOME="$work/home" WINEPREFIX="$work/prefix" WINEDEBUG=-all \
    LC_ALL=de_DE.UTF-8 DISPLAY="$display" /usr/lib/wine/wine64 "$@")
}

wine_in "$work/work" wineboot -i >/dev/null 2>&1
HOME="$work/home" jwm >"$work/jwm.log" 2>&1 &
wm=$!
drive=$work/prefix/drive_c
user_folder() { find "$drive/users" -maxdepth 4 -path '*/AppData/Roaming' | head -n 1; }

start_window() {  # start_window FOLDER PROGRAM [WARNINGS]: the window, started in FOLDER,
  # after the warning boxes that its loads show (each load reports a bad gross) are closed
  wine_in "$1" "$2" &
  window_process=$!
  local warning
  for _ in $(seq "${3:-0}"); do
    warning=$(find_window '^Warning$' 60) || return 1
    xdotool windowactivate --sync "$warning" key Return
    local deadline=$((SECONDS + 10))
    while visible_windows '^Warning$' | grep -qx "$warning" && [ $SECONDS -lt $deadline ]; do
      sleep 0.1
    done
  done
  window=$(find_window '^Talvex Withholding Tax 2015$' 60)
}
click() {  # click X Y, in the window's client area
  xdotool mousemove --window "$window" "$1" "$2" click 1
  sleep 0.5
}
type_gross() {
  click 157 16
  xdotool key --window "$window" ctrl+a
  xdotool type --window "$window" --delay 50 "$1"
}
wait_ended() {
  local deadline=$((SECONDS + 30))
  while kill -0 "$window_process" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.2; done
  ! kill -0 "$window_process" 2>/dev/null
}
answer_box() {  # answer_box KEY: presses KEY in the next box titled Payroll
  local box
  box=$(find_window '^Payroll$' 30) || return 1
  xdotool windowactivate --sync "$box" key "$1"
  local deadline=$((SECONDS + 10))
  while visible_windows '^Payroll$' | grep -qx "$box" && [ $SECONDS -lt $deadline ]; do
    sleep 0.1
  done
}
gross_of() { sed -n 3p "$1" | tr -d '\r\n' | od -An -tx1 | tr -s ' ' | sed 's/^ //;s/ $//'; }

echo "== the euro sign and é under a Windows-1252 system"
folder=$work/work/ansi
mkdir -p "$folder"
printf '20\r\n20\r\n5\x80\xe9\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n' >"$folder/Payroll.fig"
own "$folder"
# A gross of 5€é fails the amount check: each of the two loads at the start warns.
start_window "$folder" "$build/ui/Payroll.exe" 2
click 157 16  # a click on the gross copies it
wine_in "$work/work" "$build/tests/windows/clipboard_text.exe" >"$work/copied" 2>/dev/null || true
check "the gross copied as ANSI text" "35 80 e9" "$(od -An -tx1 <"$work/copied" | tr -s ' ' | sed 's/^ //;s/ $//')"
click 34 177  # Exit
wait_ended || echo "the window did not end"
check "the gross saved back" "35 80 e9" "$(gross_of "$folder/Payroll.fig")"

echo "== started in its installed folder in Program Files"
installed="$drive/Program Files/Talvex Payroll"
mkdir -p "$installed"
cp "$build/ui/Payroll.exe" "$installed/"
if [ "$(id -u)" -ne 0 ]; then chmod 555 "$installed"; fi
start_window "$installed" 'C:\Program Files\Talvex Payroll\Payroll.exe'
type_gross 777
click 34 177
wait_ended || echo "the window did not end"
appdata=$(user_folder)
check "no settings file in Program Files" "no" "$([ -e "$installed/Payroll.fig" ] && echo yes || echo no)"
check "the gross saved under %APPDATA%" "37 37 37" \
  "$(gross_of "$appdata/Talvex Payroll/Payroll.fig" 2>/dev/null || true)"
start_window "$installed" 'C:\Program Files\Talvex Payroll\Payroll.exe'
click 34 177
wait_ended || echo "the window did not end"
check "found again at the next start" "37 37 37" "$(gross_of "$appdata/Talvex Payroll/Payroll.fig")"
rm -f "$appdata/Talvex Payroll/Payroll.fig"

echo "== a folder that refuses the save elsewhere: reported, then kept in %APPDATA% on Yes"
locked=$work/work/locked
mkdir -p "$locked"
printf '20\r\n20\r\n1.00\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n' >"$locked/Payroll.fig"
chmod 444 "$locked/Payroll.fig"
chmod 555 "$locked"
start_window "$locked" "$build/ui/Payroll.exe"
type_gross 555
click 34 177
error_shown=no
if answer_box Return; then error_shown=yes; fi
check "the refusal reported in a box" "yes" "$error_shown"
question_shown=no
if [ -n "${SHOT:-}" ] && find_window '^Payroll$' 30 >/dev/null; then
  sleep 0.5  # painted
  import -window root "$SHOT"
fi
if answer_box Return; then question_shown=yes; fi
check "the question asked (Yes is its default)" "yes" "$question_shown"
wait_ended || echo "the window did not end"
check "the folder's file unchanged" "31 2e 30 30" "$(gross_of "$locked/Payroll.fig")"
check "the gross kept under %APPDATA%" "35 35 35" \
  "$(gross_of "$appdata/Talvex Payroll/Payroll.fig" 2>/dev/null || true)"
rm -f "$appdata/Talvex Payroll/Payroll.fig"

echo "== a settings file another program holds against writers: reported, no question"
held=$work/work/held
mkdir -p "$held"
printf '20\r\n20\r\n2.00\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n' >"$held/Payroll.fig"
own "$held"
mkfifo "$work/hold.in"
wine_in "$held" "$build/tests/windows/hold_file.exe" Payroll.fig <"$work/hold.in" >"$work/hold.out" &
holder=$!
exec 3>"$work/hold.in"
deadline=$((SECONDS + 60))
while ! grep -q held "$work/hold.out" && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
start_window "$held" "$build/ui/Payroll.exe"
type_gross 888
click 34 177
error_shown=no
if answer_box Return; then error_shown=yes; fi
check "the held file reported in a box" "yes" "$error_shown"
ended=no
if wait_ended; then ended=yes; fi
check "the window ended with no question" "yes" "$ended"
exec 3>&-
wait "$holder" || true
check "the held file unchanged" "32 2e 30 30" "$(gross_of "$held/Payroll.fig")"
check "nothing under %APPDATA%" "no" \
  "$([ -e "$appdata/Talvex Payroll/Payroll.fig" ] && echo yes || echo no)"
exit "$failed"

#!/usr/bin/env bash
# The end of a desktop session, with the real program under jwm: SIGTERM, SIGHUP and SIGINT
# close the window the ordinary way, so the inputs typed into it are saved and the program
# ends with status 0; a second signal during a failed save leaves its report standing; a
# signal while a start-up error box is open ends the program; and
# a real session manager (xsm) gets the inputs saved when it asks for a checkpoint and when
# the session shuts down.
set -euo pipefail

program=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
source "$here/lib.sh"
start_x
start_wm jwm

# Types TEXT into the gross box and waits until the program has taken it: the click that
# follows copies the box, and another program then reads TEXT from the clipboard. Signals
# and session requests are not ordered with the X events, so nothing is sent before.
type_gross() {  # type_gross TEXT
  click_control Edit1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 10 "$1"
  click_control Edit1
  wait_until 10 clipboard_is "$1" || fail "the program did not take the typed text $1"
}
gross_saved() { [ "$(sed -n 3p Payroll.fig 2>/dev/null | tr -d '\r')" == "$1" ]; }

settings=$(printf '20\r\n20\r\n0.00\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n')
for signal in TERM HUP INT; do
  printf '%s\r\n' "$settings" >Payroll.fig
  start
  type_gross "12$(printf '%d' "'${signal:0:1}")"  # a number of its own for each signal
  typed=$(clipboard_text)
  kill "-$signal" "$pid"
  wait_exit "SIG$signal"
  check "SIG$signal: exit status" 0 "$status"
  check "SIG$signal: the typed gross is saved" "$typed" "$(sed -n 3p Payroll.fig | tr -d '\r')"
  check "SIG$signal: the file is complete" 8 "$(wc -l <Payroll.fig)"
done

# Two signals at once: one save, complete.
printf '%s\r\n' "$settings" >Payroll.fig
start
type_gross 4242
kill -TERM "$pid"
kill -TERM "$pid"
wait_exit "two SIGTERMs"
check "two signals: exit status" 0 "$status"
check "two signals: the typed gross is saved" "4242" "$(sed -n 3p Payroll.fig | tr -d '\r')"
check "two signals: the file is complete" 8 "$(wc -l <Payroll.fig)"

# A save that fails (a folder stands where the file would go) is reported while the window
# closes; a second signal meanwhile neither ends the program nor closes the report. The
# program ends, with status 0, once the user has read the report.
rm -f Payroll.fig
mkdir Payroll.fig
start
kill -TERM "$pid"
box=$(find_window '^Payroll$') || fail "the failed save was not reported"
kill -TERM "$pid"
kill -HUP "$pid"
# The report must still be open, and the program still running, until OK is pressed.
check "a second signal leaves the report open" "yes" \
  "$(find_window '^Payroll$' >/dev/null && kill -0 "$pid" && echo yes)"
xdotool windowactivate --sync "$box" key --clearmodifiers Return
wait_exit "OK in the failed save's report"
check "failed save, second signal: exit status" 0 "$status"
rmdir Payroll.fig

# A signal while a start-up error box is open (a bad number in the file, before the window
# is shown) ends the program at once: nothing has been typed that a save would keep, and the
# file stays as it was.
printf 'abc\r\n20\r\n0.00\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n' >Payroll.fig
cp Payroll.fig "$work/bad.fig"
env -u QT_QPA_PLATFORM --default-signal=INT "$program" >"$work/out.log" 2>&1 &
pid=$!
started+=("$pid")
find_window '^Payroll$' >/dev/null || fail "the start-up error box never appeared"
kill -TERM "$pid"
wait_exit "SIGTERM during a start-up error box"
check "SIGTERM during a start-up error box: ended by the signal" 143 "$status"
check "SIGTERM during a start-up error box: the file is unchanged" yes \
  "$(cmp -s Payroll.fig "$work/bad.fig" && echo yes)"
rm -f Payroll.fig Payroll.fig.bad

# A real session manager. xsm starts the program from its start-up file; the program's
# save then comes from xsm's requests alone.
mkdir -p "$work/xsm"
cat >"$work/client.sh" <<CLIENT
#!/bin/sh
cd "$work" || exit 1
echo \$\$ >"$work/client.pid"
exec env -u QT_QPA_PLATFORM "$program" >"$work/out.log" 2>&1
CLIENT
chmod +x "$work/client.sh"
echo "$work/client.sh" >"$work/xsm/.xsmstartup"
# Placed clear of xsm's windows at the top left: the calculator stays on top.
printf '400\r\n500\r\n0.00\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n' >Payroll.fig
HOME="$work/xsm" xsm >"$work/xsm.log" 2>&1 &
xsm=$!
started+=("$xsm")
wid=$(find_window "^$caption\$") || fail "xsm did not start the program: $(cat "$work/xsm.log")"
pid=$(cat "$work/client.pid")
started+=("$pid")
manager=$(find_window '^xsm: ') || fail "the session manager's window never appeared"

# The child windows of WINDOW's form, sorted by row then column: Athena's buttons are
# windows of their own, so they are found without knowing the font.
widgets() {  # widgets WINDOW
  xwininfo -id "$1" -tree | awk '$1 ~ /^0x/ && $0 ~ /\+[0-9]+\+[0-9]+ +\+/ {
      split($NF, at, "+"); if (depth++ == 0) next; print at[3] + 0, at[2] + 0, $1 }' |
    sort -n -k1,1 -k2,2 | awk '{print $3}'
}
press() { xdotool mousemove --window "$1" 8 8 click 1; }  # press WIDGET

# Checkpoint, save type Global: the request to commit the data.
type_gross 111.11
mapfile -t buttons < <(widgets "$manager")  # Client List, Session Log, Checkpoint, Shutdown
press "${buttons[2]}"
popup=$(find_window '^Checkpoint$') || fail "xsm's checkpoint box never appeared"
# Session name; Local Global Both; None Errors Any; Checkpoint Help Cancel (labels aside).
mapfile -t fields < <(widgets "$popup")
xdotool windowactivate --sync "$popup"
press "${fields[1]}"
xdotool type --delay 10 Default
press "${fields[4]}"
press "${fields[10]}"
wait_until 20 gross_saved 111.11 || true
check "xsm checkpoint (commit data): the typed gross is saved" 111.11 \
  "$(sed -n 3p Payroll.fig | tr -d '\r')"
check "xsm checkpoint: the program goes on" yes "$(kill -0 "$pid" && echo yes)"

# Checkpoint from a signal to xsm: save type Local, the request to save the state.
type_gross 222.22
kill -USR1 "$xsm"
wait_until 20 gross_saved 222.22 || true
check "xsm checkpoint (save state): the typed gross is saved" 222.22 \
  "$(sed -n 3p Payroll.fig | tr -d '\r')"

# Shutdown: the session ends; the inputs are saved and the program ends.
type_gross 333.33
kill -TERM "$xsm"
process_gone() { ! kill -0 "$pid" 2>/dev/null; }
wait_until 20 process_gone || true
check "xsm shutdown: the program ends" yes "$(process_gone && echo yes)"
check "xsm shutdown: the typed gross is saved" 333.33 "$(sed -n 3p Payroll.fig | tr -d '\r')"
check "xsm shutdown: the file is complete" 8 "$(wc -l <Payroll.fig)"

finish

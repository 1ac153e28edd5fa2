#!/usr/bin/env bash
# The real calculator on its own Xvfb under the window manager named (jwm, openbox or none),
# started as a user starts it: its place on the screen over restarts (the stored top and
# left are the outer frame's), real clicks and keys, the real X clipboard read by another
# program, a clipboard owner that never answers, and the settings file it leaves behind.
# Prints, for each start, the saved top/left and where the frame stood.
set -euo pipefail

program=$(readlink -f "$1")
wm=$2
here=$(dirname "$(readlink -f "$0")")
source "$here/lib.sh"
start_x
start_wm "$wm"

# The example settings file: top 300, left 400. Five starts and exits without touching the
# window leave the file and the frame exactly where they were; the frame is placed before
# the window is mapped and never moves after.
printf '300\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n' >example.fig
cp example.fig Payroll.fig
for round in 1 2 3 4 5; do
  watch_screen
  start
  check "round $round: frame at left 400, top 300" "400,300" "$(frame_position)"
  moves=$({ moves_after_map "$(top_level)" | grep -vx "$(frame_position)" || true; } | sort -u | tr '\n' ' ')
  check "round $round: no move after the window is mapped" "" "$moves"
  echo "$wm start $round: saved top/left $(saved_position), frame left,top $(frame_position)," \
    "client $(client_position)"
  if [ "$round" -eq 1 ]; then
    check "caption" "$caption" "$(xdotool getwindowname "$wid")"
    check "stays on top" "yes" \
      "$(xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE && echo yes)"
  fi
  exit_button
  wait_exit Exit
  check "round $round: exit status" 0 "$status"
  check "round $round: the file is unchanged" "$(od -c example.fig)" "$(od -c Payroll.fig)"
done

# Single, bi-weekly, 2 dependents, gross 900.
printf '300\r\n400\r\n900\r\n0.00\r\n2\r\n0\r\n1\r\n6.2\r\n' >Payroll.fig
start
click_control Edit5  # net salary box
check "net salary copied" "773.29" "$(clipboard_after 773.29)"
click_control Edit2  # withholding box
check "withholding copied" "-57.86" "$(clipboard_after -57.86)"

click_control Button7  # Social Security toggle
click_control Edit3    # Social Security box
check "toggle zeroes Social Security" "  0.00" "$(clipboard_after '  0.00')"
click_control Edit5
check "toggle recalculates the net" "829.09" "$(clipboard_after 829.09)"

click_control Edit1  # gross box: the click copies it and places the caret
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "500"
click_control Button1  # Calculate
click_control Button3  # Copy
expected=$(printf '500\r\n0.00\r\n-10.44\r\n  0.00\r\n -7.25\r\n482.31\r\nBiWeekly\r\nSingle\r\n2')
check "copy all, byte for byte" "$expected" "$(clipboard_after "$expected")"

# Moved by the window manager (or, without one, by the X server): the frame goes there,
# Exit saves that place, and the next start puts the frame back there.
xdotool windowmove "$wid" 150 250
wait_until 10 frame_at 150,250 || true
check "moved" "150,250" "$(frame_position)"
exit_button
wait_exit Exit
check "Exit after the move: status" 0 "$status"
check "Exit saves the settings and the frame's place" \
  "$(printf '250\r\n150\r\n500\r\n0.00\r\n2\r\n0\r\n1\r\n0.0\r\n' | od -c)" "$(od -c Payroll.fig)"
start
check "the next start puts the frame where it was left" "150,250" "$(frame_position)"
echo "$wm after the move: saved top/left $(saved_position), frame left,top $(frame_position)"

# A clipboard owner that takes the clipboard back at once and never answers: a copy does
# not wait on it, so the program answers the next action (Exit) within a deadline far
# below the seconds that waiting on that owner would take.
/usr/bin/python3 "$here/hung_clipboard_owner.py" >"$work/owner.log" 2>&1 &
started+=($!)
wait_until 10 grep -q owner "$work/owner.log" || fail "the hung clipboard owner did not start"
click_control Button3  # Copy: the owner takes the clipboard back and ignores every request
click_control Edit5    # a single value too
exit_button
if timeout 5 tail --pid="$pid" -f /dev/null; then
  wait_exit Exit
  check "Exit right after copying to a hung owner: status" 0 "$status"
else
  check "Exit right after copying to a hung owner" "ended within 5 s" "still running"
fi

finish

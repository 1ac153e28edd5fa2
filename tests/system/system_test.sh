#!/usr/bin/env bash
# Starts the real calculator under Xvfb in a temporary folder with a prepared Payroll.fig,
# drives it with real clicks and keys, reads what another program sees on the X clipboard,
# and checks the settings file it leaves behind.
set -euo pipefail

program=$(readlink -f "$1")
if [ -z "${PAYROLL_UNDER_XVFB:-}" ]; then
  # -noreset: the server would otherwise reset when the first program exits, and the
  # second start could meet a server that is going away.
  PAYROLL_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$program"
fi

work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

failures=0
passes=0
check() {  # check NAME EXPECTED ACTUAL
  if [ "$2" == "$3" ]; then
    passes=$((passes + 1))
  else
    failures=$((failures + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}

start() {
  QT_QPA_PLATFORM=xcb "$program" >"$work/out.log" 2>&1 &
  pid=$!
  wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Talvex Withholding Tax 2015$' | head -n 1)
  [ -n "$wid" ] || { echo "FAIL the window never appeared"; cat "$work/out.log"; exit 1; }
  sleep 0.5
}

# Waits until the X clipboard holds EXPECTED (another program reading it) or gives up.
clipboard_after() {  # clipboard_after EXPECTED
  local got=""
  for _ in $(seq 1 40); do
    got=$(xclip -o -selection clipboard 2>/dev/null; echo x)
    got=${got%x}
    [ "$got" == "$1" ] && break
    sleep 0.1
  done
  printf '%s' "$got"
}

click() {  # click X Y, in window coordinates
  xdotool mousemove --window "$wid" "$1" "$2" click 1
  sleep 0.3
}

geometry() {
  eval "$(xdotool getwindowgeometry --shell "$wid")"
  printf '%s,%s' "$X" "$Y"
}

# Top 300, left 400; single, bi-weekly, 2 dependents, gross 900.
printf '300\r\n400\r\n900\r\n0.00\r\n2\r\n0\r\n1\r\n6.2\r\n' > Payroll.fig
start
check "caption" "Talvex Withholding Tax 2015" "$(xdotool getwindowname "$wid")"
check "placed at the stored left and top" "400,300" "$(geometry)"
check "stays on top" "yes" "$(xprop -id "$wid" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE && echo yes)"

click 157 133  # net salary box
check "net salary copied" "773.29" "$(clipboard_after 773.29)"
click 157 62  # withholding box
check "withholding copied" "-57.86" "$(clipboard_after -57.86)"

click 164 224  # Social Security toggle
click 157 86   # Social Security box
check "toggle zeroes Social Security" "  0.00" "$(clipboard_after '  0.00')"
click 157 133
check "toggle recalculates the net" "829.09" "$(clipboard_after 829.09)"

click 157 16   # gross box: the click copies it and places the caret
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "500"
click 157 179  # Calculate
click 88 155   # Copy
expected=$(printf '500\r\n0.00\r\n-10.44\r\n  0.00\r\n -7.25\r\n482.31\r\nBiWeekly\r\nSingle\r\n2')
check "copy all, byte for byte" "$expected" "$(clipboard_after "$expected")"

xdotool windowmove "$wid" 150 250
sleep 0.3
click 34 177   # Exit
timeout 10 tail --pid="$pid" -f /dev/null || { echo "FAIL Exit did not end the program"; exit 1; }
pid=
check "Exit saves the settings" \
  "$(printf '250\r\n150\r\n500\r\n0.00\r\n2\r\n0\r\n1\r\n0.0\r\n' | od -c)" "$(od -c Payroll.fig)"

start
check "the next start places it where it was left" "150,250" "$(geometry)"
click 34 177
timeout 10 tail --pid="$pid" -f /dev/null || { echo "FAIL Exit did not end the program"; exit 1; }
pid=

[ "$failures" -eq 0 ] || cat "$work/out.log"
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]

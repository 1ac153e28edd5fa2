#!/usr/bin/env bash
# The keyboard path of a first start, on the real program under Xvfb with a real window
# manager (jwm): no settings file; the user types 900 over the selected gross salary,
# presses Return, and clicks Copy; another program then reads the X clipboard. Then Tab
# from the gross box into other/misc, type over it, keypad Enter, Copy again.
set -euo pipefail

program=$(readlink -f "$1")
if [ -z "${PAYROLL_UNDER_XVFB:-}" ]; then
  PAYROLL_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$program"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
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

# waits_for SECONDS WHAT COMMAND...: runs COMMAND until it succeeds or the time is up.
waits_for() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then echo "FAIL waited for $what" >&2; return 1; fi
    sleep 0.05
  done
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
has_focus() { [ "$(xdotool getwindowfocus)" == "$wid" ]; }
clipboard() { xclip -o -selection clipboard 2>/dev/null; }
clipboard_is() { [ "$(clipboard; echo x)" == "$1"x ]; }

# The clipboard as another program sees it once it reads EXPECTED, or after 10 seconds.
clipboard_after() {  # clipboard_after EXPECTED
  waits_for 10 "the clipboard to hold the copy" clipboard_is "$1" || true
  clipboard
}

jwm >"$work/wm.log" 2>&1 &
pids+=($!)
waits_for 20 "the window manager" wm_running

QT_QPA_PLATFORM=xcb "$program" >"$work/out.log" 2>&1 &
pids+=($!)
pid=$!
wid=$(timeout 20 xdotool search --sync --onlyvisible --name '^Talvex Withholding Tax 2015$' | head -n 1)
[ -n "$wid" ] || { echo "FAIL the window never appeared"; cat "$work/out.log"; exit 1; }
waits_for 20 "the window to take the keyboard" has_focus

# 900 a week, single, 1 dependent (the start values): the wage over one allowance of 76.90
# is 823.10, in the 25% bracket over 764 with base 99.10: 59.10 x 0.25 + 99.10 = 113.875
# less a binary trifle (76.9 is a little over as a double), shown -113.87; Social Security
# 6.2% of 900 = 55.80, Medicare 1.45% = 13.05, net 900 - 55.80 - 13.05 - 113.87 = 717.28.
xdotool type --delay 20 900
xdotool key Return
xdotool mousemove --window "$wid" 88 155 click 1  # Copy
expected=$(printf '900\r\n0.00\r\n-113.87\r\n-55.80\r\n-13.05\r\n717.28\r\nWeekly\r\nSingle\r\n1')
copied=$(clipboard_after "$expected")
check "line 1 is what was typed" "900" "$(head -n 1 <<<"$copied" | tr -d '\r')"
check "Return calculated 900, single, weekly, 1 dependent" "$expected" "$copied"

# A click in the gross box places the caret there (and copies it); Tab then selects the
# other/misc text, so typing replaces it; keypad Enter calculates.
xdotool mousemove --window "$wid" 157 16 click 1
check "a click in the gross box copies it" "900" "$(clipboard_after 900)"
xdotool key Tab
xdotool type --delay 20 -- -25
xdotool key KP_Enter
xdotool mousemove --window "$wid" 88 155 click 1
expected=$(printf '900\r\n-25\r\n-113.87\r\n-55.80\r\n-13.05\r\n692.28\r\nWeekly\r\nSingle\r\n1')
check "Tab and keypad Enter" "$expected" "$(clipboard_after "$expected")"

xdotool mousemove --window "$wid" 34 177 click 1  # Exit
timeout 10 tail --pid="$pid" -f /dev/null || { echo "FAIL Exit did not end the program"; exit 1; }

[ "$failures" -eq 0 ] || cat "$work/out.log"
echo "$passes passed, $failures failed"
[ "$failures" -eq 0 ]

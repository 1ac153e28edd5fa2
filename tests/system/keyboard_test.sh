#!/usr/bin/env bash
# The keyboard path of a first start, on the real program under Xvfb with a real window
# manager (jwm): no settings file; the user types 900 over the selected gross salary,
# presses Return, and clicks Copy; another program then reads the X clipboard. Then Tab
# from the gross box into other/misc, type over it, keypad Enter, Copy again.
set -euo pipefail

program=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
source "$here/lib.sh"
start_x
start_wm jwm

has_focus() { [ "$(xdotool getwindowfocus)" == "$wid" ]; }

start
wait_until 20 has_focus || fail "the window never took the keyboard"

# 900 a week, single, 1 dependent (the start values): the wage over one allowance of 76.90
# is 823.10, in the 25% bracket over 764 with base 99.10: 59.10 x 0.25 + 99.10 = 113.875
# less a binary trifle (76.9 is a little over as a double), shown -113.87; Social Security
# 6.2% of 900 = 55.80, Medicare 1.45% = 13.05, net 900 - 55.80 - 13.05 - 113.87 = 717.28.
xdotool type --delay 20 900
xdotool key Return
click 88 155  # Copy
expected=$(printf '900\r\n0.00\r\n-113.87\r\n-55.80\r\n-13.05\r\n717.28\r\nWeekly\r\nSingle\r\n1')
copied=$(clipboard_after "$expected")
check "line 1 is what was typed" "900" "$(head -n 1 <<<"$copied" | tr -d '\r')"
check "Return calculated 900, single, weekly, 1 dependent" "$expected" "$copied"

# A click in the gross box places the caret there (and copies it); Tab then selects the
# other/misc text, so typing replaces it; keypad Enter calculates.
click 157 16
check "a click in the gross box copies it" "900" "$(clipboard_after 900)"
xdotool key Tab
xdotool type --delay 20 -- -25
xdotool key KP_Enter
click 88 155
expected=$(printf '900\r\n-25\r\n-113.87\r\n-55.80\r\n-13.05\r\n692.28\r\nWeekly\r\nSingle\r\n1')
check "Tab and keypad Enter" "$expected" "$(clipboard_after "$expected")"

exit_button
wait_exit "Exit"
check "Exit ends the program with status 0" 0 "$status"
finish

#!/usr/bin/env bash
# The keyboard path of a first start, on the real program under Xvfb with a real window
# manager (jwm): no settings file; the user types 900 over the selected gross salary,
# presses Return, and clicks Copy; another program then reads the X clipboard. Then Tab
# from the gross box into other/misc, type over it, keypad Enter, Copy again. Then the
# commands' keys: Alt+C and Alt+O in the dependents box, F1, and Ctrl+Q after a restart.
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
click_control Button3  # Copy
expected=$(printf '900\r\n0.00\r\n-113.87\r\n-55.80\r\n-13.05\r\n717.28\r\nWeekly\r\nSingle\r\n1')
copied=$(clipboard_after "$expected")
check "line 1 is what was typed" "900" "$(head -n 1 <<<"$copied" | tr -d '\r')"
check "Return calculated 900, single, weekly, 1 dependent" "$expected" "$copied"

# A click in the gross box places the caret there (and copies it); Tab then selects the
# other/misc text, so typing replaces it; keypad Enter calculates.
click_control Edit1
check "a click in the gross box copies it" "900" "$(clipboard_after 900)"
xdotool key Tab
xdotool type --delay 20 -- -25
xdotool key KP_Enter
click_control Button3
expected=$(printf '900\r\n-25\r\n-113.87\r\n-55.80\r\n-13.05\r\n692.28\r\nWeekly\r\nSingle\r\n1')
check "Tab and keypad Enter" "$expected" "$(clipboard_after "$expected")"

# Alt+C copies all values and Alt+O means nothing; neither types into the dependents box,
# where they used to leave "1co" (and it was saved so).
click_control Edit7
xdotool key End alt+c alt+o
expected=$(printf '900\r\n-25\r\n-113.87\r\n-55.80\r\n-13.05\r\n692.28\r\nWeekly\r\nSingle\r\n1')
check "Alt+C copies all values" "$expected" "$(clipboard_after "$expected")"
xdotool key alt+c  # the copy that shows what the box holds now, after Alt+O
check "Alt+C and Alt+O type nothing into the box" "$expected" "$(clipboard_after "$expected")"

# F1 opens the help box over the window; Return closes it.
help_open() { [ -n "$(visible_windows '^Payroll$')" ]; }
xdotool key F1
wait_until 10 help_open || fail "F1 opened no help box"
xdotool key Return
wait_until 10 eval '! help_open' || fail "Return did not close the help box"

exit_button
wait_exit "Exit"
check "Exit ends the program with status 0" 0 "$status"
check "the dependents saved as they were" "1" "$(sed -n 5p Payroll.fig | tr -d '\r')"

# Ctrl+Q closes the window as its close box does: the settings are saved, status 0.
start
wait_until 20 has_focus || fail "the window never took the keyboard again"
xdotool type --delay 20 750
xdotool key ctrl+q
wait_exit "Ctrl+Q"
check "Ctrl+Q ends the program with status 0" 0 "$status"
check "Ctrl+Q saves the settings" "750" "$(sed -n 3p Payroll.fig | tr -d '\r')"
finish

# shellcheck shell=bash
# The controls of the calculator window by their names, for scripts that click the real
# window (the system tests, scripts/package-test.sh): the point in the middle of each, in
# the window's own coordinates (its client area at 96 dots per inch: the layout in
# ui/PayrollU.cpp). Sourcing it defines control_point and nothing else.

# Prints "X Y", the middle of the control NAME (its object name: Button5 is Exit); fails for
# a name the window does not have.
control_point() {  # control_point NAME
  case "$1" in
    Edit1) echo "157 16" ;;     # gross salary
    Edit6) echo "157 39" ;;     # other/misc
    Edit2) echo "157 63" ;;     # withholding
    Edit3) echo "157 86" ;;     # Social Security tax
    Edit4) echo "157 109" ;;    # Medicare
    Edit5) echo "157 133" ;;    # net salary
    Edit7) echo "313 181" ;;    # dependents
    Button1) echo "157 179" ;;  # Calculate
    Button2) echo "34 155" ;;   # Clear
    Button3) echo "88 155" ;;   # Copy
    Button4) echo "88 177" ;;   # Help
    Button5) echo "34 177" ;;   # Exit
    Button6) echo "56 198" ;;   # Talvex Home
    Button7) echo "164 224" ;;  # the Social Security toggle
    *) return 1 ;;
  esac
}

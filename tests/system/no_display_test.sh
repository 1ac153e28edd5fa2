#!/usr/bin/env bash
# The real program started where there is no display to open: no X display, no Wayland
# display, or an X display that nobody serves. It must end at once with status 1 and say so
# in one line of its own on standard error, with what it tried, and nothing else: not Qt's
# abort (status 134, "Reinstalling the application may fix this problem"), nor Qt's
# warnings for each platform before it; and it must leave no settings file behind.
set -euo pipefail

program=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
source "$here/lib.sh"

# A display number with no server: one past every socket there is.
free_display=99
while [ -e "/tmp/.X11-unix/X$free_display" ] || [ -e "/tmp/.X$free_display-lock" ]; do
  free_display=$((free_display + 1))
done

run_without() {  # run_without NAME ENV-ARGUMENTS...: runs the program, checks the ending
  local name=$1
  shift
  status=0
  timeout 20 env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u XDG_SESSION_TYPE "$@" "$program" \
    >"$work/out.log" 2>"$work/err.log" || status=$?
  check "$name: exit status" 1 "$status"
  check "$name: the last line says why" "Payroll: cannot open a display" \
    "$(tail -n 1 "$work/err.log" | cut -c1-30)"
  check "$name: no advice to reinstall" "" "$(grep -i reinstall "$work/err.log" || true)"
  check "$name: the program's line alone" 1 "$(wc -l <"$work/err.log")"
  check "$name: nothing on standard output" "" "$(cat "$work/out.log")"
  check "$name: no settings file" "no" "$([ -e Payroll.fig ] && echo yes || echo no)"
  last_line=$(tail -n 1 "$work/err.log")
  echo "$name: $last_line"
}

run_without "no display at all" -u DISPLAY
check "no display at all: what was tried" \
  "Payroll: cannot open a display (tried xcb with DISPLAY not set)" "$last_line"

# With an X display named, the program asks for X first and Wayland after it.
run_without "an X display nobody serves" DISPLAY=":$free_display" XDG_RUNTIME_DIR="$work"
check "an X display nobody serves: what was tried" \
  "Payroll: cannot open a display (tried xcb with DISPLAY=:$free_display, wayland with WAYLAND_DISPLAY not set)" \
  "$last_line"

finish

# shellcheck shell=bash
# Finding windows on the X server by name, for every script that drives the real program
# (the system tests, the fault tests, scripts/package-test.sh, the benchmarks). Sourcing it
# defines visible_windows and find_window and nothing else.
#
# A window that goes away while xdotool walks the tree ends its search with an X error
# (BadWindow), and a window manager makes and drops windows all the time: a search that met
# one is made again, so that a window that is there is never missed.

# Prints the ids of the visible windows whose name matches PATTERN, one a line (nothing
# when there are none).
visible_windows() {  # visible_windows PATTERN
  local errors found attempt
  errors=$(mktemp)
  for attempt in $(seq 1 50); do
    found=$(xdotool search --onlyvisible --name "$1" 2>"$errors") || true
    grep -q 'X Error\|BadWindow' "$errors" || break
    sleep 0.02
  done
  rm -f "$errors"
  [ -z "$found" ] || printf '%s\n' "$found"
}

# The first visible window whose name matches PATTERN, printed once there is one, within
# SECONDS (20 unless given); fails when none appeared.
find_window() {  # find_window PATTERN [SECONDS]
  local deadline=$((SECONDS + ${2:-20})) found
  while :; do
    found=$(visible_windows "$1" | head -n 1)
    if [ -n "$found" ]; then
      printf '%s' "$found"
      return 0
    fi
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

#!/usr/bin/env bash
# Two instances of the real calculator in one working folder, each with its own inputs,
# closed at the same moment: one complete settings file must remain, equal to what one of
# them saves, never a mix, and no temporary file beside it. Repeated a few times, with
# either instance clicked first.
set -euo pipefail

program=$(readlink -f "$1")
if [ -z "${PAYROLL_UNDER_XVFB:-}" ]; then
  # -a looks for a free display from a random number on, so that test runs started at the
  # same moment on one machine rarely race for the same one. -noreset: the server must not
  # reset between rounds, when the last program has closed; a program starting during the
  # reset cannot connect.
  PAYROLL_UNDER_XVFB=1 exec xvfb-run -a -n $((100 + RANDOM % 800)) \
    -s "-screen 0 1024x768x24 -noreset" "$0" "$program"
fi

source "$(dirname "$(readlink -f "$0")")/../system/find_window.sh"
source "$(dirname "$(readlink -f "$0")")/../system/controls.sh"
work=$(mktemp -d)
pids=()
logs=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

caption='^Talvex Withholding Tax 2015$'
failures=0

# Starts the program on the Payroll.fig in place and sets `wid` to its window, the one that
# was not there before.
start() {  # start LOG
  local before after
  before=$(visible_windows "$caption" | sort)
  QT_QPA_PLATFORM=xcb "$program" >"$1" 2>&1 &
  pids+=($!)
  logs+=("$1")
  for _ in $(seq 1 100); do
    after=$(visible_windows "$caption" | sort)
    wid=$(comm -13 <(echo "$before") <(echo "$after") | head -n 1)
    [ -n "$wid" ] && return
    sleep 0.1
  done
  echo "FAIL round $round: the window never appeared; the program wrote:"
  cat "$1"
  exit 1
}

# Whether WINDOW's top-left is at LEFT,TOP on the screen.
at() {  # at WINDOW LEFT,TOP
  [ "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
      END {printf "%s,%s", x, y}')" == "$2" ]
}
moved() { at "$first" 40,100 && at "$second" 500,300; }

# Each instance loads different settings: the first a short file, the second one with a
# long rate text (readable: 6.2 followed by zeros), so that a file spliced from both or
# cut short matches neither. Each is then moved to its own place on the screen, which it
# saves as its position.
long_rate="6.2$(printf '0%.0s' $(seq 1 3000))"
for round in 1 2 3 4; do
  printf '20\r\n20\r\n111.11\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n' > Payroll.fig
  start first.log
  first=$wid
  printf '20\r\n20\r\n2222.22\r\n-5\r\n3\r\n1\r\n2\r\n%s\r\n' "$long_rate" > Payroll.fig
  start second.log
  second=$wid
  xdotool windowmove "$first" 40 100
  xdotool windowmove "$second" 500 300
  # Each window is where it was moved before either is told to exit.
  for _ in $(seq 1 200); do moved && break; sleep 0.05; done
  moved || { echo "FAIL round $round: the windows did not move"; exit 1; }
  expected_first=$(printf '100\r\n40\r\n111.11\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n' | od -An -tx1)
  expected_second=$(printf '300\r\n500\r\n2222.22\r\n-5\r\n3\r\n1\r\n2\r\n%s\r\n' "$long_rate" |
    od -An -tx1)

  # Exit on both windows within the same moment, in one xdotool call; the order alternates
  # from round to round.
  if [ $((round % 2)) -eq 1 ]; then order=("$first" "$second"); else order=("$second" "$first"); fi
  read -r exit_x exit_y < <(control_point Button5)
  xdotool mousemove --window "${order[0]}" "$exit_x" "$exit_y" click 1 \
    mousemove --window "${order[1]}" "$exit_x" "$exit_y" click 1
  # Each ends on its own, with status 0: a sanitizer report in an instrumented build fails.
  for i in "${!pids[@]}"; do
    if ! timeout 20 tail --pid="${pids[$i]}" -f /dev/null; then
      echo "FAIL round $round: Exit did not end the program"
      exit 1
    fi
    status=0
    wait "${pids[$i]}" || status=$?
    if [ "$status" -ne 0 ]; then
      failures=$((failures + 1))
      echo "FAIL round $round: an instance ended with status $status, having written:"
      cat "${logs[$i]}"
    fi
  done
  pids=()
  logs=()

  saved=$(od -An -tx1 Payroll.fig)
  if [ "$saved" != "$expected_first" ] && [ "$saved" != "$expected_second" ]; then
    failures=$((failures + 1))
    echo "FAIL round $round: the settings file is neither instance's save:"
    od -c Payroll.fig | head -n 20
  fi
  leftovers=$(find . -maxdepth 1 -name 'Payroll.fig.*' | wc -l)
  if [ "$leftovers" -ne 0 ]; then
    failures=$((failures + 1))
    echo "FAIL round $round: temporary files left behind:"
    ls -la
  fi
done

[ "$failures" -eq 0 ] && echo "two instances closing together: every round left one complete file"
[ "$failures" -eq 0 ]

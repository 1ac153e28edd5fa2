# Shared by the system tests: an X server of their own, a window manager, the real program
# started and stopped, and waits for conditions with deadlines (never a fixed sleep).
# Source it after setting `program`; it makes a work folder and cleans up on exit. The
# controls' points come from controls.sh and the search for a window from find_window.sh,
# which a script can source alone.

source "$(dirname "${BASH_SOURCE[0]}")/controls.sh"
source "$(dirname "${BASH_SOURCE[0]}")/find_window.sh"

work=$(mktemp -d)
started=()  # process ids this test started, ended on exit
cleanup() {
  for ((i = ${#started[@]} - 1; i >= 0; i--)); do kill "${started[$i]}" 2>/dev/null || true; done
  # A program ended by the signal still saves its settings on the way out: its folder goes
  # only once it and the rest have ended (or after ten seconds).
  local deadline=$((SECONDS + 10)) p
  for p in "${started[@]}"; do
    while kill -0 "$p" 2>/dev/null && [ "$SECONDS" -lt "$deadline" ]; do sleep 0.05; done
  done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

caption='Talvex Withholding Tax 2015'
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
# A check whose outcome the caller decided, named either way.
record_pass() { passes=$((passes + 1)); echo "PASS $1"; }
record_fail() { failures=$((failures + 1)); echo "FAIL $1"; }
# check_that NAME COMMAND...: passes when the command succeeds.
check_that() {
  local name=$1
  shift
  if "$@"; then record_pass "$name"; else record_fail "$name"; fi
}
fail() {  # fail MESSAGE [LOG]: ends the test at once, showing LOG (the program's output)
  local log=${2:-$work/out.log}
  failures=$((failures + 1))
  echo "FAIL $1"
  [ -f "$log" ] && { echo "The program wrote:"; sed 's/^/    /' "$log"; }
  echo "$passes passed, $failures failed"
  exit 1
}
finish() {
  [ "$failures" -eq 0 ] || { [ -f "$work/out.log" ] && cat "$work/out.log"; }
  echo "$passes passed, $failures failed"
  [ "$failures" -eq 0 ]
}

# Runs COMMAND until it succeeds, polling, for at most SECONDS.
wait_until() {  # wait_until SECONDS COMMAND...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# An Xvfb of our own on a free display number, which it reports once it accepts clients,
# with one screen of SIZE (1024x768 unless given).
# -noreset: the server must not reset when the last client leaves between two starts.
start_x() {  # start_x [WIDTHxHEIGHT]
  Xvfb -displayfd 3 -screen 0 "${1:-1024x768}x24" -noreset -nolisten tcp 3>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  started+=($!)
  wait_until 20 grep -qs . "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Starts the window manager NAME (jwm, openbox, or none) with its stock configuration and
# waits until it manages the screen.
start_wm() {  # start_wm NAME
  mkdir -p "$work/home"
  case "$1" in
    none) return ;;
    jwm) HOME="$work/home" jwm >"$work/wm.log" 2>&1 & ;;
    openbox) HOME="$work/home" openbox --sm-disable >"$work/wm.log" 2>&1 & ;;
    *) fail "unknown window manager $1" ;;
  esac
  started+=($!)
  wait_until 20 wm_running || fail "$1 did not start: $(cat "$work/wm.log")"
}

# Starts the program as a user would (no platform chosen: it picks X itself) and sets
# `pid` and `wid`, the client window, once it is mapped.
start() {
  env -u QT_QPA_PLATFORM --default-signal=INT "$program" >"$work/out.log" 2>&1 &
  pid=$!
  started+=("$pid")
  wid=$(find_window "^$caption\$") || fail "the window never appeared"
}

# Waits for the program to end and sets `status` to its exit status.
wait_exit() {  # wait_exit WHAT
  timeout 20 tail --pid="$pid" -f /dev/null || fail "$1 did not end the program"
  status=0
  wait "$pid" || status=$?
}

click() {  # click X Y, in window coordinates
  xdotool mousemove --window "$wid" "$1" "$2" click 1
}

# Clicks the middle of the control NAME (its object name, controls.sh).
click_control() {  # click_control NAME
  local point
  point=$(control_point "$1") || fail "the window has no control $1"
  # shellcheck disable=SC2086  # "X Y": two arguments
  click $point
}

exit_button() { click_control Button5; }

# The client's top-left on the screen, "left,top".
client_position() {
  xwininfo -id "$wid" | awk '/Absolute upper-left X/ {x = $4} /Absolute upper-left Y/ {y = $4}
    END {printf "%s,%s", x, y}'
}

# The outer frame's top-left, "left,top": the client's place less the frame extents the
# window manager declares (none without a window manager).
frame_position() {
  local extents client
  extents=$(xprop -id "$wid" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ' ')
  client=$(client_position)
  if [ -z "$extents" ]; then
    printf '%s' "$client"
  else
    IFS=, read -r el _ et _ <<<"$extents"
    IFS=, read -r cx cy <<<"$client"
    printf '%s,%s' $((cx - el)) $((cy - et))
  fi
}

frame_at() { [ "$(frame_position)" == "$1" ]; }

# The first two lines of the settings file, "top,left".
saved_position() { head -n 2 Payroll.fig | tr -d '\r' | paste -sd, -; }

# What another program reads from the X clipboard, exactly.
clipboard_text() {
  local got
  got=$(timeout 5 xclip -o -selection clipboard 2>/dev/null; echo x)
  printf '%s' "${got%x}"
}
clipboard_is() { [ "$(clipboard_text)" == "$1" ]; }

# Waits until the X clipboard holds EXPECTED and prints what it holds by then.
clipboard_after() {  # clipboard_after EXPECTED
  wait_until 10 clipboard_is "$1" || true
  clipboard_text
}

# The window that holds the client on the root: the frame, or the client itself.
top_level() {
  local window=$wid root parent
  root=$(xwininfo -root | awk '/Window id:/ {print $4; exit}')
  while :; do
    parent=$(xwininfo -id "$window" -children | awk '/Parent window id:/ {print $4}')
    [ "$parent" == "$root" ] && break
    window=$parent
  done
  printf '%s' "$window"
}

# Records what happens to the root's children (maps, moves) from now on, in xev.log.
watch_screen() {
  stdbuf -oL xev -root -event substructure >"$work/xev.log" 2>&1 &
  watcher=$!
  started+=("$watcher")
  # Watching once it reports a window that xclip creates.
  wait_until 10 created_seen || fail "xev does not watch the screen"
}
created_seen() {
  xclip -o -selection secondary >/dev/null 2>&1 || true
  grep -q '^CreateNotify' "$work/xev.log"
}

# The places ("left,top") the window TOP was configured to after it was first mapped.
moves_after_map() {  # moves_after_map TOP
  kill "$watcher" 2>/dev/null || true
  awk -v w="$1" '
    /^MapNotify event/ {pending = "map"; next}
    /^ConfigureNotify event/ {pending = "configure"; next}
    pending != "" && $0 ~ ("window " w ",") {
      if (pending == "map") mapped = 1
      else if (mapped && match($0, /\(-?[0-9]+,-?[0-9]+\)/)) print substr($0, RSTART + 1, RLENGTH - 2)
    }
    {pending = ""}' "$work/xev.log"
}

#!/usr/bin/env bash
# The real calculator in a Wayland session: a headless weston with XWayland of its own.
# With an X display at hand and no platform chosen, the program runs on X (its window is an
# XWayland window asking for the stored place); without X it still runs, on Wayland; a
# platform the user chose is kept. Prints, for each of five starts on XWayland, the saved
# top/left and where weston showed the window (the lime client area in a screenshot).
set -euo pipefail

program=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
source "$here/lib.sh"

export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
export WAYLAND_DISPLAY=wayland-payroll
weston --backend=headless-backend.so --use-pixman --xwayland --debug \
  --socket="$WAYLAND_DISPLAY" --width=1024 --height=768 >"$work/weston.log" 2>&1 &
started+=($!)
xwayland_ready() { grep -q 'xserver listening on display' "$work/weston.log"; }
wait_until 20 xwayland_ready || fail "weston with XWayland did not start: $(cat "$work/weston.log")"
export DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log")

# Where weston shows the client area, "left,top": the lime pixels of a screenshot, once
# the window has been painted.
lime_at() {
  rm -f "$work"/wayland-screenshot-*.png
  (cd "$work" && timeout 10 weston-screenshooter >/dev/null 2>&1) || return 1
  shown=$(convert "$work"/wayland-screenshot-*.png -fill black +opaque 'rgb(0,255,0)' -trim \
    -format '%X,%Y' info: | tr -d '+')
  [ "$shown" != "-1,-1" ]
}
shown_at() { if wait_until 10 lime_at; then printf '%s' "$shown"; else printf 'not painted'; fi; }

printf '300\r\n400\r\n750.00\r\n-25\r\n2\r\n1\r\n3\r\n0.0\r\n' >Payroll.fig
for round in 1 2 3 4 5; do
  saved=$(saved_position)
  start  # on XWayland: the window is found there
  hints=$(xprop -id "$wid" WM_NORMAL_HINTS)
  check "round $round: on X, asking for the frame at the stored place" \
    "yes" "$(grep -q 'window gravity: NorthWest' <<<"$hints" && echo yes)"
  echo "weston/XWayland start $round: saved top/left $saved," \
    "requested $(sed -n 's/.*user specified location: //p' <<<"$hints")," \
    "client area shown at $(shown_at), _NET_WM_STATE '$(xprop -id "$wid" _NET_WM_STATE | sed 's/.*= *//')'"
  kill -TERM "$pid"
  wait_exit SIGTERM
  check "round $round: exit status" 0 "$status"
done

# Wayland itself: when there is no X display, and when the user chose it.
on_wayland() { grep -qs "xdg_toplevel@[0-9]*\.set_title(\"$caption\")" "$work/out.log"; }
for choice in "no X display" "QT_QPA_PLATFORM=wayland"; do
  rm -f "$work/out.log"  # the wait below must not find the previous start's window
  printf '20\r\n20\r\n333.33\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n' >Payroll.fig
  if [ "$choice" == "no X display" ]; then
    env -u DISPLAY -u QT_QPA_PLATFORM WAYLAND_DEBUG=client "$program" >"$work/out.log" 2>&1 &
  else
    env QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=client "$program" >"$work/out.log" 2>&1 &
  fi
  pid=$!
  started+=("$pid")
  wait_until 20 on_wayland || true
  check "$choice: a Wayland window" yes "$(on_wayland && echo yes)"
  check "$choice: no X window" "" "$(xdotool search --name "^$caption\$" 2>/dev/null || true)"
  kill -TERM "$pid"
  wait_exit SIGTERM
  check "$choice: exit status" 0 "$status"
  # On a failure, what the program wrote besides the protocol log.
  on_wayland && [ "$status" -eq 0 ] || grep -v '^\[' "$work/out.log" | tail -n 40
  check "$choice: saved" 333.33 "$(sed -n 3p Payroll.fig | tr -d '\r')"
done

finish

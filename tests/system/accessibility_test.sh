#!/usr/bin/env bash
# The real calculator on a real accessibility bus: its own D-Bus session, the AT-SPI bus
# and registry of at-spi2-core, the program under Xvfb and jwm with Qt's accessibility
# bridge on, and the window read through pyatspi as a screen reader reads it
# (atspi_tree.py).
set -euo pipefail

program=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
if [ -z "${PAYROLL_UNDER_XVFB:-}" ]; then
  PAYROLL_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
    dbus-run-session -- "$0" "$program"
fi

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"

# waits_for SECONDS WHAT COMMAND...: runs COMMAND until it succeeds or the time is up.
waits_for() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then echo "FAIL waited for $what" >&2; return 1; fi
    sleep 0.05
  done
}
bus_has() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner "string:$1" | grep -q 'boolean true'
}

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
pids+=($!)
waits_for 20 "the accessibility bus" bus_has org.a11y.Bus
a11y_address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress | tr -d ' ')
DBUS_SESSION_BUS_ADDRESS="$a11y_address" /usr/libexec/at-spi2-registryd >"$work/registry.log" 2>&1 &
pids+=($!)
registry_up() {
  DBUS_SESSION_BUS_ADDRESS="$a11y_address" bus_has org.a11y.atspi.Registry
}
waits_for 20 "the accessibility registry" registry_up

# A real window manager, so that the window takes the focus as it would on a desktop.
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'; }
jwm >"$work/wm.log" 2>&1 &
pids+=($!)
waits_for 20 "the window manager" wm_running

# No settings file: the window shows its start values.
QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$work/out.log" 2>&1 &
pids+=($!)

if ! /usr/bin/python3 "$here/atspi_tree.py"; then
  echo "--- program output"; cat "$work/out.log"
  echo "--- registry"; cat "$work/registry.log"
  exit 1
fi

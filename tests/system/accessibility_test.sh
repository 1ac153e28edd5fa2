#!/usr/bin/env bash
# The real calculator on a real accessibility bus: its own D-Bus session, the AT-SPI bus
# and registry of at-spi2-core, the program under Xvfb and jwm with Qt's accessibility
# bridge on, and the window read through pyatspi as a screen reader reads it
# (atspi_tree.py).
set -euo pipefail

program=$(readlink -f "$1")
here=$(dirname "$(readlink -f "$0")")
# A D-Bus session of the test's own, which the accessibility bus announces itself on.
if [ -z "${PAYROLL_IN_SESSION:-}" ]; then
  PAYROLL_IN_SESSION=1 exec dbus-run-session -- "$0" "$program"
fi

source "$here/lib.sh"
start_x

bus_has() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
}

/usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/bus.log" 2>&1 &
started+=($!)
wait_until 20 bus_has org.a11y.Bus || fail "the accessibility bus did not start"
a11y_address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
  org.a11y.Bus.GetAddress | tr -d ' ')
DBUS_SESSION_BUS_ADDRESS="$a11y_address" /usr/libexec/at-spi2-registryd >"$work/registry.log" 2>&1 &
started+=($!)
registry_up() {
  DBUS_SESSION_BUS_ADDRESS="$a11y_address" bus_has org.a11y.atspi.Registry
}
wait_until 20 registry_up || fail "the accessibility registry did not start"

# A real window manager, so that the window takes the focus as it would on a desktop.
start_wm jwm

# No settings file: the window shows its start values.
env -u QT_QPA_PLATFORM QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$program" >"$work/out.log" 2>&1 &
started+=($!)

if ! /usr/bin/python3 "$here/atspi_tree.py"; then
  echo "--- program output"; cat "$work/out.log"
  echo "--- registry"; cat "$work/registry.log"
  exit 1
fi

#!/usr/bin/env bash
# The desktop entry's Exec line as two launchers run it: GLib's (gio launch, as GNOME and
# most menus start it) and dex (which splits Exec itself, as some window managers' menus
# and autostart do). Each must start Payroll, with no arguments, in the same folder:
# $XDG_CONFIG_HOME/talvex-payroll, or ~/.config/talvex-payroll when that is unset or empty,
# made when missing, with a home folder whose name has a space and a quote; and in the
# launcher's folder when the folder cannot be made. A stand-in Payroll on PATH writes down
# where it started, so no display is needed.
#
#   tests/system/desktop_entry_test.sh ENTRY   ENTRY: packaging/example.talvex.Payroll.desktop
# shellcheck source-path=SCRIPTDIR
set -euo pipefail
entry=$(realpath "${1:?usage: desktop_entry_test.sh ENTRY}")
# shellcheck source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

mkdir -p bin "home's folder" "launched from" "not a folder"
: >"not a folder/file"
cat >bin/Payroll <<'EOF'
#!/bin/sh
{ pwd; echo "$# arguments"; } >"$PAYROLL_RECORD.new" && mv "$PAYROLL_RECORD.new" "$PAYROLL_RECORD"
EOF
chmod +x bin/Payroll

# Starts the entry with LAUNCHER from the launcher's folder, the environment given, and
# prints where the stand-in started and with how many arguments.
started_in() {  # started_in LAUNCHER [VAR=VALUE...]
  local launcher
  read -ra launcher <<<"$1"
  shift
  rm -f "$work/record"
  (cd "$work/launched from" && env -u XDG_CONFIG_HOME HOME="$work/home's folder" \
    PATH="$work/bin:$PATH" PAYROLL_RECORD="$work/record" "$@" "${launcher[@]}" "$entry") \
    >"$work/launch.log" 2>&1 || { echo "$1 failed:"; cat "$work/launch.log"; }
  wait_until 20 test -f "$work/record" || { echo "nothing started"; return; }
  tr '\n' '|' <"$work/record"
}

deep="$work/xdg config/not yet/made"
for launcher in "gio launch" dex; do
  check "$launcher: XDG_CONFIG_HOME unset" \
    "$work/home's folder/.config/talvex-payroll|0 arguments|" "$(started_in "$launcher")"
  check "$launcher: XDG_CONFIG_HOME empty" \
    "$work/home's folder/.config/talvex-payroll|0 arguments|" \
    "$(started_in "$launcher" XDG_CONFIG_HOME=)"
  rm -rf "$work/xdg config"
  check "$launcher: XDG_CONFIG_HOME deep and missing" "$deep/talvex-payroll|0 arguments|" \
    "$(started_in "$launcher" XDG_CONFIG_HOME="$deep")"
  check "$launcher: the folder cannot be made" "$work/launched from|0 arguments|" \
    "$(started_in "$launcher" XDG_CONFIG_HOME="$work/not a folder/file")"
done
finish

#!/usr/bin/env bash
# Runs a window test program on an X server of its own under a real window manager, on
# Qt's X platform: on_x.sh WIDTHxHEIGHT COMMAND [ARGUMENTS...]. The X server (Xvfb) has one
# screen of that size; jwm manages it, so the window takes the keyboard and boxes get
# their frames as on a desktop. Ends with the command's status.
set -euo pipefail

size=$1
shift
here=$(dirname "$(readlink -f "$0")")
source "$here/../system/lib.sh"
start_x "$size"
start_wm jwm
status=0
QT_QPA_PLATFORM=xcb "$@" || status=$?
exit "$status"

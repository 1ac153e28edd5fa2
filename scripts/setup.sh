#!/usr/bin/env bash
# Installs the Debian packages the project needs, only those that are missing, and the
# comma-decimal locale the engine tests run under. Quick when everything is present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev libx11-dev libxdamage-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth xclip xdotool x11-utils x11-apps jwm
  locales
  clang libclang-rt-14-dev
  # The formatting check, scripts/format-check.sh.
  clang-format
  desktop-file-utils dpkg-dev file
  fonts-dejavu-core fonts-liberation2
  # the accessibility system test: its own D-Bus session, the AT-SPI bus, pyatspi
  dbus-bin dbus-daemon at-spi2-core python3-pyatspi
  # bench/large_line_memory.sh: peak memory (GNU time) and its consumers (heaptrack)
  time heaptrack
  # payroll-calc: its command-line options (header-only CLI11)
  libcli11-dev
  # system tests on real desktops: window managers, a session manager (and its iceauth),
  # a clipboard owner that never answers, Wayland with XWayland
  openbox x11-session-utils x11-xserver-utils python3-xlib
  weston xwayland qt6-wayland
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# The engine proves it ignores the process locale by running under a comma locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Generating the de_DE.UTF-8 locale"
  if ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen >/dev/null
fi

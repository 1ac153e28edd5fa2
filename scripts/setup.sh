#!/usr/bin/env bash
# Installs the Debian packages the project needs for one purpose, only those that are
# missing. Quick when everything is present.
#
#   scripts/setup.sh run    build the program and start it (scripts/run.sh)
#   scripts/setup.sh test   also build and run the tests and benchmarks (scripts/test.sh),
#                           with the comma-decimal locale the engine tests run under
#   scripts/setup.sh ci     also what CI alone uses: clang and its sanitizer runtime, the
#                           package build and its checks, the cross compilers and qemu
#                           (scripts/sanitize.sh, fuzz.sh, build-matrix.sh, package-test.sh,
#                           cross-test.sh), and what windows needs
#   scripts/setup.sh windows  the test group and the Windows build and its tests under Wine
#                           (scripts/windows.sh, windows-test.sh); no Linux build needs it
#
# Each purpose includes the ones above it. A package goes in the first group that needs it,
# one a line or a few related ones, with a comment saying what it is for.
set -euo pipefail

purpose="${1:-test}"

run_packages=(
  build-essential cmake ninja-build pkg-config  # the C++ build
  qt6-base-dev libgl-dev                        # Qt 6 Widgets (its CMake files need GL)
  fonts-liberation2                             # the font the window lays out with
  libcli11-dev                                  # payroll-calc's options (header-only CLI11)
  libzip-dev libexpat1-dev                      # payroll-calc reads .xlsx and .ods (ZIP, XML)
  libxlsxwriter-dev                             # payroll-calc writes .xlsx
)

test_packages=(
  libgtest-dev libgmock-dev libbenchmark-dev    # GoogleTest and Google Benchmark
  libx11-dev libxdamage-dev                     # the start-up benchmark watches the X server
  libxtst-dev                                   # window tests press keys on the X server (XTEST)
  xvfb xauth xclip xdotool x11-utils x11-apps   # system tests under Xvfb; xcalc as reference
  jwm                                           # a small window manager for stay-on-top
  fonts-dejavu-core                             # the fallback font the tests meet
  fonts-wine                                    # the faces a Windows machine has, for the prefix of the Wine tests
  locales                                       # the comma-decimal locale below
  libglib2.0-bin dex                            # the desktop entry's launchers: gio launch, dex
  # system tests on real desktops: window managers, a session manager (and its iceauth),
  # a clipboard owner that never answers, Wayland with XWayland
  openbox x11-session-utils x11-xserver-utils python3-xlib
  weston xwayland qt6-wayland
  # the accessibility system test: its own D-Bus session, the AT-SPI bus, pyatspi
  dbus-bin dbus-daemon at-spi2-core python3-pyatspi
  time heaptrack                                # bench/large_line_memory.sh: peak and consumers
  # bench/startup.sh: the desktop calculators it compares with, and the platform themes of
  # the desktops it starts them under; bench/startup_profile.sh: callgrind
  galculator speedcrunch qt6-gtk-platformtheme qt6ct
  valgrind
  # one workbook test opens the written .xlsx in LibreOffice (soffice --convert-to csv);
  # without recommends about 50 packages, under two minutes to install
  libreoffice-calc-nogui
)

ci_packages=(
  clang libclang-rt-14-dev                      # build matrix, sanitizers and libFuzzer
  dpkg-dev file                                 # dpkg-buildflags, dpkg-shlibdeps for cpack
  lintian                                       # the package's own checks
  appstream                                     # appstreamcli validates the metainfo
  desktop-file-utils                            # desktop-file-validate
  dbus-daemon                                   # dbus-run-session: its session bus
  clang-format                                  # scripts/format-check.sh
  # scripts/cross-test.sh: Debian's cross compilers, their programs run under qemu-user
  g++-aarch64-linux-gnu g++-i686-linux-gnu g++-arm-linux-gnueabihf
  g++-s390x-linux-gnu g++-powerpc64le-linux-gnu g++-riscv64-linux-gnu
  qemu-user-static
)

windows_packages=(
  g++-mingw-w64-x86-64-posix                    # the Windows cross compiler (POSIX threads)
  qt6-base-dev-tools                            # the host tools of the Windows Qt (moc, rcc)
  dpkg-dev                                      # apt-get source unpacks Qt's source with it
  wine64                                        # runs the Windows programs and tests
  nsis                                          # makensis: the installer
  wixl msitools                                 # the .msi: wixl builds it, msibuild adds to it
)

case "$purpose" in
  run) packages=("${run_packages[@]}") ;;
  test) packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  ci)
    packages=("${run_packages[@]}" "${test_packages[@]}" "${ci_packages[@]}"
      "${windows_packages[@]}")
    ;;
  windows) packages=("${run_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}") ;;
  *)
    echo "usage: $0 [run|test|ci|windows]" >&2
    exit 2
    ;;
esac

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
    -o DPkg::Lock::Timeout=600 "${missing[@]}" >/dev/null
fi

# The engine proves it ignores the process locale by running under a comma locale.
if [ "$purpose" != run ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  echo "Generating the de_DE.UTF-8 locale"
  if ! grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen 2>/dev/null; then
    echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  fi
  as_root locale-gen >/dev/null
fi

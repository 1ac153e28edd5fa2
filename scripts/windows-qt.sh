#!/usr/bin/env bash
# Builds the static Qt the Windows programs link with, once per machine: Debian's own
# qt6-base source, cross-compiled with mingw-w64 for 64-bit Windows, with the host tools of
# Debian's qt6-base-dev-tools. The installed Qt is kept outside the clone, in a folder named
# by a hash of everything that went into it (the source version, the compiler, the options,
# the toolchain file), so a second run with the same inputs builds nothing, and a fresh
# clone on the same machine finds it again.
#
#   scripts/windows-qt.sh        prints the installed Qt's folder on its last line
#
# PAYROLL_QT_CACHE   the folder the builds are kept in (default /var/cache/talvex-payroll,
#                    or ~/.cache/talvex-payroll when that cannot be written)
# PAYROLL_QT_JOBS    parallel compile jobs for the one-time build (default: every core)
# PAYROLL_QT_SEED    a folder holding prebuilt archives of this Qt, qt-windows-<hash>.tar.xz,
#                    and their SHA256SUMS (default ../shared/ci-cache beside the clone);
#                    one whose hash is this build's is unpacked in place of building
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
triple=x86_64-w64-mingw32

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }
apt_install() {
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    -o DPkg::Lock::Timeout=600 "$@" >/dev/null
}

"$root/scripts/setup.sh" windows >&2

# The source must be the version of the host tools: Qt refuses host tools of another one.
host_version="$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)"
compiler="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix) $("$triple-g++-posix" -dumpfullversion)"

cache="${PAYROLL_QT_CACHE:-/var/cache/talvex-payroll}"
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/talvex-payroll"
  mkdir -p "$cache"
fi

# A minimal static Qt: Core, Gui, Widgets and Test with the windows platform plugin and its
# styles. Debian's source lacks src/3rdparty/wintab (its licence), so no tablet events; with
# OpenGL off the windows plugin compiles only without the dynamic GL loader.
options=(
  -DCMAKE_BUILD_TYPE=Release
  -DBUILD_SHARED_LIBS=OFF
  -DQT_QMAKE_TARGET_MKSPEC=win32-g++
  -DQT_HOST_PATH=/usr
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_static_runtime=ON
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF
  -DFEATURE_xml=OFF -DFEATURE_concurrent=OFF
  -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF -DFEATURE_vulkan=OFF
  -DFEATURE_tabletevent=OFF
  -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_zstd=OFF -DFEATURE_openssl=OFF
  -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF
  -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_harfbuzz=OFF
  -DFEATURE_system_freetype=OFF -DFEATURE_system_pcre2=OFF
  -DFEATURE_system_doubleconversion=OFF
)
toolchain="$root/cmake/$triple.cmake"

hash="$({
  echo "qt6-base $host_version"
  echo "compiler $compiler"
  printf '%s\n' "${options[@]}"
  cat "$toolchain"
} | sha256sum | cut -c1-16)"
prefix="$cache/qt-windows-$hash"

exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "Qt for Windows: $prefix (cached)" >&2
  echo "$prefix"
  exit 0
fi
rm -rf "$prefix"

# A build of these very inputs made elsewhere: an archive of the installed folder named by
# the same hash, beside its SHA256SUMS, in PAYROLL_QT_SEED (default: the shared CI cache
# beside the clone). Its files name the folder they were built in, so it is unpacked only
# where that folder is this one, and only when its checksum holds; otherwise Qt is built.
seed="${PAYROLL_QT_SEED:-$(dirname "$root")/shared/ci-cache}"
archive="$seed/qt-windows-$hash.tar.xz"
if [ -f "$archive" ] && [ "$prefix" = "/var/cache/talvex-payroll/qt-windows-$hash" ]; then
  if (cd "$seed" && grep -F " qt-windows-$hash.tar.xz" SHA256SUMS | sha256sum --check --status -) \
    2>/dev/null; then
    tar -xJf "$archive" -C "$cache" --no-same-owner
    if [ -f "$prefix/.complete" ] && cmp -s "$toolchain" "$prefix/$triple.cmake"; then
      echo "Qt for Windows: unpacked the prebuilt $archive (checksum verified) into $prefix" >&2
      echo "$prefix"
      exit 0
    fi
    echo "Qt for Windows: $archive did not unpack to a whole build; building Qt" >&2
    rm -rf "$prefix"
  else
    echo "Qt for Windows: $archive fails its checksum in $seed/SHA256SUMS; building Qt" >&2
  fi
fi

# The source package, from a deb-src entry for the suites the binaries come from.
src_parent="$cache/src/qt6-base-$host_version"
if [ ! -f "$src_parent/.complete" ]; then
  if ! apt-get source --print-uris "qt6-base=$host_version" >/dev/null 2>&1; then
    echo "Adding deb-src entries for the suites in use" >&2
    if [ -f /etc/apt/sources.list.d/debian.sources ]; then
      sed 's/^Types:.*/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        as_root tee /etc/apt/sources.list.d/talvex-payroll-src.sources >/dev/null
    else
      grep -h '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        as_root tee /etc/apt/sources.list.d/talvex-payroll-src.list >/dev/null
    fi
    as_root apt-get update -qq
  fi
  command -v dpkg-source >/dev/null || apt_install dpkg-dev
  rm -rf "$src_parent"
  mkdir -p "$src_parent"
  (cd "$src_parent" && apt-get source -qq "qt6-base=$host_version" >/dev/null)
  touch "$src_parent/.complete"
fi
src="$(find "$src_parent" -mindepth 1 -maxdepth 1 -type d -name 'qt6-base-*' | head -1)"

# The installed Qt's own toolchain file loads this copy, which stays with it.
mkdir -p "$prefix"
cp "$toolchain" "$prefix/$triple.cmake"

build="$cache/build-qt-windows-$hash"
rm -rf "$build"
jobs="${PAYROLL_QT_JOBS:-$(nproc)}"
start=$SECONDS
echo "Building Qt $host_version for Windows in $build ($jobs jobs); it takes a while, once" >&2
nice -n 5 cmake -S "$src" -B "$build" -G Ninja -Wno-dev \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/$triple.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  "${options[@]}" >"$build.configure.log" 2>&1 || {
  tail -40 "$build.configure.log" >&2
  exit 1
}
nice -n 5 cmake --build "$build" -j "$jobs" >"$build.log" 2>&1 || {
  grep -m5 -B2 -A10 'error' "$build.log" >&2 || tail -40 "$build.log" >&2
  exit 1
}
cmake --install "$build" >/dev/null
touch "$prefix/.complete"
echo "Qt for Windows built in $((SECONDS - start)) s, $(du -sh "$prefix" | cut -f1) installed" >&2
rm -rf "$build" "$build.log" "$build.configure.log"
echo "$prefix"

#!/usr/bin/env bash
# Builds the C libraries payroll-calc.exe reads and writes workbooks with (zlib, libzip,
# expat, libxlsxwriter) for 64-bit Windows, static, from Debian's own sources of the
# versions installed here, with mingw-w64. Like the Windows Qt (scripts/windows-qt.sh) the
# result is kept outside the clone in a folder named by a hash of everything that went
# into it (the source versions, the compiler, this script), so a second run builds nothing.
# A first build takes about a minute on two cores.
#
#   scripts/windows-libs.sh      prints the installed folder on its last line
#
# PAYROLL_QT_CACHE   the folder the builds are kept in (default /var/cache/talvex-payroll,
#                    or ~/.cache/talvex-payroll when that cannot be written), as for Qt
# PAYROLL_JOBS       parallel compile jobs (default 4)
#
# The static Qt bundles its own zlib with every symbol prefixed (z_deflate), so this plain
# zlib cannot clash with it; payroll-calc.exe links no Qt anyway.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
triple=x86_64-w64-mingw32
jobs="${PAYROLL_JOBS:-4}"

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# The source packages of the Linux libraries installed here, at their versions.
versions=()
for package in zlib1g-dev libzip-dev libexpat1-dev libxlsxwriter-dev; do
  versions+=("$(dpkg-query -W -f='${source:Package}=${source:Version}' "$package")")
done
compiler="$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix) $("$triple-gcc-posix" -dumpfullversion)"

cache="${PAYROLL_QT_CACHE:-/var/cache/talvex-payroll}"
if ! mkdir -p "$cache" 2>/dev/null || [ ! -w "$cache" ]; then
  cache="${XDG_CACHE_HOME:-$HOME/.cache}/talvex-payroll"
  mkdir -p "$cache"
fi
hash="$({
  printf '%s\n' "${versions[@]}"
  echo "compiler $compiler"
  cat "$0"
} | sha256sum | cut -c1-16)"
prefix="$cache/windows-libs-$hash"

exec 9>"$prefix.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "Windows libraries: $prefix (cached)" >&2
  echo "$prefix"
  exit 0
fi

start=$SECONDS
work="$cache/build-windows-libs-$hash"
rm -rf "$prefix" "$work"
mkdir -p "$prefix" "$work"
# The sources are kept apart from the build, by their versions: a failed build fetches
# nothing again.
src="$cache/src/windows-libs-$(printf '%s\n' "${versions[@]}" | sha256sum | cut -c1-16)"
# The sources, from the deb-src entries scripts/windows-qt.sh adds when they are missing.
if ! apt-get source --print-uris "${versions[0]}" >/dev/null 2>&1; then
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
# Each at the installed version, or, where the archive does not serve that one (a mirror
# may lack a security update's source), the newest version it does serve.
for wanted in "${versions[@]}"; do
  name=${wanted%%=*}
  if [ -f "$src/$name.complete" ]; then continue; fi
  mkdir -p "$src"
  fetched=
  for version in "${wanted#*=}" $(apt-cache showsrc "$name" | sed -n 's/^Version: //p' | sort -rV); do
    if (cd "$src" && apt-get source -qq "$name=$version" >"$work/source.log" 2>&1); then
      fetched=$version
      touch "$src/$name.complete"
      break
    fi
    rm -rf "${src:?}/$name"[-_]*
  done
  if [ -z "$fetched" ]; then
    tail -20 "$work/source.log" >&2
    exit 1
  fi
  [ "$fetched" = "${wanted#*=}" ] || echo "Windows libraries: $name $fetched (${wanted#*=} not served)" >&2
done
source_dir() { find "$src" -mindepth 1 -maxdepth 1 -type d -name "$1-*" | head -1; }
log="$work/build.log"
run() { "$@" >>"$log" 2>&1 || { tail -30 "$log" >&2; exit 1; }; }

cc="$triple-gcc-posix"
# zlib: its sources compiled one by one into the static libz.a (Debian's source has no
# makefile for mingw).
zlib=$(source_dir zlib)
mkdir -p "$work/zlib" "$prefix/include" "$prefix/lib"
for c in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast inflate \
  inftrees trees uncompr zutil; do
  run "$cc" -O2 -c "$zlib/$c.c" -o "$work/zlib/$c.o" &
done
wait
run "$triple-ar" rcs "$prefix/lib/libz.a" "$work"/zlib/*.o
cp "$zlib/zlib.h" "$zlib/zconf.h" "$prefix/include/"

cmake_build() {
  local name=$1 dir=$2
  shift 2
  run cmake -S "$(source_dir "$name")$dir" -B "$work/$name-build" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/$triple.cmake" -DPAYROLL_CROSS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DZLIB_ROOT="$prefix" -DZLIB_INCLUDE_DIR="$prefix/include" \
    -DZLIB_LIBRARY="$prefix/lib/libz.a" "$@"
  run cmake --build "$work/$name-build" -j "$jobs"
  run cmake --install "$work/$name-build"
}
# Without DTD support: a workbook has none, and the reader refuses one.
cmake_build expat /expat -DEXPAT_SHARED_LIBS=OFF -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
  -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_BUILD_PKGCONFIG=OFF -DEXPAT_DTD=OFF
# libzip with deflate alone: no bzip2, lzma, zstd, nor encryption (a workbook with a
# password is an OLE2 file, refused before the archive is opened).
cmake_build libzip '' -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
  -DENABLE_OPENSSL=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_COMMONCRYPTO=OFF \
  -DENABLE_WINDOWS_CRYPTO=OFF -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF \
  -DBUILD_DOC=OFF
# libxlsxwriter with the minizip of its own source.
cmake_build libxlsxwriter '' -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF

touch "$prefix/.complete"
rm -rf "$work"
echo "Windows libraries built in $((SECONDS - start)) s into $prefix" >&2
echo "$prefix"

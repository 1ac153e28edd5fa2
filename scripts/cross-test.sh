#!/usr/bin/env bash
# The same cents on every processor Debian builds for: builds the engine, the settings
# library and their tests with Debian's cross compilers and runs them under qemu-user:
#
#   arm64    g++-aarch64-linux-gnu        64-bit ARM, a 128-bit long double
#   i386     g++-i686-linux-gnu           32-bit, the x87: the engine tests compare with it
#   armhf    g++-arm-linux-gnueabihf      32-bit ARM, a long double that is a double
#   s390x    g++-s390x-linux-gnu          big-endian, a 128-bit long double
#   ppc64el  g++-powerpc64le-linux-gnu    the IBM double-double long double
#   riscv64  g++-riscv64-linux-gnu        a 128-bit long double
#   ld64     the native compiler with -mlong-double-64 (long double is a double)
#
# In each it runs every engine and settings test (the settings fault test too; on i386 the
# few that fork are left out, see below), then compares the result texts of COUNT seeded
# generated calculations with those of the native build, byte for byte. The settings tests
# compare the bytes written and read with the fixture texts, so the file is the same
# whatever the byte order.
#
#   scripts/cross-test.sh [COUNT [TARGET...]]   COUNT 50000 unless given (CI); every target
#                                               unless named; 1000000 for the full comparison
#
# Builds in build-cross/<target>/; PAYROLL_JOBS sets the parallel jobs (all processors).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
count=${1:-50000}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(arm64 i386 armhf s390x ppc64el riscv64 ld64)
out=$root/build-cross
jobs=${PAYROLL_JOBS:-$(nproc)}

scripts/setup.sh ci

# Each target: the cross compiler's triple (none for ld64), qemu's name for the processor,
# and what file(1) says of its programs (proof that the build made what it claims).
declare -A triples=([arm64]=aarch64-linux-gnu [i386]=i686-linux-gnu [armhf]=arm-linux-gnueabihf
  [s390x]=s390x-linux-gnu [ppc64el]=powerpc64le-linux-gnu [riscv64]=riscv64-linux-gnu [ld64]=)
declare -A emulators=([arm64]=aarch64 [i386]=i386 [armhf]=arm [s390x]=s390x [ppc64el]=ppc64le
  [riscv64]=riscv64)
declare -A machines=([arm64]='ELF 64-bit LSB .*ARM aarch64' [i386]='ELF 32-bit LSB .*Intel 80386'
  [armhf]='ELF 32-bit LSB .*ARM, EABI5' [s390x]='ELF 64-bit MSB .*IBM S/390'
  [ppc64el]='ELF 64-bit LSB .*64-bit PowerPC' [riscv64]='ELF 64-bit LSB .*RISC-V'
  [ld64]='ELF 64-bit LSB .*x86-64')
for target in "${targets[@]}"; do
  if [ -z "${machines[$target]:-}" ]; then
    echo "cross-test.sh: unknown target '$target' (known: ${!machines[*]})" >&2
    exit 2
  fi
done

# The cmake arguments of a target's compiler. GoogleTest is built from Debian's sources in
# each target's build, beside the tests, since the packaged library is for the native ABI
# only (the 64-bit long double changes the ABI too).
toolchain() {  # target
  if [ -n "${triples[$1]}" ]; then
    echo "-DCMAKE_TOOLCHAIN_FILE=$root/cmake/linux-cross.cmake -DPAYROLL_CROSS_TRIPLE=${triples[$1]}"
  else
    echo "-DCMAKE_CXX_FLAGS=-mlong-double-64"
  fi
  echo "-DPAYROLL_GTEST_SOURCE=/usr/src/googletest"
}

# The "cross" preset (CMakePresets.json): the engine and settings with their tests, no
# window, no payroll-calc, no benchmarks; each build adds its toolchain or flags.
configure() {  # build folder, then extra cmake arguments
  local dir=$1
  shift
  cmake --preset cross -B "$dir" "$@" >/dev/null
}

programs=(tests/engine/engine_tests tests/settings/payroll_settings_tests
  tests/faults/kill_during_save_test tests/cross/generate_calculations)

started=$SECONDS
# The native reference is the generator of the developer build (scripts/test.sh's, which CI
# has built by now; built here otherwise).
echo "== native x86-64 (the generator of the \"dev\" build)"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs" --target generate_calculations >/dev/null

for target in "${targets[@]}"; do
  echo "== $target: building with ${triples[$target]:-g++ -mlong-double-64}"
  # shellcheck disable=SC2046  # the toolchain arguments are words
  configure "$out/$target" $(toolchain "$target")
  if ! cmake --build "$out/$target" -j "$jobs" --target "${programs[@]##*/}" \
    >"$out/$target-build.log" 2>&1; then
    echo "$target: the build FAILED; the end of build-cross/$target-build.log:"
    tail -n 40 "$out/$target-build.log"
    exit 1
  fi
  description=$(file -L "$out/$target/tests/cross/generate_calculations")
  if ! grep -Eq "${machines[$target]}" <<<"$description"; then
    echo "$target: the programs are not for this processor: $description"
    exit 1
  fi
done
echo "built in $((SECONDS - started)) s"

run() {  # target, program, then its arguments
  local target=$1 program=$2
  shift 2
  local limit=(timeout "${PAYROLL_TIMEOUT:-3600}")
  [ "$target" != s390x ] || limit=(env LOCPATH="$out/locale-big-endian" "${limit[@]}")
  if [ -n "${emulators[$target]:-}" ]; then
    "${limit[@]}" "qemu-${emulators[$target]}-static" -L "/usr/${triples[$target]}" \
      "$out/$target/$program" "$@"
  else
    "${limit[@]}" "$out/$target/$program" "$@"
  fi
}

# qemu-i386 of Debian 12 (7.2) runs no forked child: it spins in the C library before its
# first system call; it starts no second thread either (pthread_create spins). On i386 the
# tests that fork (to act as another user, or to kill a save, or to measure a child's
# memory) or run a second save on a thread of its own are left out; every other target
# runs them.
declare -A excluded=([i386]='*OfAnother.*:*SparseFile.*:SaveCase.UnreadableFileIsKept:SaveCase.NoCopyNoSave:UnwritableFolder.PermissionBitsDenyTheSave:*KillDuringSave*:SaveCase.SecondSaveInPlaceWaitsForTheFirst')

# One target's tests and comparison, its report in build-cross/<target>.report. Each test
# program runs once as a whole (one emulator start, not one per test case).
check_target() {  # target
  local target=$1 program name log status=0
  for program in "${programs[@]:0:3}"; do
    name=$(basename "$program")
    log=$out/$target-$name.log
    # A hang fails the program after 15 minutes instead of stalling the run.
    if PAYROLL_TIMEOUT=900 run "$target" "$program" --gtest_brief=1 \
      --gtest_filter="-${excluded[$target]:-}" >"$log" 2>&1; then
      echo "$target: $name: $(grep -F '[  PASSED  ]' "$log")"
    else
      status=1
      echo "$target: $name FAILED:"
      tail -n 40 "$log"
    fi
  done
  run "$target" tests/cross/generate_calculations "$count" >"$out/$target.txt"
  if cmp -s "$out/native.txt" "$out/$target.txt"; then
    echo "$target: $(wc -l <"$out/$target.txt") generated calculations byte-identical to native"
  else
    status=1
    echo "$target: generated calculations DIFFER from the native build; first differences:"
    diff "$out/native.txt" "$out/$target.txt" | head -n 20 || true
  fi
  return "$status"
}

# The C library of a big-endian processor cannot read the machine's locale archive, which is
# little-endian: the comma locale the engine tests use is compiled for it (LOCPATH in run).
if [[ " ${targets[*]} " == *" s390x "* ]] && [ ! -d "$out/locale-big-endian/de_DE.UTF-8" ]; then
  mkdir -p "$out/locale-big-endian"
  localedef --big-endian -i de_DE -f UTF-8 "$out/locale-big-endian/de_DE.UTF-8"
fi

started=$SECONDS
echo "== the tests, and $count generated calculations compared with the native build"
"$root/build/tests/cross/generate_calculations" "$count" >"$out/native.txt"
# The targets run side by side: each emulated program is single-threaded.
pids=()
for target in "${targets[@]}"; do
  check_target "$target" >"$out/$target.report" 2>&1 &
  pids+=($!)
done
failed=()
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || failed+=("${targets[$i]}")
  cat "$out/${targets[$i]}.report"
done
echo "tested in $((SECONDS - started)) s"
if [ ${#failed[@]} -gt 0 ]; then
  echo "cross-test: FAIL (${failed[*]})"
  exit 1
fi
echo "cross-test: PASS (${targets[*]}; $count calculations each)"

#!/usr/bin/env bash
# The Windows build under Wine (Debian's wine64), as far as Wine lets a test see: builds it
# (scripts/windows.sh), runs the engine, settings and CSV test programs whole, runs
# payroll-calc.exe on the CLI fixtures and on generated calculations, compares its output
# and the engine's with the native build's byte for byte, and drives the window on Xvfb.
#
#   scripts/windows-test.sh [--no-ui] [COUNT]
#       COUNT     generated calculations, 200000 unless given (1000000 for a million)
#       --no-ui   all but the window, without building Qt
#
# Run as root, every Windows program runs as the user nobody, in a Wine prefix of its own:
# only an ordinary user meets a folder it cannot write.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
ui=()
if [ "${1:-}" = --no-ui ]; then
  ui=(--no-ui)
  shift
fi
count=${1:-200000}
out=$root/build-windows
build=$out/build
native=$root/build
jobs=${PAYROLL_JOBS:-4}
start=$SECONDS

scripts/windows.sh "${ui[@]}"

# The reference is the developer build's payroll-calc and generator (scripts/test.sh's,
# which CI has built by now; built here otherwise).
echo "== native build (the reference: payroll-calc and the generator of the \"dev\" build)"
cmake --preset dev >/dev/null
cmake --build --preset dev -j "$jobs" --target payroll-calc generate_calculations >/dev/null

# A Wine prefix for this run alone, its folders owned by whoever runs the programs.
wine=$out/wine
if [ -d "$wine" ]; then chmod -R u+w "$wine"; fi
rm -rf "$wine"
mkdir -p "$wine/home" "$wine/work"
user=()
if [ "$(id -u)" -eq 0 ]; then
  chown -R nobody:nogroup "$wine"
  user=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
run_wine() {
  (cd "$wine/work" && "${user[@]}" env HOME="$wine/home" WINEPREFIX="$wine/prefix" \
    WINEDEBUG=-all "$@" /usr/lib/wine/wine64 "${program[@]}")
}
wine_path() { echo "Z:${1//\//\\}"; }

echo "== Wine prefix"
boot=$SECONDS
program=(wineboot -i)
run_wine >/dev/null 2>&1
echo "made in $((SECONDS - boot)) s"

# A folder the user cannot write, holding a settings file the user can write.
locked=$wine/locked
mkdir -p "$locked"
: >"$locked/Payroll.fig"
if [ "$(id -u)" -eq 0 ]; then chown -R nobody:nogroup "$locked"; fi
chmod 555 "$locked"

failed=0
for test in tests/engine/engine_tests tests/settings/payroll_settings_tests \
  tests/cli/cli_csv_tests; do
  log=$out/$(basename "$test").log
  program=("$build/$test.exe" --gtest_brief=1)
  if run_wine PAYROLL_TEST_UNWRITABLE_FOLDER="$(wine_path "$locked")" >"$log" 2>&1 &&
    ! grep -q '^\[  SKIPPED \]' "$log"; then
    echo "$(basename "$test").exe: $(grep -F '[  PASSED  ]' "$log")"
  else
    failed=1
    echo "$(basename "$test").exe FAILED (or skipped a test):"
    tail -n 40 "$log"
  fi
done

echo "== payroll-calc.exe on the CLI fixtures, against the native payroll-calc"
fixtures=0
for csv in tests/cli/fixtures/*.csv; do
  name=$(basename "$csv" .csv)
  set +e
  "$native/cli/payroll-calc" --no-progress "$csv" >"$out/fixture.native" 2>/dev/null
  native_status=$?
  program=("$build/cli/payroll-calc.exe" --no-progress "$(wine_path "$root/$csv")")
  run_wine >"$out/fixture.windows" 2>/dev/null
  windows_status=$?
  set -e
  if [ "$native_status" != "$windows_status" ] || ! cmp -s "$out/fixture.native" "$out/fixture.windows"; then
    failed=1
    echo "$name: DIFFERS (status $native_status native, $windows_status on Windows)"
    diff "$out/fixture.native" "$out/fixture.windows" | head -n 10 || true
  fi
  fixtures=$((fixtures + 1))
done
echo "$fixtures fixtures: the same output and exit status"

echo "== payroll-calc.exe on the workbook fixtures, against the native payroll-calc"
fixtures=0
for book in tests/workbook/fixtures/*.xlsx tests/workbook/fixtures/*.ods \
  tests/workbook/fixtures/*.xls tests/workbook/fixtures/*.pdf; do
  set +e
  "$native/cli/payroll-calc" --no-progress "$book" >"$out/fixture.native" 2>/dev/null
  native_status=$?
  program=("$build/cli/payroll-calc.exe" --no-progress "$(wine_path "$root/$book")")
  run_wine >"$out/fixture.windows" 2>/dev/null
  windows_status=$?
  set -e
  if [ "$native_status" != "$windows_status" ] || ! cmp -s "$out/fixture.native" "$out/fixture.windows"; then
    failed=1
    echo "$(basename "$book"): DIFFERS (status $native_status native, $windows_status on Windows)"
    diff "$out/fixture.native" "$out/fixture.windows" | head -n 10 || true
  fi
  fixtures=$((fixtures + 1))
done
echo "$fixtures workbook fixtures: the same output and exit status"

echo "== payroll-calc.exe -o FILE.xlsx: a workbook the native payroll-calc reads as its own"
book=tests/workbook/fixtures/kinds.xlsx
books=$wine/work/books
mkdir "$books"
if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$books"; fi
"$native/cli/payroll-calc" --no-progress -o "$out/results.native.xlsx" "$book" || true
set +e
program=("$build/cli/payroll-calc.exe" --no-progress -o "$(wine_path "$books/results.xlsx")"
  "$(wine_path "$root/$book")")
run_wine >"$out/output.messages" 2>&1
status=$?
set -e
if [ "$status" = 1 ] && [ ! -s "$out/output.messages" ] && [ "$(ls -A "$books")" = results.xlsx ] &&
  cmp -s <("$native/cli/payroll-calc" "$out/results.native.xlsx") \
    <("$native/cli/payroll-calc" "$books/results.xlsx"); then
  echo "the native program's workbook, exit status 1 (two rows refused)"
else
  failed=1
  echo "-o results.xlsx: DIFFERS (exit status $status):"
  cat "$out/output.messages"
  ls -A "$books"
fi
rm -f "$out/results.native.xlsx"

echo "== payroll-calc.exe -o FILE: a new file, then one replaced, nothing left beside it"
# Windows' rename fails on a name a file has: the output takes it by a move that replaces.
csv=tests/cli/fixtures/quoted_fields.csv
"$native/cli/payroll-calc" --no-progress "$csv" >"$out/output.native"
outputs=$wine/work/outputs
mkdir "$outputs"
if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$outputs"; fi
for round in new replaced; do
  set +e
  program=("$build/cli/payroll-calc.exe" --no-progress -o "$(wine_path "$outputs/results.csv")"
    "$(wine_path "$root/$csv")")
  run_wine >"$out/output.messages" 2>&1
  status=$?
  set -e
  if [ "$status" = 0 ] && [ ! -s "$out/output.messages" ] &&
    cmp -s "$out/output.native" "$outputs/results.csv" && [ "$(ls -A "$outputs")" = results.csv ]; then
    echo "$round: the native program's rows, exit status 0"
  else
    failed=1
    echo "$round: DIFFERS (exit status $status):"
    cat "$out/output.messages"
    ls -A "$outputs"
  fi
  echo "an older file, replaced whole" >"$outputs/results.csv"
done

echo "== payroll-calc.exe ended by Ctrl+C (SIGINT, which Wine passes on as the console's Ctrl+C)"
# A long payroll, stopped as soon as its output begins: the rows so far end on a whole row,
# an output file being written is removed, and the program ends as the C library's SIGINT
# does (exit status 3).
long=$out/long.csv
{
  head -n 1 "$csv"
  tail -n +2 "$csv" | awk '{ line[NR] = $0 } END { for (i = 0; i < 4000000; i++) print line[i % NR + 1] }'
} >"$long"
"$native/cli/payroll-calc" --no-progress "$long" >"$out/output.native" || true
# Wine itself now and then ends the program with SIGKILL (status 137) when it hands on the
# console's Ctrl+C, before the program's own handler runs: each case has three tries, every
# failed try is shown, and the case fails when none ends as it must.
for target in stdout file; do
  for attempt in 1 2 3; do
    rm -f "$out/output.stopped"
    program=("$build/cli/payroll-calc.exe" --no-progress)
    if [ "$target" = file ]; then program+=(-o "$(wine_path "$outputs/stopped.csv")"); fi
    program+=("$(wine_path "$long")")
    (cd "$wine/work" && exec "${user[@]}" env HOME="$wine/home" WINEPREFIX="$wine/prefix" \
      WINEDEBUG=-all /usr/lib/wine/wine64 "${program[@]}") >"$out/output.stopped" 2>/dev/null &
    pid=$!
    for _ in $(seq 400); do
      if [ "$target" = stdout ] && [ -s "$out/output.stopped" ]; then break; fi
      if [ "$target" = file ] && compgen -G "$outputs/.stopped.csv.*" >/dev/null; then break; fi
      sleep 0.05
    done
    kill -INT "$pid"
    set +e
    wait "$pid"
    status=$?
    set -e
    size=$(stat -c %s "$out/output.stopped")
    if [ "$target" = stdout ] && [ "$status" = 3 ] && [ "$size" -gt 0 ] &&
      [ "$size" -lt "$(stat -c %s "$out/output.native")" ] &&
      [ "$(tail -c 1 "$out/output.stopped" | od -An -c | tr -d ' ')" = '\n' ] &&
      cmp -s -n "$size" "$out/output.stopped" "$out/output.native"; then
      echo "standard output: $size bytes of the native program's rows, ending on a whole row, exit status 3"
    elif [ "$target" = file ] && [ "$status" = 3 ] && [ "$(ls -A "$outputs")" = results.csv ]; then
      echo "-o FILE: no output file and no temporary file left, exit status 3"
    else
      echo "$target, try $attempt: DIFFERS (exit status $status, $size bytes on standard output):"
      ls -A "$outputs"
      rm -f "$outputs/stopped.csv" "$outputs"/.stopped.csv.*
      if [ "$attempt" = 3 ]; then failed=1; fi
      continue
    fi
    break
  done
done
rm -f "$long"

echo "== $count generated calculations compared with the native build"
# The generator's lines, then the same cases as a CSV payroll for payroll-calc: every input
# text quoted, an index the window cannot show named as the window names it.
"$native/tests/cross/generate_calculations" "$count" >"$out/generated.native"
program=("$build/tests/cross/generate_calculations.exe" "$count")
generate=$SECONDS
run_wine >"$out/generated.windows"
generate=$((SECONDS - generate))
# The generator writes through the C library's text mode, which ends lines with CR LF on
# Windows; payroll-calc.exe writes bytes.
if tr -d '\r' <"$out/generated.windows" | cmp -s "$out/generated.native" -; then
  echo "engine: $(wc -l <"$out/generated.native") lines byte-identical (apart from CR LF), in ${generate} s under Wine"
else
  failed=1
  echo "engine: DIFFERS from the native build; first differences:"
  tr -d '\r' <"$out/generated.windows" | diff "$out/generated.native" - | head -n 20 || true
fi
awk -F'|' 'function q(t) { gsub(/"/, "\"\"", t); return "\"" t "\"" }
  BEGIN { print "gross,other,dependents,status,period,ss_rate";
          split("Weekly BiWeekly SemiMonthly Monthly", periods, " ") }
  { split($6, rate, " => ");
    status = $4 == 0 ? "Single" : "Married";
    period = ($5 >= 0 && $5 <= 3) ? periods[$5 + 1] : "Monthly";
    print q($1) "," q($2) "," q($3) "," status "," period "," q(rate[1]) }' \
  "$out/generated.native" >"$out/generated.csv"
set +e
"$native/cli/payroll-calc" --no-progress "$out/generated.csv" >"$out/calculated.native"
native_status=$?
program=("$build/cli/payroll-calc.exe" --no-progress "$(wine_path "$out/generated.csv")")
calculate=$SECONDS
run_wine >"$out/calculated.windows"
windows_status=$?
calculate=$((SECONDS - calculate))
set -e
if [ "$native_status" = "$windows_status" ] && cmp -s "$out/calculated.native" "$out/calculated.windows"; then
  echo "payroll-calc.exe: $(($(wc -l <"$out/calculated.native") - 1)) rows byte-identical, exit status $windows_status, in ${calculate} s under Wine"
else
  failed=1
  echo "payroll-calc.exe: DIFFERS (status $native_status native, $windows_status on Windows):"
  diff "$out/calculated.native" "$out/calculated.windows" | head -n 20 || true
fi
rm -f "$out"/generated.* "$out"/calculated.* "$out"/fixture.* "$out"/output.*

if [ ${#ui[@]} -eq 0 ]; then
  echo "== the window under Wine on Xvfb"
  # shellcheck source=../tests/windows/window_test.sh
  source tests/windows/window_test.sh
  window_test
fi

chmod 755 "$locked"
echo "== Windows stage: $((SECONDS - start)) s"
exit "$failed"

#!/usr/bin/env bash
# payroll-calc.exe under Wine against the native payroll-calc of the developer build, byte
# for byte: one CASE a CTest test (tests/windows/CMakeLists.txt).
#
#   payroll_calc_test.sh CASE WINE_RUN WINE_ROOT PAYROLL_CALC_EXE NATIVE_BUILD FIXTURES
#
#   fixtures   every CLI fixture: the same output and exit status
#   output     -o FILE: a new file, then one replaced, nothing left beside it
#   ctrl-c     ended by Ctrl+C, on standard output and with -o FILE
#   workbooks  every workbook fixture (and the .xls and PDF refused): the same output and
#              exit status; -o FILE.xlsx read back by the native program as its own
#   generated  COUNT (PAYROLL_GENERATED_COUNT) generated calculations as a CSV payroll
#   paths      input and -o FILE in a user's folder named in two scripts, and in a path of
#              300 characters; -o FILE in a missing folder fails, named, leaving nothing
set -euo pipefail
case=$1 wine_run=$2 wine=$3 exe=$4 native=$5 fixtures=$6
count=${PAYROLL_GENERATED_COUNT:-200000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
# Wine's view of a path: drive Z: is /.
wine_path() { echo "Z:${1//\//\\}"; }
calc() { "$wine_run" "$wine" "$exe" "$@"; }
# A folder in the prefix's working folder that the programs' user may write.
user_folder() {  # user_folder NAME
  rm -rf "${wine:?}/work/$1"
  mkdir -p "$wine/work/$1"
  if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$wine/work/$1"; fi
  echo "$wine/work/$1"
}

fixtures_case() {
  local csv name native_status windows_status count=0
  for csv in "$fixtures"/*.csv; do
    name=$(basename "$csv" .csv)
    native_status=0
    "$native/cli/payroll-calc" --no-progress "$csv" >"$work/native" 2>/dev/null ||
      native_status=$?
    windows_status=0
    calc --no-progress "$(wine_path "$csv")" >"$work/windows" 2>/dev/null || windows_status=$?
    if [ "$native_status" != "$windows_status" ] || ! cmp -s "$work/native" "$work/windows"; then
      failed=1
      echo "$name: DIFFERS (status $native_status native, $windows_status on Windows)"
      diff "$work/native" "$work/windows" | head -n 10 || true
    fi
    count=$((count + 1))
  done
  echo "$count fixtures: the same output and exit status"
}

workbooks_case() {
  local books=$fixtures/../../workbook/fixtures book native_status windows_status count=0
  local outputs status
  for book in "$books"/*.xlsx "$books"/*.ods "$books"/*.xls "$books"/*.pdf; do
    native_status=0
    "$native/cli/payroll-calc" --no-progress "$book" >"$work/native" 2>/dev/null ||
      native_status=$?
    windows_status=0
    calc --no-progress "$(wine_path "$book")" >"$work/windows" 2>/dev/null || windows_status=$?
    if [ "$native_status" != "$windows_status" ] || ! cmp -s "$work/native" "$work/windows"; then
      failed=1
      echo "$(basename "$book"): DIFFERS (status $native_status native, $windows_status on Windows)"
      diff "$work/native" "$work/windows" | head -n 10 || true
    fi
    count=$((count + 1))
  done
  echo "$count workbook fixtures: the same output and exit status"

  # The workbook written holds a date of its own: compared as the native program reads it.
  "$native/cli/payroll-calc" --no-progress -o "$work/native.xlsx" "$books/kinds.xlsx" || true
  outputs=$(user_folder books)
  status=0
  calc --no-progress -o "$(wine_path "$outputs/results.xlsx")" "$(wine_path "$books/kinds.xlsx")" \
    >"$work/messages" 2>&1 || status=$?
  if [ "$status" = 1 ] && [ ! -s "$work/messages" ] && [ "$(ls -A "$outputs")" = results.xlsx ] &&
    cmp -s <("$native/cli/payroll-calc" "$work/native.xlsx") \
      <("$native/cli/payroll-calc" "$outputs/results.xlsx"); then
    echo "-o results.xlsx: the native program's workbook, exit status 1 (two rows refused)"
  else
    failed=1
    echo "-o results.xlsx: DIFFERS (exit status $status):"
    cat "$work/messages"
    ls -A "$outputs"
  fi
}

# Windows' rename fails on a name a file has: the output takes it by a move that replaces.
output_case() {
  local csv=$fixtures/quoted_fields.csv outputs round status
  "$native/cli/payroll-calc" --no-progress "$csv" >"$work/native"
  outputs=$(user_folder outputs)
  for round in new replaced; do
    status=0
    calc --no-progress -o "$(wine_path "$outputs/results.csv")" "$(wine_path "$csv")" \
      >"$work/messages" 2>&1 || status=$?
    if [ "$status" = 0 ] && [ ! -s "$work/messages" ] &&
      cmp -s "$work/native" "$outputs/results.csv" && [ "$(ls -A "$outputs")" = results.csv ]; then
      echo "$round: the native program's rows, exit status 0"
    else
      failed=1
      echo "$round: DIFFERS (exit status $status):"
      cat "$work/messages"
      ls -A "$outputs"
    fi
    echo "an older file, replaced whole" >"$outputs/results.csv"
  done
}

# A long payroll, stopped as soon as its output begins: the rows so far end on a whole row,
# an output file being written is removed, and the program ends as the C library's SIGINT
# does (exit status 3). SIGINT reaches it as the console's Ctrl+C.
ctrl_c_case() {
  local csv=$fixtures/quoted_fields.csv long=$work/long.csv outputs target attempt pid status
  local size
  outputs=$(user_folder stopped)
  {
    head -n 1 "$csv"
    tail -n +2 "$csv" |
      awk '{ line[NR] = $0 } END { for (i = 0; i < 4000000; i++) print line[i % NR + 1] }'
  } >"$long"
  "$native/cli/payroll-calc" --no-progress "$long" >"$work/native" || true
  # Wine itself now and then ends the program with SIGKILL (status 137) when it hands on the
  # console's Ctrl+C, before the program's own handler runs: each case has three tries,
  # every failed try is shown, and the case fails when none ends as it must.
  for target in stdout file; do
    for attempt in 1 2 3; do
      rm -f "$work/stopped"
      local arguments=(--no-progress)
      if [ "$target" = file ]; then arguments+=(-o "$(wine_path "$outputs/stopped.csv")"); fi
      # wine_run.sh ends in exec: the process signalled is the program's.
      "$wine_run" "$wine" "$exe" "${arguments[@]}" "$(wine_path "$long")" >"$work/stopped" \
        2>/dev/null &
      pid=$!
      for _ in $(seq 400); do
        if [ "$target" = stdout ] && [ -s "$work/stopped" ]; then break; fi
        if [ "$target" = file ] && compgen -G "$outputs/.stopped.csv.*" >/dev/null; then break; fi
        sleep 0.05
      done
      kill -INT "$pid"
      status=0
      wait "$pid" || status=$?
      size=$(stat -c %s "$work/stopped")
      if [ "$target" = stdout ] && [ "$status" = 3 ] && [ "$size" -gt 0 ] &&
        [ "$size" -lt "$(stat -c %s "$work/native")" ] &&
        [ "$(tail -c 1 "$work/stopped" | od -An -c | tr -d ' ')" = '\n' ] &&
        cmp -s -n "$size" "$work/stopped" "$work/native"; then
        echo "standard output: $size bytes of the native program's rows, ending on a whole row, exit status 3"
      elif [ "$target" = file ] && [ "$status" = 3 ] && [ -z "$(ls -A "$outputs")" ]; then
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
}

# The generator's cases as a CSV payroll for payroll-calc: every input text quoted, an index
# the window cannot show named as the window names it.
generated_case() {
  local native_status windows_status started
  "$native/tests/cross/generate_calculations" "$count" |
    awk -F'|' 'function q(t) { gsub(/"/, "\"\"", t); return "\"" t "\"" }
      BEGIN { print "gross,other,dependents,status,period,ss_rate";
              split("Weekly BiWeekly SemiMonthly Monthly", periods, " ") }
      { split($6, rate, " => ");
        status = $4 == 0 ? "Single" : "Married";
        period = ($5 >= 0 && $5 <= 3) ? periods[$5 + 1] : "Monthly";
        print q($1) "," q($2) "," q($3) "," status "," period "," q(rate[1]) }' \
      >"$work/generated.csv"
  native_status=0
  "$native/cli/payroll-calc" --no-progress "$work/generated.csv" >"$work/native" ||
    native_status=$?
  windows_status=0
  started=$SECONDS
  calc --no-progress "$(wine_path "$work/generated.csv")" >"$work/windows" || windows_status=$?
  if [ "$native_status" = "$windows_status" ] && cmp -s "$work/native" "$work/windows"; then
    echo "payroll-calc.exe: $(($(wc -l <"$work/native") - 1)) rows byte-identical, exit status $windows_status, in $((SECONDS - started)) s under Wine"
  else
    failed=1
    echo "payroll-calc.exe: DIFFERS (status $native_status native, $windows_status on Windows):"
    diff "$work/native" "$work/windows" | head -n 20 || true
  fi
}

# The output of `-o PATH INPUT` under Wine against the native program's standard output
# for the same input: the same bytes, exit status 0, nothing said, and nothing but the
# input and the output in the folder.
same_output() {  # same_output WHAT FOLDER WINDOWS_FOLDER
  local what=$1 folder=$2 windows=$3 status=0
  cp "$fixtures/quoted_fields.csv" "$folder/payroll.csv"
  if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$folder/payroll.csv"; fi
  calc --no-progress -o "$windows\\results.csv" "$windows\\payroll.csv" >"$work/messages" 2>&1 ||
    status=$?
  if [ "$status" = 0 ] && [ ! -s "$work/messages" ] && cmp -s "$work/native" "$folder/results.csv" &&
    [ "$(ls -A "$folder" | tr '\n' ' ')" = "payroll.csv results.csv " ]; then
    echo "$what: the native program's rows, exit status 0"
  else
    failed=1
    echo "$what: DIFFERS (exit status $status):"
    cat "$work/messages"
    ls -A "$folder"
  fi
}

paths_case() {
  local users=$wine/prefix/drive_c/users folder long windows outputs status=0 native_status=0
  "$native/cli/payroll-calc" --no-progress "$fixtures/quoted_fields.csv" >"$work/native"
  # Wine takes the command line in the locale's encoding.
  export LC_ALL=C.UTF-8

  folder="$users/Jürgen 山田"
  rm -rf "$folder"
  mkdir -p "$folder"
  if [ "$(id -u)" -eq 0 ]; then chown nobody:nogroup "$folder"; fi
  same_output 'C:\users\Jürgen 山田' "$folder" 'C:\users\Jürgen 山田'

  # Folders of 50 characters, and a last one as long as makes the Windows paths of the input
  # (payroll.csv) and the output (results.csv) 300 characters long.
  long=$(user_folder long)
  windows=$(wine_path "$long")
  local segment last
  segment=$(printf 'f%.0s' $(seq 50))
  while [ $((${#windows} + 1 + 50 + 1 + 11)) -lt 300 ]; do
    long=$long/$segment windows=$windows\\$segment
  done
  last=$(printf 'g%.0s' $(seq $((300 - ${#windows} - 1 - 1 - 11))))
  long=$long/$last windows=$windows\\$last
  mkdir -p "$long"
  if [ "$(id -u)" -eq 0 ]; then chown -R nobody:nogroup "$wine/work/long"; fi
  same_output "paths of $((${#windows} + 12)) characters" "$long" "$windows"

  # No folder to make the output in: the message names the output, nothing is left.
  outputs=$(user_folder missing)
  "$native/cli/payroll-calc" --no-progress -o "$work/missing/results.csv" \
    "$fixtures/quoted_fields.csv" >/dev/null 2>&1 || native_status=$?
  local output
  output="$(wine_path "$outputs")\\missing\\results.csv"
  calc --no-progress -o "$output" "$(wine_path "$fixtures/quoted_fields.csv")" \
    >"$work/messages" 2>&1 || status=$?
  if [ "$status" = "$native_status" ] && [ "$status" != 0 ] &&
    grep -qF -- "$output: cannot create the output: " "$work/messages" &&
    [ -z "$(ls -A "$outputs")" ]; then
    echo "-o in a missing folder: $(cat "$work/messages"), exit status $status, nothing left"
  else
    failed=1
    echo "-o in a missing folder: DIFFERS (exit status $status, $native_status native):"
    cat "$work/messages"
    ls -A "$outputs"
  fi
}

# The temporary files go where the programs' user may read them.
chmod 755 "$work"
case $case in
  fixtures) fixtures_case ;;
  output) output_case ;;
  ctrl-c) ctrl_c_case ;;
  workbooks) workbooks_case ;;
  generated) generated_case ;;
  paths) paths_case ;;
  *)
    echo "payroll_calc_test.sh: unknown case $case" >&2
    exit 2
    ;;
esac
exit "$failed"

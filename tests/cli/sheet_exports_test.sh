#!/usr/bin/env bash
# payroll-calc on sheet exports as the spreadsheets write them (fixtures/sheets/, made by
# its make.sh): amounts as shown in each convention, each refusal with its reason, UTF-16
# with and without a mark written back in the same encoding, Windows-1252 with -e.
#
#   sheet_exports_test.sh PAYROLL_CALC [RUNNER...]   (RUNNER: wine for payroll-calc.exe)
set -euo pipefail
program="$1"
shift
runner=("$@")
cd "$(dirname "$0")/fixtures/sheets"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0

# check NAME STATUS ARGS...: the run's output is NAME.out, its errors NAME.err (empty when
# there is none), its exit status STATUS.
check() {
  local name=$1 expected=$2 status=0
  shift 2
  "${runner[@]}" "$program" --no-progress "$@" >"$work/out" 2>"$work/err" || status=$?
  [ -f "$name.err" ] || : >"$work/expected.err"
  if [ "$status" = "$expected" ] && cmp -s "$work/out" "$name.out" &&
     cmp -s "$work/err" "$( [ -f "$name.err" ] && echo "$name.err" || echo "$work/expected.err")"; then
    echo "PASS: $name"
  else
    echo "FAIL: $name (status $status, expected $expected)"
    diff <(od -c "$name.out" 2>/dev/null) <(od -c "$work/out") | head -n 6 || true
    head -c 400 "$work/err"
    failed=1
  fi
}

check shown 0 --amounts shown shown.csv
check shown_strict 1 --amounts strict shown.csv
# Without --amounts, today's messages alone: "Error in Gross Salary".
check shown_today 1 shown.csv
check shown_accounting 0 --amounts shown shown_accounting.csv
check shown_dollar 0 --amounts shown shown_dollar.csv
check shown_unicode_minus 0 --amounts shown shown_unicode_minus.csv
check shown_german 0 --amounts shown --decimal , shown_german.csv
check shown_french 0 --amounts shown --decimal , shown_french.csv
check shown_german_without_decimal 1 --amounts shown shown_german.csv
check refusals_strict 1 --amounts strict refusals.csv
check refusals_shown 1 --amounts shown refusals.csv
check unicode_text_le 0 unicode_text_le.txt
check unicode_text_be 0 unicode_text_be.txt
check unicode_text_le_no_mark 0 -e utf-16le unicode_text_le_no_mark.txt
check unicode_text_le_no_mark_refused 2 unicode_text_le_no_mark.txt
check windows_1252 0 -e windows-1252 windows_1252.csv
check windows_1252_missing_columns 2 -e windows-1252 windows_1252_missing_columns.csv
check windows_1252_missing_columns_escaped 2 windows_1252_missing_columns.csv

# The results read back give the same bytes: every input column is written as it stood, in
# the input's encoding, with its mark.
for results in unicode_text_le unicode_text_be; do
  "${runner[@]}" "$program" --no-progress "$results.out" >"$work/again" || true
  if cmp -s "$work/again" "$results.out"; then
    echo "PASS: $results read back"
  else
    echo "FAIL: $results read back"
    failed=1
  fi
done
exit "$failed"

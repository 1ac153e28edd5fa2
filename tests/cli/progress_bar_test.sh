#!/usr/bin/env bash
# The progress bar of payroll-calc on a real terminal: script(1) runs the program on a
# pseudo-terminal, so standard error is a terminal exactly as in a user's shell.
#
#   progress_bar_test.sh PAYROLL_CALC
set -euo pipefail
program="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
pass() { echo "PASS: $1"; }
fail() { echo "FAIL: $1"; failed=1; }

# A payroll of more than 4 MiB, and a small one.
{
  echo "name,gross,period,status,dependents"
  for i in $(seq 1 2500); do echo "Employee $i,$((i % 900)).25,Weekly,Single,$((i % 4))"; done
} >"$work/small.csv"
for _ in $(seq 1 72); do tail -n +2 "$work/small.csv"; done >"$work/rows"
cat <(head -n 1 "$work/small.csv") "$work/rows" >"$work/big.csv"
size=$(stat -c %s "$work/big.csv")
[ "$size" -gt $((4 * 1024 * 1024)) ] || fail "the big payroll is more than 4 MiB ($size bytes)"

# on_terminal ARGS...: runs the program with standard error on a terminal, standard output
# to $work/out.csv; the terminal's text goes to $work/terminal.
on_terminal() {
  local command
  command="$(printf '%q ' "$program" "$@") >$(printf '%q' "$work/out.csv")"
  script -qefc "$command" /dev/null >"$work/terminal"
}

on_terminal "$work/big.csv"
"$program" "$work/big.csv" >"$work/expected.csv" 2>"$work/not_a_terminal"
if grep -q '100% of [0-9]* MB' "$work/terminal" && grep -q 'payroll-calc \[=' "$work/terminal"; then
  pass "a big file on a terminal shows the bar up to 100%"
else
  fail "a big file on a terminal shows the bar up to 100% (terminal: $(head -c 300 "$work/terminal" | od -c | head -n 5))"
fi
# The bar is erased at the end: the terminal's last line holds only blanks.
last="$(tr '\r' '\n' <"$work/terminal" | tail -n 1)"
if [ -z "${last// /}" ]; then pass "the bar is erased at the end"; else fail "the bar is erased at the end (last: $last)"; fi
if cmp -s "$work/out.csv" "$work/expected.csv"; then
  pass "the results are the same with the bar"
else
  fail "the results are the same with the bar"
fi
if [ ! -s "$work/not_a_terminal" ]; then
  pass "no bar when standard error is not a terminal"
else
  fail "no bar when standard error is not a terminal"
fi

on_terminal --no-progress "$work/big.csv"
if ! grep -q 'payroll-calc \[' "$work/terminal"; then pass "--no-progress draws no bar"; else fail "--no-progress draws no bar"; fi

on_terminal "$work/small.csv"
if ! grep -q 'payroll-calc \[' "$work/terminal"; then pass "no bar for a small file"; else fail "no bar for a small file"; fi

# Rows written to the same terminal would mix with the bar: none is drawn, and the rows come
# out whole.
script -qefc "$(printf '%q ' "$program" "$work/big.csv")" /dev/null >"$work/terminal"
if ! grep -q 'payroll-calc \[' "$work/terminal"; then
  pass "no bar when the results go to the same terminal"
else
  fail "no bar when the results go to the same terminal"
fi
if cmp -s <(tr -d '\r' <"$work/terminal") "$work/expected.csv"; then
  pass "the rows on the terminal are the results"
else
  fail "the rows on the terminal are the results"
fi

# A pipe has no size to measure against.
script -qefc "cat $(printf '%q' "$work/big.csv") | $(printf '%q' "$program") - >/dev/null" \
  /dev/null >"$work/terminal"
if ! grep -q 'payroll-calc \[' "$work/terminal"; then pass "no bar for a pipe"; else fail "no bar for a pipe"; fi

exit "$failed"

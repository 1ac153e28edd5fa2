#!/usr/bin/env bash
# Peak memory of the calculator started on a settings file whose gross line is a megabyte
# of digits (1,048,576: as long as a text of the file may be), until its window is shown (the two "Error in Gross Salary" boxes of the two loads
# are answered with Return). With heaptrack installed (`--heaptrack`), also the peak heap
# and its largest consumers, which tell Qt's part (the line edit's text layout) from ours.
# Usage: bench/large_line_memory.sh [--heaptrack]   (builds what it needs in build/)
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${BUILD_DIR:-$here/build}" && pwd)"
cmake --build "$build" --target Payroll >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$work/Payroll.fig" <<'PY'
import sys
gross = b"7" * (1 << 20)
open(sys.argv[1], "wb").write(b"20\r\n20\r\n" + gross + b"\r\n0.00\r\n1\r\n0\r\n0\r\n6.2\r\n")
PY
cat >"$work/run.sh" <<'SH'
#!/usr/bin/env bash
set -u
cd "$1"; shift
source "$FIND_WINDOW"
QT_QPA_PLATFORM=xcb "$@" &
runner=$!
shown=0
for _ in $(seq 1 600); do
  box=$(visible_windows '^Warning$' | head -n 1)
  if [ -n "$box" ]; then xdotool key --window "$box" Return 2>/dev/null; continue; fi
  if [ -n "$(visible_windows 'Withholding')" ]; then
    shown=$((shown + 1))
    [ "$shown" -ge 4 ] && break
  fi
  sleep 0.5
done
# The program itself, among the processes started here (time or heaptrack run it as a child).
program=""
queue=("$runner")
while [ "${#queue[@]}" -gt 0 ]; do
  pid=${queue[0]}; queue=("${queue[@]:1}")
  if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$PAYROLL" ]; then program=$pid; break; fi
  mapfile -t children < <(pgrep -P "$pid")
  queue+=("${children[@]}")
done
kill -TERM "${program:-$runner}"
wait "$runner" || true
SH
chmod +x "$work/run.sh"
export PAYROLL="$build/ui/Payroll"
export FIND_WINDOW="$here/tests/system/find_window.sh"
if [ "${1:-}" = --heaptrack ]; then
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$work/run.sh" "$work" \
    heaptrack -o "$work/heap" "$build/ui/Payroll" >/dev/null 2>&1
  heaptrack_print "$work"/heap*.zst >"$work/heap.txt" 2>/dev/null
  grep -E "peak heap memory consumption" "$work/heap.txt"
  # The largest consumers at the peak: the allocating function and the first frame in our
  # own code.
  awk '/^PEAK MEMORY CONSUMERS/{p=1; next} /^(MOST|MEMORY|PEAK|total|peak)/{if (p) exit} p' \
    "$work/heap.txt" |
    awk -v root="$here/" '/peak memory consumed/{if (h) print h, a, f; h=$1; a=""; f=""; n=1; next}
         n == 1 && NF {a=$1; n=0}
         /^ *at \//{if (f == "" && index($2, root) == 1) f=substr($2, length(root) + 1)}
         END{print h, a, f}' | head -5
else
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$work/run.sh" "$work" \
    /usr/bin/time -f "peak resident memory: %M KB" -o "$work/time.txt" "$build/ui/Payroll"
  cat "$work/time.txt" | grep -v "^Command"
fi

#!/usr/bin/env bash
# Where the start-up of the calculator spends its instructions, beside an empty Qt window
# and the same window with one label: each program runs once under callgrind until its
# first window is painted (startup_bench --once dumps the profile at that moment), and the
# instructions of the main thread and of the other threads are shown by phase. Instruction
# counts repeat from run to run, unlike times on a shared machine.
# Usage: bench/startup_profile.sh [ENVIRONMENT...]   bare gnome qt6ct (default: all three)
# The profiles stay in build/startup-profile/ for callgrind_annotate. PAYROLL_PROGRAM=PROGRAM
# profiles another build of the calculator (an earlier one) in its place.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ -z "${STARTUP_IN_XVFB:-}" ]; then
  STARTUP_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi
environments=("$@")
[ ${#environments[@]} -gt 0 ] || environments=(bare gnome qt6ct)
build="$(cd "${BUILD_DIR:-$here/build}" && pwd)"
cmake --build "$build" --target Payroll empty_window startup_bench >/dev/null
command -v valgrind >/dev/null || { echo "valgrind is missing: scripts/setup.sh test" >&2; exit 2; }
payroll=${PAYROLL_PROGRAM:-$build/ui/Payroll}
out="$build/startup-profile"
rm -rf "$out"
mkdir -p "$out/home" "$out/payroll"

# The phases, by the function whose inclusive count they are. Work that the calculator does
# after its first paint (the window icon) is counted until the dump reaches it, and is taken
# out of "to the first paint".
phases=(
  "_dl_start|loading and linking the libraries"
  "QApplication::QApplication\(|QApplication constructor"
  "QPlatformThemeFactory::create|  of which the platform theme plugin"
  "QPlatformInputContextFactory::create\(QString|  of which the input method plugin"
  "QIcon::addFile|window icon files"
  "payroll::TForm1::TForm1\(\)|TForm1 constructor"
  "QFontDatabasePrivate::ensureFontDatabase|font database"
  "FcInit |  of which fontconfig's configuration"
  "QFontDatabasePrivate::load\(|font engines"
  "payroll::TForm1::readcfg|readcfg (both loads)"
  "QWidget::show\(\)|show"
  "QWidgetRepaintManager::paintAndFlush|paint"
  "FirstPaint::setIcon\(\)|after the first paint: the window icon"
)
after="FirstPaint::setIcon\\(\\)"

grouped() { sed ':a;s/\B[0-9]\{3\}\>/,&/;ta' <<<"$1"; }

inclusive() {
  # The function list comes first, highest count first; names may hold spaces.
  grep -E "^ *[0-9,]+ \([ 0-9.]+%\)  [^ =].*($2)" "$1" | head -1 |
    awk '{ gsub(",", "", $1); print $1 }' || true
}

summary() {
  local file=$1
  callgrind_annotate --threshold=100 --inclusive=yes "$file" 2>/dev/null >"$file.txt"
  local total later
  total=$(awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1; exit }' "$file.txt")
  later=$(inclusive "$file.txt" "$after")
  printf '    %-40s %13s\n' "to the first paint" "$(grouped $((total - ${later:-0})))"
  for phase in "${phases[@]}"; do
    local pattern=${phase%%|*} label=${phase#*|}
    local count
    count=$(inclusive "$file.txt" "$pattern")
    if [ -n "$count" ]; then printf '    %-40s %13s\n' "$label" "$(grouped "$count")"; fi
  done
}

themed() {
  case "$1" in
    gnome) echo XDG_CURRENT_DESKTOP=GNOME ;;
    qt6ct) echo QT_QPA_PLATFORMTHEME=qt6ct ;;
  esac
}

# A first start fills the caches that programs keep under the home folder (the GTK theme's
# among them, which the empty window loads and the calculator does not): each program is
# started once, without the profiler, before any is profiled.
warm() {
  local environment=$1
  shift
  local theme=()
  read -r -a theme <<<"$(themed "$environment")"
  (cd "$out/payroll" &&
    env -u XDG_CURRENT_DESKTOP -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE -u XDG_CONFIG_HOME \
      -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$out/home" "${theme[@]}" QT_QPA_PLATFORM=xcb \
      "$build/bench/startup_bench" --once true "exec $*" >/dev/null)
}

profile() {
  local environment=$1 name=$2
  shift 2
  local theme=()
  read -r -a theme <<<"$(themed "$environment")"
  local file="$out/$environment-$name"
  (cd "$out/payroll" &&
    env -u XDG_CURRENT_DESKTOP -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE -u XDG_CONFIG_HOME \
      -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$out/home" "${theme[@]}" QT_QPA_PLATFORM=xcb \
      "$build/bench/startup_bench" --once 'callgrind_control --dump "$STARTUP_PID" >/dev/null' \
      "exec valgrind --tool=callgrind --separate-threads=yes --callgrind-out-file=$file.%p $*" \
      >/dev/null 2>"$file.log") || { cat "$file.log" >&2; exit 1; }
  # The dump at the first paint, one file a thread (a process the program forks dumps
  # its own file when it ends, under its own process id, and is left out).
  for part in "$file".[0-9]*.1-[0-9][0-9]; do
    local thread=${part##*-}
    [ "$thread" = 01 ] && echo "  $name, main thread" || echo "  $name, thread $thread"
    summary "$part"
  done
}

for environment in "${environments[@]}"; do
  echo "== $environment (instructions up to the first paint)"
  warm "$environment" "$payroll"
  warm "$environment" "$build/bench/empty_window"
  warm "$environment" "$build/bench/empty_window" --text
  profile "$environment" Payroll "$payroll"
  profile "$environment" empty-Qt "$build/bench/empty_window"
  profile "$environment" Qt-one-label "$build/bench/empty_window" --text
done

#!/usr/bin/env bash
# Start-up time and peak memory of the calculator beside reference programs: an empty Qt 6
# window, the same window with one label, the desktop calculators galculator (GTK 3) and
# SpeedCrunch (Qt), and xcalc. Each program is started the same way under the same Xvfb, in
# three environments one after the other:
#   bare    a bare X server: no desktop named, so Qt loads no platform theme plugin
#   gnome   XDG_CURRENT_DESKTOP=GNOME: Qt loads the GTK 3 theme (qt6-gtk-platformtheme)
#   qt6ct   QT_QPA_PLATFORMTHEME=qt6ct: Qt loads the qt6ct theme (qt6ct)
# It prints the medians of each environment and then the ratios beside their aims.
# Usage: bench/startup.sh [RUNS] [ENVIRONMENT...]   (builds what it needs in build/)
# PAYROLL_BEFORE=PROGRAM adds another build of the calculator (an earlier one) to the same
# run as Payroll-before, and PAYROLL_COMPARE='NAME=PROGRAM...' any number more as
# Payroll-NAME, each with its ratios in the table, so that before and after meet the same
# machine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
# One X server for the whole run.
if [ -z "${STARTUP_IN_XVFB:-}" ]; then
  STARTUP_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$@"
fi
runs=${1:-15}
shift || true
environments=("$@")
[ ${#environments[@]} -gt 0 ] || environments=(bare gnome qt6ct)
build="$(cd "${BUILD_DIR:-$here/build}" && pwd)"
cmake --build "$build" --target Payroll empty_window startup_bench >/dev/null

plugins=/usr/lib/x86_64-linux-gnu/qt6/plugins/platformthemes
for program in galculator speedcrunch xcalc; do
  command -v "$program" >/dev/null || { echo "$program is missing: scripts/setup.sh test" >&2; exit 2; }
done
for environment in "${environments[@]}"; do
  case "$environment" in
    bare) ;;
    gnome) plugin=libqgtk3.so ;;
    qt6ct) plugin=libqt6ct.so ;;
    *) echo "unknown environment: $environment (bare, gnome, qt6ct)" >&2; exit 2 ;;
  esac
  if [ "$environment" != bare ] && [ ! -e "$plugins/$plugin" ]; then
    echo "$plugins/$plugin is missing: scripts/setup.sh test" >&2
    exit 2
  fi
done

others=()
if [ -n "${PAYROLL_BEFORE:-}" ]; then others+=("before=$PAYROLL_BEFORE"); fi
read -r -a compared <<<"${PAYROLL_COMPARE:-}"
others+=("${compared[@]}")
for other in "${others[@]}"; do
  [ -x "${other#*=}" ] || { echo "not a program: ${other#*=}" >&2; exit 2; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of its own, so that no configuration of the user's changes what the programs load.
mkdir -p "$work/home" "$work/payroll" "$work/runtime"
chmod 700 "$work/runtime"

run_environment() {
  local theme=() builds=()
  case "$1" in
    gnome) theme=(XDG_CURRENT_DESKTOP=GNOME) ;;
    qt6ct) theme=(QT_QPA_PLATFORMTHEME=qt6ct) ;;
  esac
  for other in "${others[@]}"; do
    builds+=("Payroll-${other%%=*}=cd '$work/payroll' && exec '${other#*=}'")
  done
  env -u XDG_CURRENT_DESKTOP -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE -u XDG_CONFIG_HOME \
    -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" \
    "${theme[@]}" QT_QPA_PLATFORM=xcb \
    "$build/bench/startup_bench" "$runs" \
    "Payroll=cd '$work/payroll' && exec '$build/ui/Payroll'" \
    "${builds[@]}" \
    "empty-Qt=exec '$build/bench/empty_window'" \
    "Qt-one-label=exec '$build/bench/empty_window' --text" \
    "galculator=exec galculator" \
    "SpeedCrunch=exec speedcrunch" \
    "xcalc=exec xcalc"
}

for environment in "${environments[@]}"; do
  echo "== $environment"
  run_environment "$environment" | tee "$work/$environment.txt"
done

# The aims: Payroll within 1.10 of an empty Qt window; galculator at least 1.30 and
# SpeedCrunch at least 2.2 times Payroll's time; Payroll's peak memory until the first paint
# no more than galculator's. The peak half a second after the paint is shown beside it.
echo
printf '%-17s %-25s %-25s %-25s %-25s %s\n' environment "Payroll/empty-Qt time" \
  "galculator/Payroll time" "SpeedCrunch/Payroll time" "Payroll/galculator memory" "(settled)"
for environment in "${environments[@]}"; do
  for payroll in Payroll "${others[@]/#/Payroll-}"; do
    payroll=${payroll%%=*}
    awk -v name="$environment${payroll#Payroll}" -v payroll="$payroll" '
      / median time to painted window / { time[$1] = $7; memory[$1] = $11; settled[$1] = $13 }
      function show(value, aim, low) {
        return sprintf("%5.2f (aim %s %4.2f) %-4s", value, low ? ">=" : "<=", aim,
                       (low ? value >= aim : value <= aim) ? "met" : "MISS")
      }
      END {
        printf "%-17s %-25s %-25s %-25s %-25s %5.2f\n", name,
          show(time[payroll] / time["empty-Qt"], 1.10, 0),
          show(time["galculator"] / time[payroll], 1.30, 1),
          show(time["SpeedCrunch"] / time[payroll], 2.2, 1),
          show(memory[payroll] / memory["galculator"], 1.00, 0),
          settled[payroll] / settled["galculator"]
      }' "$work/$environment.txt"
  done
done

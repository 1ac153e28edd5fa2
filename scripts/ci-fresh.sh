#!/usr/bin/env bash
# Runs CI as a fresh two-core machine runs it: .ci/run in a fresh clone of this clone's HEAD
# (what is committed, nothing else), beside the shared folder as CI lays it, pinned to two
# processors, with the Windows Qt's cache folder moved aside so that only the shared CI
# cache can supply Qt. The cache folder is put back afterwards. Each stage's time is in the
# log .ci/run prints; the whole time is the last line.
#
#   scripts/ci-fresh.sh [CPUS]      CPUS for taskset, 0,1 unless given
#
# PAYROLL_QT_SEED=/nonexistent scripts/ci-fresh.sh measures it with no cache at all: the
# Windows Qt is then built from source. PAYROLL_QT_CACHE=FOLDER keeps this run's Qt in an
# empty folder of its own (so that two runs side by side do not share one). The packages
# cannot be taken away here: a machine that lacks them adds the time of setup.sh ci.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cpus=${1:-0,1}
cache=${PAYROLL_QT_CACHE:-/var/cache/talvex-payroll}
shared="$(dirname "$root")/shared"

work=$(mktemp -d /tmp/ci-fresh.XXXXXX)
# Open to every user, as a clone's folder is: the tests run programs as the user nobody.
chmod 755 "$work"
aside=
restore() {
  if [ -n "$aside" ]; then
    rm -rf "$cache"
    mv "$aside" "$cache"
  fi
  rm -rf "$work"
}
trap restore EXIT
if [ -e "$cache" ]; then
  aside="$cache.aside-$$"
  mv "$cache" "$aside"
fi

git clone -q "$root" "$work/main"
if [ -d "$shared" ]; then ln -s "$shared" "$work/shared"; fi
echo "ci-fresh: $(git -C "$work/main" log -1 --format='%h %s' | cut -c1-80), on processors $cpus"
start=$SECONDS
status=0
(cd "$work/main" && CI=true taskset -c "$cpus" bash .ci/run </dev/null) || status=$?
echo "ci-fresh: .ci/run exited $status after $((SECONDS - start)) s"
exit "$status"

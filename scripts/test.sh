#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test under Wine.
# Extra arguments go to ctest (for example: -R orvutil).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD_DIR:-$root/build}
export ORV_BUILD_DIR=$build
# ORV_NO_BUILD=1 runs the tests of the build as it stands.
[ -n "${ORV_NO_BUILD:-}" ] || bash "$root/scripts/build.sh"
source "$root/tests/rig/rig.sh"
# Set first: a start that fails half-way leaves nothing running either.
trap rig_stop EXIT
rig_start "$build" tests
rig_install "$build"
rig_snapshot "$build"
out=$RIG_LOG_DIR/ctest.out
# ctest starts the longest entries first from the times of the build's
# earlier runs; a build that has run none starts from the times kept with
# the sources (a run's Testing/Temporary/CTestCostData.txt), not in the
# order the entries were declared, which would leave long ones for the end.
costs=$build/Testing/Temporary/CTestCostData.txt
if [ ! -s "$costs" ]; then
    mkdir -p "$(dirname "$costs")"
    cp "$root/tests/rig/entry-times.txt" "$costs"
fi
# The entries mostly wait for programs under Wine (a quiet 8-core machine
# stays near a load of 4 with 8 of them running): half as many again as
# there are cores keeps it busy. A -j of the caller's comes later and wins.
slots=$(($(nproc) * 3 / 2))
rc=0
ctest --test-dir "$build" -j "$slots" --output-on-failure "$@" | tee "$out" || rc=$?
# The tests by time taken, slowest first, so that slow ones stand out.
echo
echo "Time per test (slowest first):"
sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 \1/p' "$out" |
    sort -rn | awk '{ printf "  %7.2f s  %s\n", $1, $2 }'
exit "$rc"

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
rig_start "$build"
trap rig_stop EXIT
rig_install "$build"
ctest --test-dir "$build" -j "$(nproc)" --output-on-failure --timeout 600 "$@"

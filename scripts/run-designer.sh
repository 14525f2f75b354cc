#!/usr/bin/env bash
# Installs what is missing, builds, and starts the label designer under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD_DIR:-$root/build}
export ORV_BUILD_DIR=$build
bash "$root/scripts/build.sh"
source "$root/tests/rig/rig.sh"
ORV_KEEP_DISPLAY=1 rig_start "$build"
trap rig_stop EXIT
rig_install "$build"
if [ -f "$RIG_PROGRAM_DIR/ORVWIN.EXE" ]; then
    /usr/lib/wine/wine64 "$RIG_PROGRAM_DIR/ORVWIN.EXE" "$@"
else
    echo "The designer is not built yet. Built so far, in $RIG_PROGRAM_DIR:"
    ls "$RIG_PROGRAM_DIR"
    echo "Run scripts/test.sh to exercise them."
fi

#!/usr/bin/env bash
# Installs what is missing, builds, and starts the label designer under Wine.
# Unless --no-printer is given, a simulated printer (model 0x8000) stands
# behind COM9 and is installed as the printer; the labels it prints are kept
# as PNG images in <build>/printed-labels, numbered on from the labels of
# earlier runs, which stay. The label catalogue an installer
# leaves behind is put in place first. It runs in the build's prefix
# (build/wineprefix), which keeps what the sessions store; the tests run in a
# prefix of their own (tests/rig/rig.sh).
#   scripts/run-designer.sh [--no-printer] [designer arguments ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD_DIR:-$root/build}
export ORV_BUILD_DIR=$build
printer=1
args=()
for a in "$@"; do
    case $a in
    --no-printer) printer=0 ;;
    *) args+=("$a") ;;
    esac
done
bash "$root/scripts/build.sh"
source "$root/tests/rig/rig.sh"
ORV_KEEP_DISPLAY=1 rig_start "$build"
sim_pid=
stop_all() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rig_stop
}
trap stop_all EXIT
rig_install "$build"
# What the installer leaves in the public data folder: the label catalogue
# with its label type 1, without which the designer ends at start-up.
"$RIG_WINE" "$build/bin/designer_setup_testtool.exe"
if [ "$printer" = 1 ]; then
    labels=$build/printed-labels
    mkdir -p "$labels"
    /usr/bin/python3 "$root/tools/printersim/printersim.py" run --model 0x8000 --com 9 \
        --out "$labels" --png --log "$labels/printer.log" >"$labels/printer.out" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
        grep -q '^ready' "$labels/printer.out" 2>/dev/null && break
        sleep 0.1
    done
    grep -q '^ready' "$labels/printer.out" || { cat "$labels/printer.out"; exit 1; }
    "$RIG_WINE" "$build/bin/designer_setup_testtool.exe" 0x8000 COM9
    echo "Printed labels are kept in $labels"
fi
if [ -f "$RIG_PROGRAM_DIR/ORVWIN.EXE" ]; then
    "$RIG_WINE" "$RIG_PROGRAM_DIR/ORVWIN.EXE" ${args[@]+"${args[@]}"}
else
    echo "The designer is not built yet. Built so far, in $RIG_PROGRAM_DIR:"
    ls "$RIG_PROGRAM_DIR"
    echo "Run scripts/test.sh to exercise them."
fi

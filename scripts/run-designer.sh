#!/usr/bin/env bash
# Installs what is missing, builds, and starts the label designer under Wine.
# Unless --no-printer is given, a simulated printer (model 0x8000) stands
# behind COM9 and is installed as the printer; the labels it prints are kept
# as PNG images in <build>/printed-labels, numbered on from the labels of
# earlier runs, which stay. The label catalogue an installer
# leaves behind is put in place first. It runs in the build's prefix
# (build/wineprefix), which keeps what the sessions store; the tests run in a
# prefix of their own (tests/rig/rig.sh).
# Without DISPLAY the designer gets a screen of its own (Xvfb), which the run
# names. One run per build folder: while one runs, another brings its
# designer forward (the designer's own second start does) and ends. What a
# run starts ends with it, however it ends. ORV_NO_BUILD=1 skips the build.
#   scripts/run-designer.sh [--no-printer] [designer arguments ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD_DIR:-$root/build}
export ORV_BUILD_DIR=$build
printer=1
args=()
user=
for a in "$@"; do
    case $a in
    --no-printer) printer=0 ;;
    *)
        args+=("$a")
        # The designer's marks are per user: a second start must name the same.
        if [[ ${a^^} == /USER=* ]]; then user=$a; fi
        ;;
    esac
done
source "$root/tests/rig/rig.sh"
rig_wine_env
program_dir="$build/wineprefix/drive_c/Program Files/Orvane Printer"

# The run that holds this build folder's designer: its pid, the display once
# its designer's window is up (empty before and once it ends), and the
# designer's /USER switch, one a line; read and written under the lock.
mkdir -p "$build"
run_file=$build/designer.run
run_lock=$build/designer.lock
read_run() {
    run_pid= run_display= run_user=
    { read -r run_pid; read -r run_display; read -r run_user; } 2>/dev/null <"$run_file" || true
    [ -n "$run_pid" ] && [ "$run_pid" != $$ ] &&
        tr '\0' ' ' <"/proc/$run_pid/cmdline" 2>/dev/null | grep -q 'run-designer\.sh'
}
running=$(
    (
        flock 8
        if read_run; then
            printf '%s\n%s\n%s\n' "$run_pid" "$run_display" "$run_user"
        else
            printf '%s\n\n%s\n' $$ "$user" >"$run_file"
        fi
    ) 8>>"$run_lock"
)
if [ -n "$running" ]; then
    { read -r run_pid; read -r run_display; } <<<"$running" || true
    if [ -z "$run_display" ]; then
        echo "The designer is already starting (scripts/run-designer.sh, process $run_pid); that run names its display."
        exit 0
    fi
    # The designer's second start brings the running one forward and ends;
    # the run that holds it ends only once this start is done.
    brought=0
    (
        flock -s 8
        read_run && [ -n "$run_display" ] || exit 1
        DISPLAY=$run_display WINEPREFIX=$build/wineprefix \
            "$RIG_WINE" "$program_dir/ORVWIN.EXE" ${run_user:+"$run_user"} 8>&- </dev/null >/dev/null 2>&1 || true
    ) 8>>"$run_lock" || brought=$?
    if [ "$brought" != 0 ]; then
        echo "The designer of scripts/run-designer.sh (process $run_pid) has just ended; start again."
        exit 0
    fi
    echo "The designer is already running (scripts/run-designer.sh, process $run_pid) on DISPLAY=$run_display;" \
        "brought it forward."
    [ ${#args[@]} -eq 0 ] || echo "The arguments of this run were not used."
    exit 0
fi

sim_pid=
stop_all() {
    trap '' INT TERM HUP
    # No second start begins after this, and one under way is waited for.
    (
        flock 8
        [ "$(head -n 1 "$run_file" 2>/dev/null)" != $$ ] || rm -f "$run_file"
    ) 8>>"$run_lock"
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
    fi
    rig_stop
}
# Set before anything starts: a start that fails half-way ends what it
# started too. Ctrl+C, a closed terminal and SIGTERM end the run the same way.
trap stop_all EXIT
trap 'exit 130' INT
trap 'exit 129' HUP
trap 'exit 143' TERM

[ -n "${ORV_NO_BUILD:-}" ] || bash "$root/scripts/build.sh"
ORV_KEEP_DISPLAY=1 rig_start "$build"
if [ -n "${RIG_XVFB_PID:-}" ]; then
    echo "The designer runs on DISPLAY=$DISPLAY, a screen of its own (Xvfb) that no monitor shows; it ends with this run."
    echo "To see it: DISPLAY=$DISPLAY import -window root designer.png (a picture of that screen)."
    echo "To work in it on your own screen: run this command with DISPLAY set to that screen."
else
    echo "The designer runs on DISPLAY=$DISPLAY."
fi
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
    # In the background, so that a signal ends the run at once.
    "$RIG_WINE" "$RIG_PROGRAM_DIR/ORVWIN.EXE" ${args[@]+"${args[@]}"} &
    designer=$!
    # A second run brings the designer forward only once its window is up:
    # before that, the designer's second start would be a designer of its own.
    window="$build/bin/rig_window.exe"
    while [ -f "$window" ] && kill -0 "$designer" 2>/dev/null &&
        ! "$RIG_WINE" "$window" ORVWIN_Main </dev/null >/dev/null 2>&1; do
        sleep 0.5
    done
    if kill -0 "$designer" 2>/dev/null; then
        (
            flock 8
            printf '%s\n%s\n%s\n' $$ "$DISPLAY" "$user" >"$run_file"
        ) 8>>"$run_lock"
    fi
    wait "$designer"
else
    echo "The designer is not built yet. Built so far, in $RIG_PROGRAM_DIR:"
    ls "$RIG_PROGRAM_DIR"
    echo "Run scripts/test.sh to exercise them."
fi

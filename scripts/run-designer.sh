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
# run starts ends with it, however it ends. Closing the designer leaves the
# print manager to print the jobs it holds, then the run ends; a run ended
# from outside ends the print manager as a session end does, which keeps its
# unfinished jobs for its next start. A run killed outright (kill -9) is
# cleared up by the next one, which names a designer it left.
# ORV_NO_BUILD=1 skips the build.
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

# The run that holds this build folder's designer, one a line: its pid, the
# display once its designer's window is up (empty before, "-" once the
# designer has ended and its print manager finishes),
# the designer's /USER switch, the mark that every process the run starts
# carries in its environment, and the run's display from its start; read and
# written under the lock.
mkdir -p "$build"
run_file=$build/designer.run
run_lock=$build/designer.lock
mark=ORV_DESIGNER_MARK=$$.$(date +%s%N)
screen=
read_run() {
    run_pid='' run_display='' run_user='' run_mark='' run_screen=
    {
        read -r run_pid
        read -r run_display
        read -r run_user
        read -r run_mark
        read -r run_screen
    } 2>/dev/null <"$run_file" || true
    [ -n "$run_pid" ] && [ "$run_pid" != $$ ] &&
        tr '\0' ' ' 2>/dev/null <"/proc/$run_pid/cmdline" | grep -q 'run-designer\.sh'
}
write_run() {
    printf '%s\n%s\n%s\n%s\n%s\n' $$ "$1" "$user" "$mark" "$screen" >"$run_file"
}

# "pid command line" of every process whose environment holds the mark.
marked() {
    /usr/bin/python3 - "$1" <<'PY'
import os
import sys
want = sys.argv[1].encode()
for pid in os.listdir('/proc'):
    if not pid.isdigit() or int(pid) in (os.getpid(), os.getppid()):
        continue
    try:
        with open('/proc/%s/environ' % pid, 'rb') as f:
            if want not in f.read().split(b'\0'):
                continue
        with open('/proc/%s/cmdline' % pid, 'rb') as f:
            print(pid, f.read().replace(b'\0', b' ').decode('utf-8', 'replace').strip())
    except OSError:
        pass
PY
}

# The pids among "pid command line" lines whose command matches.
pids_of() {
    awk -v re="$1" 'tolower($0) ~ re { printf "%s%s", sep, $1; sep = " " }'
}

# The print manager ends as at the end of a session: it asks nothing and
# keeps the jobs it has not printed, which it prints at its next start.
end_print_manager_session() {
    mkdir -p "$build/rig-logs"
    DISPLAY=$1 WINEPREFIX=$build/wineprefix timeout 60 \
        "$RIG_WINE" "$build/bin/PMSEND.EXE" --end-session-within 10000 </dev/null \
        >>"$build/rig-logs/print-manager-end.log" 2>&1 || true
}

# A run ended outright (kill -9) leaves what it started running, its trap
# never ran. Its designer may hold unsaved work, so it is only named; once
# none is left, the rest goes: the print manager as at a session end, the
# Wine server with the prefix's programs, the display and the simulator.
clear_killed_run() {
    ! read_run || return 0
    [ -n "$run_mark" ] || return 0
    local left designer where
    left=$(marked "$run_mark")
    [ -n "$left" ] || return 0
    where=${run_screen:-$run_display}
    designer=$(pids_of 'orvwin\.exe' <<<"$left")
    if [ -n "$designer" ]; then
        echo "An earlier run of this command (process $run_pid) was ended outright, and its designer" \
            "(process $designer) still runs on DISPLAY=${where:-?}; it may hold unsaved work."
        if [ -n "$(pids_of '^[0-9]+ xvfb' <<<"$left")" ]; then
            echo "That display is a screen of its own (Xvfb) that no monitor shows:" \
                "DISPLAY=$where import -window root designer.png takes a picture of it."
        fi
        echo "Save your work there and close the designer, or end it without saving: kill $designer"
        echo "Then run this command again: it ends what else that run left (its display, printer simulator and Wine server)."
        return 1
    fi
    echo "An earlier run of this command (process $run_pid) was ended outright; ending what it left:"
    if [ -n "$(pids_of 'orvpm\.exe' <<<"$left")" ]; then
        echo "  its print manager, as at the end of a session: the jobs it has not printed are kept and print at its next start;"
        end_print_manager_session "$where"
    fi
    if [ -n "$(pids_of 'wineserver' <<<"$left")" ]; then
        echo "  its Wine server and the programs in its prefix;"
        WINEPREFIX=$build/wineprefix "$WINESERVER" -k >/dev/null 2>&1 || true
    fi
    local pids _
    for _ in $(seq 50); do
        pids=$(marked "$run_mark" | pids_of '.')
        [ -n "$pids" ] || break
        # shellcheck disable=SC2086
        kill $pids 2>/dev/null || true
        sleep 0.1
    done
    # shellcheck disable=SC2086
    [ -z "$pids" ] || kill -9 $pids 2>/dev/null || true
    echo "  its display${where:+ $where} and printer simulator."
}
( flock 8 && clear_killed_run ) 8>>"$run_lock" || exit 1

running=$(
    (
        flock 8
        if read_run; then
            printf '%s\n%s\n%s\n' "$run_pid" "$run_display" "$run_user"
        else
            write_run ''
        fi
    ) 8>>"$run_lock"
)
if [ -n "$running" ]; then
    { read -r run_pid; read -r run_display; } <<<"$running" || true
    if [ -z "$run_display" ]; then
        echo "The designer is already starting (scripts/run-designer.sh, process $run_pid); that run names its display."
        exit 0
    fi
    if [ "$run_display" = - ]; then
        echo "The designer of scripts/run-designer.sh (process $run_pid) has ended and its print manager prints" \
            "the jobs it holds; start again once that run has ended."
        exit 0
    fi
    # The designer's second start brings the running one forward and ends;
    # the run that holds it ends only once this start is done.
    brought=0
    (
        flock -s 8
        read_run && [ -n "$run_display" ] && [ "$run_display" != - ] || exit 1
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
# Everything the run starts from here on carries the mark, Wine's processes
# too, so that a next run finds it should this one be killed outright.
export "${mark?}"

sim_pid=
stop_all() {
    trap '' INT TERM HUP
    # No second start begins after this, and one under way is waited for.
    (
        flock 8
        [ "$(head -n 1 "$run_file" 2>/dev/null)" != $$ ] || rm -f "$run_file"
    ) 8>>"$run_lock"
    if [ -n "${RIG_SERVER_PREFIX:-}" ] && [ -n "$(marked "$mark" | pids_of 'orvpm\.exe')" ]; then
        echo "Ending the print manager as at the end of a session: the jobs it has not printed are kept and print at its next start."
        end_print_manager_session "$DISPLAY"
    fi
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
# Ctrl+C at the terminal goes to its foreground process group, which would
# end the display, the simulator and the print manager at once, before this
# run ends the print manager as a session end does: what runs in the
# background runs in a group of its own (job control), and only this run
# takes the Ctrl+C.
set -m
ORV_KEEP_DISPLAY=1 rig_start "$build"
set +m
screen=$DISPLAY
(
    flock 8
    write_run ''
) 8>>"$run_lock"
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
catalogue="$WINEPREFIX/drive_c/ProgramData/Orvane Printer/OrvLabels.xml"
if ! said=$("$RIG_WINE" "$build/bin/designer_setup_testtool.exe" 2>&1); then
    [ -z "$said" ] || printf '%s\n' "$said" | tr -d '\r'
    if [ -d "$catalogue" ]; then
        what="is a folder, not a file"
    else
        what="cannot be read or written as a label catalogue"
    fi
    echo "The label catalogue $catalogue (C:\\ProgramData\\Orvane Printer\\OrvLabels.xml of the designer's prefix)" \
        "$what, so its label type 1 is not in place and the designer cannot start."
    echo "Move it away and run this command again, which then puts a new catalogue in place" \
        "(label types added to the old one are not in it):"
    echo "  mv \"$catalogue\" \"$catalogue.bad\""
    exit 1
fi
if [ "$printer" = 1 ]; then
    labels=$build/printed-labels
    mkdir -p "$labels"
    set -m
    /usr/bin/python3 "$root/tools/printersim/printersim.py" run --model 0x8000 --com 9 \
        --out "$labels" --png --log "$labels/printer.log" >"$labels/printer.out" 2>&1 &
    sim_pid=$!
    set +m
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
    set -m
    "$RIG_WINE" "$RIG_PROGRAM_DIR/ORVWIN.EXE" ${args[@]+"${args[@]}"} &
    designer=$!
    set +m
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
            write_run "$DISPLAY"
        ) 8>>"$run_lock"
    fi
    designer_rc=0
    wait "$designer" || designer_rc=$?
    # No second run brings forward a designer that has ended (its second
    # start would be a designer of its own).
    (
        flock 8
        write_run -
    ) 8>>"$run_lock"
    # The jobs the designer handed over print before the run ends: the print
    # manager ends by itself once it has printed them (its idle exit).
    manager=$(marked "$mark" | pids_of 'orvpm\.exe')
    if [ "$printer" = 1 ] && [ -n "$manager" ]; then
        echo "The designer has ended; the print manager prints the jobs it still holds into $labels" \
            "and ends by itself, and this run with it (its questions show on DISPLAY=$DISPLAY)."
        echo "Ctrl+C ends it now: the jobs it has not printed are kept and print at its next start."
        for pid in $manager; do
            while kill -0 "$pid" 2>/dev/null; do
                sleep 0.5
            done
        done
        echo "The print manager has printed its jobs and ended."
    fi
    exit "$designer_rc"
else
    echo "The designer is not built yet. Built so far, in $RIG_PROGRAM_DIR:"
    ls "$RIG_PROGRAM_DIR"
    echo "Run scripts/test.sh to exercise them."
fi

# Test rig: sourced by scripts/test.sh and scripts/run-designer.sh.
# One private Wine prefix in the build tree, one Xvfb display that the X
# server picks itself, one wineserver kept alive for the run, and clean-up of
# exactly what the rig started. Several builds can run their rigs side by side.

# Bump when the prefix settings below change: older prefixes get them applied.
RIG_PREFIX_VERSION=5

rig_fail() {
    echo "rig: $*" >&2
    return 1
}

# rig_start BUILD [tests]
# The designer's run (scripts/run-designer.sh) and programs run by hand use
# the build's prefix, BUILD/wineprefix, which keeps what the user's sessions
# store (settings, the library, the label type a print manager took). The
# tests never see it: "tests" gives the run a prefix of its own,
# BUILD/test-prefix, made afresh for each run from BUILD/prefix-template,
# a prefix that no program of the suite has run in. Both are copies of the
# template, which alone is made by wineboot.
rig_start() {
    local build=$1 use=${2:-designer}
    export ORV_BUILD_DIR=$build
    rig_wine_env
    RIG_LOG_DIR=$build/rig-logs
    mkdir -p "$RIG_LOG_DIR"
    if [ -z "${ORV_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
        rig_xvfb || return 1
    fi
    RIG_TEMPLATE=$build/prefix-template
    rig_prefix "$RIG_TEMPLATE" || return 1
    if [ "$use" = tests ]; then
        export WINEPREFIX=$build/test-prefix
        # A server an earlier run left (a run killed outright) goes first.
        [ ! -d "$WINEPREFIX" ] || "$WINESERVER" -k >/dev/null 2>&1 || true
        rm -rf "$WINEPREFIX"
        rig_clone "$RIG_TEMPLATE" "$WINEPREFIX" || return 1
    else
        export WINEPREFIX=$build/wineprefix
        if [ ! -f "$WINEPREFIX/.orv-ready" ]; then
            rm -rf "$WINEPREFIX"
            rig_clone "$RIG_TEMPLATE" "$WINEPREFIX" || return 1
        fi
        rig_prefix "$WINEPREFIX" || return 1
    fi
    # The server stays up for the run; its output (object dumps when a pty it
    # holds hangs up) goes to its own log, never into the test log. A server
    # that already runs there is another's (a run that was killed): it is
    # left alone, and so is what runs in it. The dumps of a run can be tens
    # of megabytes: past 64 MB the log makes way for a new one (one old log
    # kept), so that runs in one build folder never fill the disk.
    local server_log=$RIG_LOG_DIR/wineserver.log
    if [ -f "$server_log" ] && [ "$(stat -c %s "$server_log")" -gt $((64 << 20)) ]; then
        mv -f "$server_log" "$server_log.old"
    fi
    "$WINESERVER" -p >>"$server_log" 2>&1 ||
        rig_fail "a Wine server already runs in $WINEPREFIX; end it first:" \
            "WINEPREFIX=$WINEPREFIX $WINESERVER -k" || return 1
    RIG_SERVER_PREFIX=$WINEPREFIX
    # Start Wine's own background processes now, detached from our output,
    # so that ctest never waits on a pipe they inherited: the services, and
    # the desktop process that the first program to touch the desktop would
    # otherwise start with that test's output (ctest then waits for it).
    # Wine ends an unused desktop within seconds, so a small program of ours
    # holds it for the run.
    "$RIG_WINE" cmd /c exit </dev/null >/dev/null 2>&1 || true
    if [ -f "$build/bin/rig_desktop.exe" ]; then
        "$RIG_WINE" "$build/bin/rig_desktop.exe" </dev/null >/dev/null 2>&1 &
        RIG_DESKTOP_PID=$!
    fi
    "$RIG_WINE" rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 || true
}

# Wine as the rig runs it (the programs' own prefix and display aside).
rig_wine_env() {
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINESERVER=/usr/lib/wine/wineserver
    RIG_WINE=/usr/lib/wine/wine64
}

# Makes the prefix (wineboot) when it is missing and applies the settings
# below when it has an older version of them.
rig_prefix() {
    local prefix=$1 ready
    ready=$(cat "$prefix/.orv-ready" 2>/dev/null || true)
    [ "$ready" != "$RIG_PREFIX_VERSION" ] || return 0
    (
        export WINEPREFIX=$prefix
        if [ -z "$ready" ]; then
            rm -rf "$WINEPREFIX"
            "$RIG_WINE" wineboot -i >>"$RIG_LOG_DIR/wineboot.log" 2>&1 || true
            "$WINESERVER" -w
        fi
        rig_prefix_settings || exit 1
        echo "$RIG_PREFIX_VERSION" >"$WINEPREFIX/.orv-ready"
    )
}

# A copy of a prefix (Wine's system files linked, the rest copied).
rig_clone() {
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/orvrig.py" snapshot "$1" "$2" ||
        rig_fail "no copy of $1 at $2"
}

# Xvfb picks a free display number itself (-displayfd), so two runs never
# race for one; a server that does not come up stops the run.
rig_xvfb() {
    local numfile=$RIG_LOG_DIR/xvfb.display
    rm -f "$numfile"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp \
        3>"$numfile" >"$RIG_LOG_DIR/xvfb.log" 2>&1 &
    RIG_XVFB_PID=$!
    local deadline=$((SECONDS + 20))
    while [ ! -s "$numfile" ] || ! grep -q '^[0-9][0-9]*$' "$numfile"; do
        if ! kill -0 "$RIG_XVFB_PID" 2>/dev/null; then
            RIG_XVFB_PID=
            rig_fail "Xvfb did not start:" "$(tail -5 "$RIG_LOG_DIR/xvfb.log")"
            return 1
        fi
        if [ $SECONDS -ge $deadline ]; then
            rig_fail "Xvfb gave no display number within 20 s"
            return 1
        fi
        sleep 0.05
    done
    export DISPLAY=:$(cat "$numfile")
}

# Settings of the prefix, applied once and read back:
# - the real fonts the designer and the golden renders rely on, with Arial,
#   Times New Roman and Courier New mapped to the Liberation faces;
# - X11 "Managed" off: the test display has no window manager, and hiding a
#   managed window waits about two seconds for one;
# - no debugger on an unhandled exception: Wine's starts winedbg, which
#   waits on the display for a click nobody gives; a program that faults now
#   ends at once (exit code 5 for an access violation) with its output.
#   ("false" is no Windows program, so the debugger's start fails.)
rig_prefix_settings() {
    # Wine links the user's Documents, Desktop and the like to the host's
    # home folder, which every prefix on the machine shares: the designer's
    # library there would be held by another run's tests. Real folders keep
    # each prefix to itself.
    local link
    for link in "$WINEPREFIX"/drive_c/users/*/*; do
        if [ -L "$link" ]; then
            rm -f "$link" && mkdir -p "$link"
        fi
        [ ! -L "$link" ] || { rig_fail "the prefix still links $link to the host"; return 1; }
    done
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    cp -f /usr/share/fonts/truetype/liberation2/*.ttf "$fonts/" ||
        rig_fail "Liberation fonts missing (fonts-liberation2)" || return 1
    # Wine's own faces (Marlett draws the caption buttons, Tahoma is the
    # dialog face): this Wine does not find them in its data folder.
    [ -f /usr/share/wine/fonts/marlett.ttf ] ||
        rig_fail "Wine's fonts missing (fonts-wine)" || return 1
    cp -f /usr/share/wine/fonts/*.ttf /usr/share/wine/fonts/*.fon "$fonts/" || return 1
    # The file lies on drive C so that regedit finds it by its Windows name.
    cat >"$WINEPREFIX/drive_c/orv-rig.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial"="Liberation Sans"
"Times New Roman"="Liberation Serif"
"Courier New"="Liberation Mono"

[HKEY_CURRENT_USER\Software\Wine\X11 Driver]
"Managed"="N"

[HKEY_LOCAL_MACHINE\Software\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"="false"

[HKEY_LOCAL_MACHINE\Software\Wow6432Node\Microsoft\Windows NT\CurrentVersion\AeDebug]
"Debugger"="false"
REG
    "$RIG_WINE" regedit /S 'C:\orv-rig.reg' >>"$RIG_LOG_DIR/wineboot.log" 2>&1
    # regedit exits 0 even when it cannot read the file: read every value back.
    local got
    got=$("$RIG_WINE" reg query 'HKCU\Software\Wine\Fonts\Replacements' 2>/dev/null | tr -d '\r')
    local pair
    for pair in "Arial=Liberation Sans" "Times New Roman=Liberation Serif" "Courier New=Liberation Mono"; do
        if ! grep -qE "^ +${pair%%=*} +REG_SZ +${pair#*=}\$" <<<"$got"; then
            rig_fail "font replacement ${pair%%=*} -> ${pair#*=} not in the prefix:" "$got"
            return 1
        fi
    done
    got=$("$RIG_WINE" reg query 'HKCU\Software\Wine\X11 Driver' /v Managed 2>/dev/null | tr -d '\r')
    grep -qE '^ +Managed +REG_SZ +N$' <<<"$got" ||
        rig_fail "X11 Managed=N not in the prefix:" "$got" || return 1
    got=$("$RIG_WINE" reg query 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger 2>/dev/null | tr -d '\r')
    grep -qE '^ +Debugger +REG_SZ +false$' <<<"$got" ||
        rig_fail "no debugger switched off in the prefix:" "$got" || return 1
    "$WINESERVER" -w
}

# Puts the programs and libraries a user gets (the build's program-files.txt)
# into the one program folder; the tests' tools and benchmarks stay in the
# build folder, where the tests find them. Programs and libraries an earlier
# install left there that are not the user's go away; other files stay.
rig_install() {
    local build=$1
    local list="$build/program-files.txt"
    [ -f "$list" ] || rig_fail "$list missing: configure the build again" || return 1
    RIG_PROGRAM_DIR="$WINEPREFIX/drive_c/Program Files/Orvane Printer"
    mkdir -p "$RIG_PROGRAM_DIR"
    local f name
    for f in "$RIG_PROGRAM_DIR"/*; do
        name=$(basename "$f")
        case ${name,,} in
        *.exe | *.dll) grep -qxF "$name" "$list" || rm -f "$f" ;;
        esac
    done
    while IFS= read -r name; do
        # A module not built (yet) is left out.
        [ -n "$name" ] && [ -f "$build/bin/$name" ] || continue
        cp -f "$build/bin/$name" "$RIG_PROGRAM_DIR/" || return 1
    done <"$list"
}

# A copy of the prefix as the run finds it, before any test has changed it:
# the tests that run in a rig of their own (own_rig in orvrig.py) are copied
# from it, so that what a test of the run's rig sets up for a while (an
# administrator file, a replaced catalogue, a formats library in the program
# folder) never comes with them.
rig_snapshot() {
    local build=$1
    RIG_SNAPSHOT=$build/rig-snapshot
    rm -rf "$RIG_SNAPSHOT"
    mkdir -p "$RIG_SNAPSHOT"
    rig_clone "$WINEPREFIX" "$RIG_SNAPSHOT/wineprefix" || return 1
    export ORV_RIG_SNAPSHOT=$RIG_SNAPSHOT/wineprefix
}

# Ends what rig_start started: the desktop holder and the Xvfb of this run,
# by their pids, and the wineserver it kept up (with it the prefix's Windows
# processes); and the copy rig_snapshot took. Also after a start that failed
# half-way: then only what was up by then.
rig_stop() {
    if [ -n "${RIG_DESKTOP_PID:-}" ]; then
        kill "$RIG_DESKTOP_PID" >/dev/null 2>&1 || true
        wait "$RIG_DESKTOP_PID" 2>/dev/null || true
        RIG_DESKTOP_PID=
    fi
    if [ -n "${RIG_SERVER_PREFIX:-}" ]; then
        WINEPREFIX=$RIG_SERVER_PREFIX "${WINESERVER:-/usr/lib/wine/wineserver}" -k >/dev/null 2>&1 || true
        RIG_SERVER_PREFIX=
    fi
    if [ -n "${RIG_XVFB_PID:-}" ]; then
        kill "$RIG_XVFB_PID" >/dev/null 2>&1 || true
        wait "$RIG_XVFB_PID" 2>/dev/null || true
        RIG_XVFB_PID=
    fi
    if [ -n "${RIG_SNAPSHOT:-}" ]; then
        rm -rf "$RIG_SNAPSHOT"
        RIG_SNAPSHOT=
    fi
}

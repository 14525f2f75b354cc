# Test rig: sourced by scripts/test.sh and scripts/run-designer.sh.
# One private Wine prefix in the build tree, one Xvfb display on a free number,
# one wineserver kept alive for the run, clean-up at the end.

rig_start() {
    local build=$1
    export ORV_BUILD_DIR=$build
    export WINEPREFIX=$build/wineprefix
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export WINESERVER=/usr/lib/wine/wineserver
    if [ -z "${ORV_KEEP_DISPLAY:-}" ] || [ -z "${DISPLAY:-}" ]; then
        local n=90
        while [ -e /tmp/.X$n-lock ] || [ -e /tmp/.X11-unix/X$n ]; do n=$((n + 1)); done
        Xvfb :$n -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
        RIG_XVFB_PID=$!
        export DISPLAY=:$n
        local i
        for i in $(seq 1 100); do
            [ -e /tmp/.X11-unix/X$n ] && break
            sleep 0.05
        done
    fi
    if [ ! -f "$WINEPREFIX/.orv-ready" ]; then
        rm -rf "$WINEPREFIX"
        /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1 || true
        "$WINESERVER" -w
        rig_fonts
        touch "$WINEPREFIX/.orv-ready"
    fi
    "$WINESERVER" -p
    # Start Wine's own background processes now, detached from our output,
    # so that ctest never waits on a pipe they inherited.
    /usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
}

# The real fonts the designer and the golden renders rely on.
rig_fonts() {
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    mkdir -p "$fonts"
    cp -f /usr/share/fonts/truetype/liberation2/*.ttf "$fonts/" 2>/dev/null || true
    cp -f /usr/share/fonts/truetype/wine/*.ttf "$fonts/" 2>/dev/null || true
    cat > "$WINEPREFIX/orv-fonts.reg" <<'REG'
REGEDIT4

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"Arial"="Liberation Sans"
"Times New Roman"="Liberation Serif"
"Courier New"="Liberation Mono"
REG
    /usr/lib/wine/wine64 regedit /S 'C:\orv-fonts.reg' >/dev/null 2>&1 || \
        /usr/lib/wine/wine64 regedit "$(/usr/lib/wine/wine64 winepath -w "$WINEPREFIX/orv-fonts.reg")" >/dev/null 2>&1 || true
    "$WINESERVER" -w
}

# Puts every built program and library into the one program folder.
rig_install() {
    local build=$1
    RIG_PROGRAM_DIR="$WINEPREFIX/drive_c/Program Files/Orvane Printer"
    mkdir -p "$RIG_PROGRAM_DIR"
    find "$build/bin" -maxdepth 1 -type f \( -iname '*.exe' -o -iname '*.dll' \) \
        ! -iname '*test*' -exec cp -f {} "$RIG_PROGRAM_DIR/" \;
}

rig_stop() {
    "${WINESERVER:-/usr/lib/wine/wineserver}" -k >/dev/null 2>&1 || true
    if [ -n "${RIG_XVFB_PID:-}" ]; then
        kill "$RIG_XVFB_PID" >/dev/null 2>&1 || true
        wait "$RIG_XVFB_PID" 2>/dev/null || true
    fi
}

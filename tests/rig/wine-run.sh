#!/usr/bin/env bash
# Runs a Windows program under Wine with the test rig's prefix.
# The rig (tests/rig/rig.sh) exports WINEPREFIX and DISPLAY; when run by hand
# this falls back to the prefix beside the build.
set -e
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${WINEPREFIX:-}" ]; then
    export WINEPREFIX=${ORV_BUILD_DIR:-$here/../../build}/wineprefix
fi
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
exec /usr/lib/wine/wine64 "$@"

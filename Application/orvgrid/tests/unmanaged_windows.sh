#!/bin/sh
# The test display has no window manager, so Wine waits up to two seconds for
# one whenever a managed window is hidden. The grid test programs run with
# unmanaged windows (a per-program Wine setting read when a program starts).
set -e
for exe in "$@"; do
    $ORV_WINE reg add "HKCU\\Software\\Wine\\AppDefaults\\$exe\\X11 Driver" /v Managed /d N /f >/dev/null
done

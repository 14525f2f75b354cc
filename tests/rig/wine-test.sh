#!/usr/bin/env bash
# Runs a test's program under Wine (wine-run.sh) for ctest and the build.
# Now and then Wine's loader ends at once with a failure and no word, before
# the program starts (seen once in a few thousand starts: 10 ms). No program
# gets through Wine's start in under 30 ms, so a failure that fast is Wine's
# and the program is started once more; anything slower is the program's.
here=$(cd "$(dirname "$0")" && pwd)
start=$(date +%s%N)
"$here/wine-run.sh" "$@"
rc=$?
if [ "$rc" -ne 0 ] && [ $((($(date +%s%N) - start) / 1000000)) -lt 30 ]; then
    echo "wine-test: Wine ended at once (exit status $rc) before $1 started; starting it again" >&2
    exec "$here/wine-run.sh" "$@"
fi
exit "$rc"

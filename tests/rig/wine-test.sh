#!/usr/bin/env bash
# Runs a test's program under Wine (wine-run.sh) for ctest and the build.
# Now and then Wine's loader ends at once with a failure and no word, before
# the program starts (seen once in a few thousand starts: 10 ms). No program
# gets through Wine's start in under 30 ms, so a failure that fast is Wine's
# and the program is started once more; anything slower is the program's.
here=$(cd "$(dirname "$0")" && pwd)
# The programs a test starts leave this script's process tree (Wine detaches
# them), so a time-out that kills the tree would leave them running in the
# run's prefix: a watcher ends every process carrying this test's mark unless
# the test ends by itself.
export ORV_ENTRY_MARK=$$.$(date +%s%N)
exec {watch}> >(exec env -u ORV_ENTRY_MARK -u ORV_RIG_MARK setsid -f /usr/bin/python3 "$here/rig_watch.py" "ORV_ENTRY_MARK=$ORV_ENTRY_MARK" \
    --unless-told >/dev/null 2>&1)
start=$(date +%s%N)
"$here/wine-run.sh" "$@" {watch}>&-
rc=$?
if [ "$rc" -ne 0 ] && [ $((($(date +%s%N) - start) / 1000000)) -lt 30 ]; then
    echo "wine-test: Wine ended at once (exit status $rc) before $1 started; starting it again" >&2
    "$here/wine-run.sh" "$@" {watch}>&-
    rc=$?
fi
echo done >&"$watch"
exit "$rc"

#!/usr/bin/env bash
# Runs every test entry (scripts/test.sh, arguments go to ctest) and, when
# each one ran and passed, keeps its time in tests/rig/entry-times.txt, in
# the form of ctest's cost file: ctest's order of starts in a build folder
# that has run nothing, and each entry's time-out (cmake/OrvBuild.cmake),
# come from it. Run it on a quiet machine: the times are quiet times.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD_DIR:-$root/build}
rc=0
bash "$root/scripts/test.sh" "$@" || rc=$?
if [ "$rc" != 0 ]; then
    echo "entry-times: the run failed (exit code $rc); $root/tests/rig/entry-times.txt is unchanged" >&2
    exit "$rc"
fi
ctest --test-dir "$build" -N | sed -nE 's/^ *Test +#[0-9]+: (.*)$/\1/p' >"$build/rig-logs/entries.txt"
/usr/bin/python3 - "$build/rig-logs/ctest.out" "$build/rig-logs/entries.txt" "$root/tests/rig/entry-times.txt" <<'PY'
import re
import sys

out, entries, kept = sys.argv[1:]
times = {}
for line in open(out, encoding='utf-8', errors='replace'):
    m = re.match(r'\s*\d+/\d+ Test +#\d+: (\S+) \.*\s*Passed\s+([0-9.]+) sec', line)
    if m:
        times[m.group(1)] = float(m.group(2))
names = [n.strip() for n in open(entries) if n.strip()]
missing = [n for n in names if n not in times]
if missing:
    sys.exit('entry-times: no passed run of %s; %s is unchanged' % (', '.join(missing), kept))
with open(kept, 'w') as f:
    for name in sorted(names):
        f.write('%s 1 %g\n' % (name, times[name]))
    f.write('---\n')
print('entry-times: %d entries kept in %s' % (len(names), kept))
PY

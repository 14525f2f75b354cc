#!/usr/bin/env bash
# Bar-code benchmark: our engines (BC1DBENCH.EXE and BC2DBENCH.EXE under
# Wine) and the zint library (ZintBench.c, a host program) on the inputs of
# BenchCases.txt, in one run; prints symbols per second and our rate over
# zint's, for encoding alone and for encoding and drawing at 300 dpi into
# the print path's 1-bit bitmap (zint: its raster), then where a drawing's
# time goes and what the metafile's drawing (screens, other contexts) costs.
#   bash Application/orvwin/barcode/tools/bcbench.sh [seconds per measurement]
# ORV_BUILD_DIR picks the build folder; ORV_NO_BUILD=1 skips the build.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../../.." && pwd)
build=${ORV_BUILD_DIR:-$root/build}
export ORV_BUILD_DIR=$build
seconds=${1:-1}
[ -n "${ORV_NO_BUILD:-}" ] || bash "$root/scripts/build.sh" >/dev/null
bash "$root/scripts/setup.sh"

zint="$build/host/zintbench"
if [ ! -x "$zint" ] || [ "$here/ZintBench.c" -nt "$zint" ]; then
    mkdir -p "$build/host"
    cc -O2 -Wall -Wextra -Werror -o "$zint" "$here/ZintBench.c" -lzint
fi

source "$root/tests/rig/rig.sh"
rig_start "$build"
out=$(mktemp -d)
trap 'rig_stop; rm -rf "$out"' EXIT

cases="$here/BenchCases.txt"
for exe in BC1DBENCH.EXE BC2DBENCH.EXE; do
    /usr/lib/wine/wine64 "$build/bin/$exe" "$seconds" <"$cases" | tr -d '\r' >>"$out/ours"
done
# zint draws at the size we drew.
awk -F'\t' 'NR == FNR { size[$1] = $4 "\t" $5; next }
            /^#/ || !($1 in size) { next }
            { print $1 "\t" $2 "\t" size[$1] }' "$out/ours" "$cases" | "$zint" "$seconds" >"$out/zint"

awk -F'\t' '
    function k(v) { return v >= 1e6 ? sprintf("%.2fM", v / 1e6) : v >= 1e3 ? sprintf("%.0fk", v / 1e3) : sprintf("%.0f", v) }
    function us(rate) { return 1e6 / rate }
    NR == FNR { ze[$1] = $2; zd[$1] = $3; zs[$1] = $4 "x" $5; next }
    $1 in ze {
        kinds[++n] = $1; enc[$1] = $2; drawn[$1] = $3; size[$1] = $4 "x" $5; measured[$1] = $6; played[$1] = $7
        er = $2 / ze[$1]; dr = $3 / zd[$1]
        if (n == 1 || er < minEnc) { minEnc = er; minEncKind = $1 }
        if (n == 1 || dr < minDraw) { minDraw = dr; minDrawKind = $1 }
    }
    END {
        print "Symbols per second, ours over zint (encode: modules only; draw: encoded and drawn at 300 dpi into the"
        print "print path'"'"'s 1-bit bitmap, zint: encoded and its raster of about the same size):"
        print ""
        print "| symbol | ours enc/s | zint enc/s | enc ratio | ours draw/s | zint draw/s | draw ratio | ours dots | zint dots |"
        print "|---|---|---|---|---|---|---|---|---|"
        for (i = 1; i <= n; ++i) {
            s = kinds[i]
            printf "| %s | %s | %s | %.2f | %s | %s | %.2f | %s | %s |\n", s, k(enc[s]), k(ze[s]), enc[s] / ze[s],
                   k(drawn[s]), k(zd[s]), drawn[s] / zd[s], size[s], zs[s]
        }
        print ""
        printf "Lowest ratios: encode %.2f (%s), encode and draw %.2f (%s).\n", minEnc, minEncKind, minDraw, minDrawKind
        print ""
        print "Where a drawing of ours goes, microseconds per symbol: encoding; laying out (a measuring call less"
        print "encoding); drawing into the print bitmap (a drawing less a measuring call); and, for comparison, a"
        print "drawing through the metafile (recorded and played into a monochrome bitmap of GDI'"'"'s own)."
        print ""
        print "| symbol | encode | lay out | draw | ours in all | zint raster | through the metafile |"
        print "|---|---|---|---|---|---|---|"
        for (i = 1; i <= n; ++i) {
            s = kinds[i]
            printf "| %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f |\n", s, us(enc[s]), us(measured[s]) - us(enc[s]),
                   us(drawn[s]) - us(measured[s]), us(drawn[s]), us(zd[s]), us(played[s])
        }
    }' "$out/zint" "$out/ours"

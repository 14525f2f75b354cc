"""Symbols drawn by BCDRAW.EXE through the two-dimensional engine, sampled at
their module centres, equal zint's symbols for the same data module for
module, where the two encoders make the same choices: upper-case PDF417 text
in one column (at several error-correction levels), digit-only Data Matrix at
every one of the 30 sizes, and MaxiCode text in code set A in modes 4 and 5."""
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bc2d_common as bc  # noqa: E402

UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
SET_A = UPPER + " 0123456789\"#$%&'()*+,-./:"
DM_CAPACITY = [3, 5, 8, 12, 18, 22, 30, 36, 44, 62, 86, 114, 144, 174, 204, 280, 368, 456, 576,
               696, 816, 1050, 1304, 1558, 5, 10, 16, 22, 32, 49]


def main():
    rng = random.Random(20261214)
    items, expect = [], {}

    # PDF417: the text compaction of upper-case letters and spaces starts in
    # alpha when the text starts with a letter, as zint's does. One column
    # holds up to 90 codewords with the error correction.
    n = 0
    for level in range(0, 6):
        k = 2 if level == 0 else 2 ** (level + 1)
        room = 90 - 1 - k
        lengths = sorted(set([1, 2, 3, 2 * room - 1, 2 * room] + [rng.randint(1, 2 * room) for _ in range(6)]))
        for length in lengths:
            if length < 1:
                continue
            text = rng.choice(UPPER) + "".join(rng.choice(UPPER + " ") for _ in range(length - 1))
            name = "pdf%03d" % n
            n += 1
            items.append((name, "pdf417", text, {"dpi": 203, "opt2": level}))
            expect[name] = ("pdf", ["-b", "55", "--cols=1", "--secure=%d" % level], text)

    # Data Matrix: digits filling each size exactly, and one digit short.
    for v, cap in enumerate(DM_CAPACITY, 1):
        rect = v > 24
        for digits in (2 * cap, 2 * cap - 1):
            text = "".join(rng.choice("0123456789") for _ in range(digits))
            name = "dm%02d_%d" % (v, digits % 2)
            opts = {"dpi": 300 if v % 2 else 203, "opt1": 1 if rect else 0, "opt2": v - 24 if rect else v}
            items.append((name, "datamatrix", text, opts))
            expect[name] = ("dm", ["-b", "71", "--vers=%d" % v], text)

    # MaxiCode: code set A text, from one character to a full symbol.
    for mode, cap in ((4, 93), (5, 77)):
        for length in sorted(set([1, 9, 10, cap - 1, cap] + [rng.randint(1, cap) for _ in range(8)])):
            text = "".join(rng.choice(SET_A) for _ in range(length))
            if text.strip() == "":
                text = "A" + text[1:]
            name = "maxi%d_%02d" % (mode, length)
            items.append((name, "maxicode", text, {"dpi": 300, "opt1": mode}))
            expect[name] = ("maxi", ["-b", "57", "--mode=%d" % mode], text)

    folder = bc.work_dir("bc2d-zint")
    results = bc.run_bcdraw(folder, items)
    checks = bc.Checks()
    for name, kind, text, opts in items:
        f = results[name]
        if f.get("error") != "0":
            checks.check(False, "%s: error %s for %r" % (name, f.get("error"), text))
            continue
        what, args, data = expect[name]
        im = bc.load(f["pbm"])
        if what == "pdf":
            if f["cols"] != "1":
                continue  # more than 90 codewords: not one column
            ours = bc.pdf417_modules(im, f)
        elif what == "dm":
            ours = bc.matrix_modules(im, f)
        else:
            ours = bc.maxicode_modules(im, f)
        theirs = bc.zint_dump(args, data)
        ok = bc.same_rows(ours, theirs)
        if not ok:
            diff = [i for i, (o, t) in enumerate(zip(ours, theirs)) if t[:len(o)] != o][:3]
            checks.check(False, "%s %r: differs from zint (%d/%d rows, first rows %s)" %
                         (name, text[:40], len(ours), len(theirs), diff))
        else:
            checks.check(True, name)
    if not checks.failures:
        shutil.rmtree(folder, ignore_errors=True)  # kept for a look when a check fails
    checks.finish("two-dimensional zint")


if __name__ == "__main__":
    main()

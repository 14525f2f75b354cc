"""Random corpora drawn by BCDRAW.EXE through the two-dimensional engine
into 1-bit bitmaps at 203 and 300 dpi read back with ZXingReader as the data
they were made from: PDF417 in text, byte and numeric compaction, Data
Matrix (square and rectangular, 05/06 envelopes, GS1 element strings, quiet
zone added to the image) and MaxiCode modes 4 and 5 (read as pure images).
The corpora include the cases where the encoders deviate from the literal
rules to stay readable: byte shifts from the mixed and lower sub-modes, the
last EDIFACT group one codeword short of the capacity, MaxiCode text that
ends locked in code set C, D or E, PDF417 near the 928-codeword limit, and
the 144x144 Data Matrix."""
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bc2d_common as bc  # noqa: E402

ASCII = "".join(chr(c) for c in range(32, 127))
LATIN = "".join(chr(c) for c in range(0xC0, 0x100) if c not in (0xD7, 0xF7))
DIGITS = "0123456789"
UPPER = "ABCDEFGHIJKLMNOPQRSTUVWXYZ"


def rand(rng, alphabet, lo, hi):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(lo, hi)))


def corpora(rng, hi):
    return {
        "ascii": rand(rng, ASCII, 1, hi),
        "latin": rand(rng, LATIN + "abcxyz ABC", 1, hi),
        "digits": rand(rng, DIGITS, 1, hi),
        "mixed": rand(rng, ASCII + LATIN + DIGITS * 4 + "\r\t", 1, hi),
    }


def gs1(rng):
    """Element strings as typed (FNC1 byte, parentheses) and as read back."""
    typed, read = "\xe8", ""
    fixed = [("01", 14), ("17", 6), ("11", 6), ("3103", 6)]
    variable = ["10", "21", "240", "91"]
    count = rng.randint(1, 4)
    for k in range(count):
        if rng.random() < 0.5:
            ai, n = rng.choice(fixed)
            value = rand(rng, DIGITS, n, n)
            typed += "(%s)%s" % (ai, value)
            read += ai + value
        else:
            ai = rng.choice(variable)
            value = rand(rng, DIGITS + "ABCXYZ-/", 1, 12)
            typed += "(%s)%s" % (ai, value)
            read += ai + value
            if k + 1 < count:
                typed += "\xe8"
                read += "\x1d"
    return typed, read


def cases(rng):
    """(kind, data, options, expected bytes)."""
    out = []
    for _ in range(6):
        for compaction in (0, 4):
            for name, text in corpora(rng, 120).items():
                out.append(("pdf417", text, {"opt1": compaction, "opt2": rng.randint(0, 5)}, text))
        text = rand(rng, DIGITS, 1, 300)
        out.append(("pdf417", text, {"opt1": 5, "opt2": rng.randint(0, 5)}, text))
    # Escapes are encoded as typed; byte shifts right after digits (mixed)
    # and after lower-case letters with an odd count of values.
    for text in ("A<GS>B{RS}c", "1\xe9", "x1\xe9", "\xc3 =b\xe86\xc5\t68!pn", "ab\xe9cd", "abc\xe9"):
        out.append(("pdf417", text, {}, text))
    # Column counts and aspect ratios the designer never sets.
    for opts in ({"columns": 5}, {"columns": -40}, {"aspect": 500}, {"aspect": 3000}):
        text = rand(rng, ASCII, 50, 200)
        out.append(("pdf417", text, opts, text))
    # Near the limit, 90 full rows would pad the length descriptor past 928.
    for level, length in ((0, 1840), (1, 1830), (3, 1790)):
        text = rand(rng, UPPER, length, length)
        out.append(("pdf417", text, {"opt2": level}, text))

    for _ in range(6):
        for name, text in corpora(rng, 80).items():
            if text[0] == "\xe8":
                text = "A" + text  # a leading byte 232 means GS1 data
            out.append(("datamatrix", text, {}, text))
        for name, text in corpora(rng, 18).items():
            if text[0] == "\xe8":
                text = "A" + text
            out.append(("datamatrix", text, {"opt1": 1}, text))
        body = rand(rng, ASCII.replace("(", "").replace(")", ""), 1, 40)
        out.append(("datamatrix", "[)>{RS}06{GS}" + body + "{RS}{EOT}", {}, "[)>\x1e06\x1d" + body + "\x1e\x04"))
        out.append(("datamatrix", "[)>{rs}05{gs}(" + body + "<RS><EOT>", {}, "[)>\x1e05\x1d" + body + "\x1e\x04"))
        typed, read = gs1(rng)
        out.append(("datamatrix", typed, {}, read))
    # Every way for EDIFACT, C40, Text and X12 to end: runs of each scheme's
    # characters of every length, some with one ASCII character after them.
    # (56 EDIFACT characters end on a group boundary one codeword short of 44.)
    for length in range(6, 61):
        for alphabet in (".:;<=>?@", "ABCDEFGH", "abcdefgh", "A*B>C\rD "):
            text = (alphabet * 8)[:length]
            out.append(("datamatrix", text, {}, text))
            if length % 5 == 0:
                out.append(("datamatrix", text + "\x80", {}, text + "\x80"))
    text = ".*> 0AA*1\r>*\r>\r=a2@222*"  # the look-ahead wants X12 at the full stop
    out.append(("datamatrix", text, {}, text))
    text = rand(rng, DIGITS, 3000, 3100)  # 144x144
    out.append(("datamatrix", text, {}, text))

    for _ in range(5):
        for mode in (4, 5):
            for name, text in corpora(rng, 60).items():
                # ZXingReader 1.4 gives LF for MaxiCode's CR (code set A value 0);
                # the encoding of CR is checked by the encoder tests instead.
                text = text.replace("\r", "")
                if text:
                    out.append(("maxicode", text, {"opt1": mode}, text))
    for text in ("\xc0\xc1\xc2\xc3\xc4", "ab\xe0\xe1\xe2\xe3\xe4", "\x01\x02\x03\x04\x05x"):
        out.append(("maxicode", text, {"opt1": 4}, text))
    return out


def main():
    rng = random.Random(7061214)
    items, expect = [], {}
    for dpi in (203, 300):
        for n, (kind, data, opts, read) in enumerate(cases(rng)):
            name = "%s%d_%03d" % (kind[:4], dpi, n)
            o = dict(opts)
            o["dpi"] = dpi
            items.append((name, kind, data, o))
            expect[name] = (kind, data, read.encode("latin-1"))
    folder = bc.work_dir("bc2d-decode")
    results = bc.run_bcdraw(folder, items)
    checks = bc.Checks()
    pure, framed = [], []
    for name, kind, data, opts in items:
        f = results[name]
        if f.get("error") != "0":
            # MaxiCode text longer than the mode holds is refused (error 1).
            ok = kind == "maxicode" and f.get("error") == "1" and len(data) > 30
            checks.check(ok, "%s: error %s for %r" % (name, f.get("error"), data[:40]))
            continue
        im = bc.load(f["pbm"])
        png = os.path.join(folder, name + ".png")
        if kind == "maxicode":
            bc.padded(im, 8, 8).save(png)
            pure.append(png)
        else:
            dot = max(1, int(f["width"]) // max(1, int(f["across"])))
            quiet = 4 * dot if kind == "datamatrix" else 3 * dot
            bc.padded(im, quiet, quiet).save(png)
            framed.append(png)
    read = bc.zxing(framed)
    read.update(bc.zxing(pure, pure=True))
    fmt = {"pdf417": "PDF417", "datamatrix": "DataMatrix", "maxicode": "MaxiCode"}
    for name, kind, data, opts in items:
        png = os.path.join(folder, name + ".png")
        if not os.path.exists(png):
            continue
        got = read.get(png)
        want = expect[name][2]
        if got is None or got[1] != want:
            # ZXingReader over many files now and then misreads a symbol it
            # reads right alone (seen with 2 check words at level 0).
            got = bc.zxing([png], pure=kind == "maxicode").get(png)
        checks.check(got is not None and got[0] == fmt[kind] and got[1] == want,
                     "%s %s %r: read %r (%d of %d bytes)" % (name, opts, data[:50], got and got[1][:60],
                                                             len(got[1]) if got else -1, len(want)))
    if not checks.failures:
        shutil.rmtree(folder, ignore_errors=True)  # kept for a look when a check fails
    checks.finish("two-dimensional decode")


if __name__ == "__main__":
    main()

"""A random corpus per linear symbology, drawn by BCDRAW.EXE through the
engine into 1-bit bitmaps at 203 and 300 dpi (half of them with the
rectangle away from the origin), reads back as its data with zxing-cpp (in
process) or zbarimg. EAN and UPC with the designer's text font keep their
readable digits clear of the guard bars and read back with both. Every bar symbol's scanlines are its pattern in whole dots and
nothing is drawn outside the symbol; postal symbols are read bar by bar from
the bitmap and compared with zint's bars for the same data."""
import os
import random
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bc1d_common as bc  # noqa: E402
import bc1d_zint as bz  # noqa: E402
import orvrig  # noqa: E402
import zxingcpp  # noqa: E402
from PIL import Image  # noqa: E402

DIGITS = "0123456789"
ZXING_FORMAT = {"ean13": "EAN-13", "upca": "UPC-A", "upce": "UPC-E", "code39": "Code39",
                "code128": "Code128", "gs1-128": "Code128", "itf": "ITF", "codabar": "Codabar"}
ZXING_CPP = {"EAN-13": zxingcpp.BarcodeFormat.EAN13, "UPC-A": zxingcpp.BarcodeFormat.UPCA,
             "UPC-E": zxingcpp.BarcodeFormat.UPCE, "Code39": zxingcpp.BarcodeFormat.Code39,
             "Code128": zxingcpp.BarcodeFormat.Code128, "ITF": zxingcpp.BarcodeFormat.ITF,
             "Codabar": zxingcpp.BarcodeFormat.Codabar}
VARIABLE_AIS = ["10", "21", "22", "240", "250", "400", "90", "91"]
FIXED_AIS = [("01", 14), ("02", 14), ("11", 6), ("17", 6), ("20", 2), ("3103", 6), ("00", 18)]


def ean_check(digits):
    s = sum(int(c) * (3 if i % 2 == 0 else 1) for i, c in enumerate(reversed(digits)))
    return str((10 - s % 10) % 10)


def upce_expand(d):
    if d[5] in "012":
        return "0" + d[0:2] + d[5] + "0000" + d[2:5]
    if d[5] == "3":
        return "0" + d[0:3] + "00000" + d[3:5]
    if d[5] == "4":
        return "0" + d[0:4] + "00000" + d[4]
    return "0" + d[0:5] + "0000" + d[5]


def rand(rng, alphabet, lo, hi):
    return "".join(rng.choice(alphabet) for _ in range(rng.randint(lo, hi)))


def gs1_data(rng):
    """Element strings in parentheses, and the bytes a reader gives back
    (a GS after every variable-length element followed by another)."""
    text, content = "", ""
    count = rng.randint(1, 4)
    for k in range(count):
        if rng.random() < 0.5:
            ai, n = rng.choice(FIXED_AIS)
            value = rand(rng, DIGITS, n, n)
            fixed = True
        else:
            ai = rng.choice(VARIABLE_AIS)
            value = rand(rng, DIGITS + "ABCXYZ-/", 1, 10)
            fixed = False
        text += "(%s)%s" % (ai, value)
        content += ai + value
        if not fixed and k + 1 < count:
            content += "\x1d"
    return text, content


def corpus(rng, per_kind):
    """(kind, data, opts, expected reading)."""
    out = []
    for i in range(per_kind):
        d = rand(rng, DIGITS, 12, 12)
        out.append(("ean13", d, {}, d + ean_check(d)))
        d = rand(rng, DIGITS, 11, 11)
        out.append(("upca", d, {}, d + ean_check(d)))
        d = rand(rng, DIGITS, 6, 6)
        out.append(("upce", d, {}, "0" + d + ean_check(upce_expand(d))))
        d = rand(rng, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%", 1, 20).strip() or "A"
        out.append(("code39", d, {"ratio": rng.choice([0, 22, 25, 30])}, d))
        if i % 3 == 0:
            d = rand(rng, "".join(chr(c) for c in range(32, 127)), 1, 30)
        elif i % 3 == 1:
            d = rand(rng, DIGITS + "aA", 4, 30)
        else:
            d = rand(rng, DIGITS + "ab\tAB", 2, 20)
        out.append(("code128", d, {}, d))
        text, content = gs1_data(rng)
        out.append(("gs1-128", text, {}, content))
        d = rand(rng, DIGITS, 6, 30)
        out.append(("itf", d, {"ratio": rng.choice([0, 25, 30])}, ("0" + d) if len(d) % 2 else d))
        d = rand(rng, "0123456789-$:/.+", 1, 16)
        if i % 2:
            d = rng.choice("ABCD") + d + rng.choice("ABCD")
        out.append(("codabar", d, {"ratio": rng.choice([0, 25, 30])}, d))
        out.append(("postnet5", rand(rng, DIGITS, 5, 5), {}, None))
        out.append(("postnet11", rand(rng, DIGITS, 11, 11), {}, None))
        out.append(("rm4scc", rand(rng, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ", 3, 12), {}, None))
    return out


def zxing(image, fmt):
    """Bytes and symbology identifier read in process by zxing-cpp, or
    (None, None). image is a picture or the path of one."""
    if isinstance(image, str):
        image = Image.open(image)
    want = ZXING_CPP[fmt]
    r = zxingcpp.read_barcode(image.convert("L"), formats=want, try_rotate=False)
    if r is not None and r.valid and r.format == want:
        return r.bytes.decode("latin-1"), r.symbology_identifier
    return None, None


def zbar(path):
    return orvrig.zbar(path, "utf-8")


def dark_outside(im, ox, oy, width, height):
    """Dark pixels outside the symbol's rectangle (the first few)."""
    rest = im.copy()
    rest.paste(1, (ox, oy, ox + width, oy + height))
    if rest.getextrema()[0] != 0:
        return []
    return [(x, y) for y in range(im.size[1]) for x in range(im.size[0])
            if rest.getpixel((x, y)) == 0][:3]


def postal_row(kind, oy, height):
    """A row every bar crosses: the tracker band of RM4SCC, the half bars of POSTNET."""
    return oy + height // 2 if kind == "rm4scc" else oy + height - 2


def postal_bars(im, ox, oy, width, height, mid):
    """Bar states read from the bitmap: '1' full / '0' half (POSTNET), or
    0..3 (RM4SCC: tracker, descender, ascender, full)."""
    bars, x = [], ox
    while x < ox + width:
        if bc.dark(im, x, mid):
            x0 = x
            while x < ox + width and bc.dark(im, x, mid):
                x += 1
            c = (x0 + x - 1) // 2
            bars.append((bc.dark(im, c, oy + 1), bc.dark(im, c, oy + height - 2)))
        else:
            x += 1
    return bars


# Symbols as the unmended encoding would draw them, built from the element
# tables; each reads back as other data than was given.
CODE39 = {"*": "NWNNWNWNN", "A": "WNNNNWNNW", "B": "NNWNNWNNW"}
CODABAR = {"A": "NNWWNWN", "B": "NWNWNNW", "C": "NNNWNWW", "D": "NNNWWWN", "1": "NNNNWWN",
           "2": "NNNWNNW", "3": "WWNNNNN", "4": "NNWNNWN"}


def elements(table, chars):
    out = ""
    for ch in chars:
        for k, e in enumerate(table[ch]):
            out += ("1" if k % 2 == 0 else "0") * (2 if e == "W" else 1)
        out += "0"
    return out


def render(folder, name, pattern, dots=3):
    from PIL import Image
    im = Image.new("1", (len(pattern) * dots + 120, 120), 1)
    for i, c in enumerate(pattern):
        if c == "1":
            for x in range(60 + i * dots, 60 + (i + 1) * dots):
                for y in range(10, 110):
                    im.putpixel((x, y), 0)
    path = os.path.join(folder, name + ".png")
    im.save(path)
    return path


# The symbols of the mended faults, drawn in the same run as the corpus.
MENDED = [("m0", "gs1-128", "(10)ABC(21)XYZ", {"dpi": 300}),
          ("m1", "gs1-128", "10ABC21XYZ", {"dpi": 300}),   # the same without the FNC1
          ("m2", "codabar", "B1234D", {"dpi": 300}),
          ("m3", "itf", "12 34567", {"dpi": 300}),
          ("m4", "itf", "124567", {"dpi": 300}),           # blank pair passed over
          ("m5", "code39", "A*B", {"dpi": 300})]


def mended(folder, checks, r):
    """Each mended fault: our symbol reads back as the data; the unmended
    symbol reads back as something else."""

    def read(name, fmt):
        im = bc.load(r[name]["pbm"])
        png = os.path.join(folder, name + ".png")
        bc.padded(im, 60, 10).save(png)
        return zxing(png, fmt), zbar(png)

    (gs1, ident), _ = read("m0", "Code128")
    checks.check(gs1 == "10ABC\x1d21XYZ" and ident == "]C1", "GS1 elements read %r" % gs1)
    (old, _), _ = read("m1", "Code128")
    checks.check(old == "10ABC21XYZ", "GS1 without FNC1 read %r" % old)
    _, zb = read("m2", "Codabar")
    checks.check(zb == "B1234D", "Codabar with typed start and stop read %r" % zb)
    old = zbar(render(folder, "m2old", elements(CODABAR, "AB1234DC")))
    checks.check(old != "B1234D", "unmended Codabar read %r" % old)
    (itf, _), _ = read("m3", "ITF")
    checks.check(itf == "01234567", "ITF with a blank read %r" % itf)
    (old, _), _ = read("m4", "ITF")
    checks.check(old == "124567", "ITF that loses a digit read %r" % old)
    checks.check(r["m5"]["error"] == "4", "Code 39 with an asterisk: error %s" % r["m5"]["error"])
    (old, _) = zxing(render(folder, "m5old", "0" + elements(CODE39, "*A*B*")), "Code39")
    checks.check(old != "A*B", "unmended Code 39 read %r" % old)


# EAN and UPC with the designer's text font (Arial, lfHeight -12) in
# rectangles that give one to four dots a module, some not a whole number of
# dots a module wide: their digits stand clear of the guard bars.
DIGIT_SYMBOLS = [("ean13", "400638133393"), ("upca", "03600029145"), ("upce", "123456")]
DIGIT_RECTS = [(203, 3300, 2000), (300, 3300, 2000), (300, 1400, 1500), (203, 2900, 2400), (300, 4200, 1200)]
# The modules of the bars that reach into the text band (IsDigitBar's others).
DIGIT_BARS = {"ean13": lambda i: 14 <= i <= 55 or 59 <= i <= 100,
              "upca": lambda i: 20 <= i <= 55 or 59 <= i <= 94,
              "upce": lambda i: 13 <= i <= 54}
DIGIT_ITEMS = [("g%02d" % (k * len(DIGIT_RECTS) + j), kind, data,
                {"dpi": dpi, "w": w, "h": h, "font": -12, "face": "Arial"})
               for k, (kind, data) in enumerate(DIGIT_SYMBOLS) for j, (dpi, w, h) in enumerate(DIGIT_RECTS)]


def digits_clear(im, kind, pattern, dots, height):
    """Where the readable digits come within a module of a long (guard) bar
    in the text band: (column, row) of the first such dot, or None. Also
    None when no text band was found."""
    digit = DIGIT_BARS[kind]
    first = next(i for i, c in enumerate(pattern) if c == "1" and digit(i))
    band = next((y for y in range(height) if not bc.dark(im, first * dots, y)), None)
    if band is None:
        return None
    long_bars = [i for i, c in enumerate(pattern) if c == "1" and not digit(i)]
    for i in long_bars:
        for x in list(range((i - 1) * dots, i * dots)) + list(range((i + 1) * dots, (i + 2) * dots)):
            if x < 0 or x >= im.size[0] or (x // dots) in long_bars:
                continue
            for y in range(band, height):
                if bc.dark(im, x, y):
                    return x, y
    return None


def check_digits(folder, checks, results):
    for name, kind, data, o in DIGIT_ITEMS:
        r = results[name]
        what = "%s %s at %d dpi in %dx%d" % (kind, data, o["dpi"], o["w"], o["h"])
        if r.get("error") != "0":
            checks.check(False, "%s: error %s" % (what, r.get("error")))
            continue
        im = bc.load(r["pbm"])
        pattern, width, height = r["pattern"], int(r["width"]), int(r["height"])
        dots = width // len(pattern)
        touched = digits_clear(im, kind, pattern, dots, height)
        checks.check(touched is None, "%s (%d dots a module): a digit meets a guard bar at %s" % (what, dots, touched))
        padded = bc.padded(im, 15 * dots + 10, 10)
        png = os.path.join(folder, name + ".png")
        # zbarimg misses symbols of a dot a module at their printed size.
        padded.resize((padded.size[0] * 3, padded.size[1] * 3)).save(png)
        expect = data + ean_check(upce_expand(data) if kind == "upce" else data)
        got, _ = zxing(padded, ZXING_FORMAT[kind])
        checks.check(got == ("0" + expect if kind == "upce" else expect), "%s: zxing-cpp read %r" % (what, got))
        zb = zbar(png)
        # zbar gives UPC-E in its UPC-A form, and may give UPC-A as EAN-13.
        want = ["0" + upce_expand(data) + expect[-1]] if kind == "upce" else [expect, "0" + expect]
        checks.check(zb in want, "%s: zbarimg read %r" % (what, zb))


def postal_lefts(im, ox, width, y):
    return [x for x in range(ox, ox + width)
            if bc.dark(im, x, y) and (x == ox or not bc.dark(im, x - 1, y))]


def main():
    per_kind = int(os.environ.get("BC1D_CORPUS", "24"))
    rng = random.Random(int(os.environ.get("BC1D_SEED", "6")))
    folder = bc.work_dir("bc1d-decode")
    cases = corpus(rng, per_kind)
    items = []
    for i, (kind, data, opts, _) in enumerate(cases):
        o = dict(opts)
        o["dpi"] = 203 if i % 2 else 300
        if (i // 2) % 2:
            o["x"] = rng.randint(50, 3000)
            o["y"] = rng.randint(50, 2000)
        if kind in ("code39", "code128", "gs1-128", "itf", "codabar"):
            o["text"] = rng.choice([0, 1])
        items.append(("d%04d" % i, kind, data, o))
    # One run of the draw tool for everything: Wine takes a while to start it.
    results = bc.run_bcdraw(folder, items + MENDED + DIGIT_ITEMS)
    checks = bc.Checks()
    readers = {"zxing": 0, "zbar": 0}
    for (name, kind, data, o), (_, _, _, expect) in zip(items, cases):
        r = results[name]
        what = "%s %r at %d dpi, origin %s,%s" % (kind, data, o["dpi"], r.get("left"), r.get("top"))
        if r.get("error") != "0":
            checks.check(False, "%s: error %s" % (what, r.get("error")))
            continue
        im = bc.load(r["pbm"])
        ox, oy = bc.origin(r, o["dpi"])
        width, height = int(r["width"]), int(r["height"])
        pattern = r["pattern"]
        outside = dark_outside(im, ox, oy, width, height)
        checks.check(not outside, "%s: drawn outside the symbol at %s" % (what, outside[:3]))

        if kind.startswith("postnet") or kind == "rm4scc":
            z = bz.zint_pattern(kind, data)
            y = postal_row(kind, oy, height)
            bars = postal_bars(im, ox, oy, width, height, y)
            if kind == "rm4scc":
                read = "".join(str((2 if t else 0) + (1 if b else 0)) for t, b in bars)
            else:
                read = "".join("1" if t else "0" for t, _ in bars)
            checks.check(read == z, "%s: bars read %s, zint %s" % (what, read, z))
            pitch = width // len(pattern)
            lefts = postal_lefts(im, ox, width, y)
            checks.check(lefts == [ox + k * pitch for k in range(len(pattern))],
                         "%s: bars not at a pitch of %d dots: %s" % (what, pitch, lefts[:8]))
            continue

        dots = width // len(pattern)
        expect_row = "".join(c * dots for c in pattern)
        checks.check(width == dots * len(pattern) and bc.row(im, ox, oy, width) == expect_row,
                     "%s: top scanline is not the pattern in %d-dot modules" % (what, dots))
        padded = bc.padded(im, 15 * dots + 10, 10)
        png = os.path.join(folder, name + ".png")
        padded.save(png)  # for zbarimg
        got, ident = zxing(padded, ZXING_FORMAT[kind])
        ok = False
        if kind == "codabar":
            inner = expect.replace(" ", "")
            own = inner[:1] in "ABCD" and inner[-1:] in "ABCD" and len(inner) > 1
            if own:
                inner = inner[1:-1]
            ok = got == inner
            full = expect.replace(" ", "") if own else "A" + inner + "C"
            zb = zbar(png)
            # zbar shows the start and stop letters: typed ones must come back.
            if zb is not None:
                ok = ok and zb == full if got is not None else zb == full
                readers["zbar"] += 1
        else:
            ok = got == expect
            if kind == "gs1-128":
                ok = ok and ident == "]C1"
            if got is None:
                zb = zbar(png)
                if zb is not None:
                    readers["zbar"] += 1
                    if kind == "upce":
                        # zbar gives UPC-E in its EAN-13 form.
                        ok = zb == "0" + upce_expand(data) + expect[-1]
                    else:
                        ok = zb == expect
        if got is not None:
            readers["zxing"] += 1
        checks.check(ok, "%s: read %r (%s), expected %r" % (what, got, ident, expect))
    mended(folder, checks, results)
    check_digits(folder, checks, results)
    print("read by zxing-cpp: %d, by zbarimg: %d" % (readers["zxing"], readers["zbar"]))
    checks.finish("decode")
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

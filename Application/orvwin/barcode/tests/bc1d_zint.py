"""The linear engine's module patterns equal zint's, module for module, where
the two encode alike (EAN/UPC, Code 39 at 2:1, Codabar, I-2/5 at 3:1,
POSTNET, RM4SCC); the drawn top scanline equals the pattern as well."""
import os
import random
import shutil
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bc1d_common as bc  # noqa: E402

ZINT = {"ean13": 13, "upca": 34, "upce": 37, "code39": 8, "codabar": 18, "itf": 3,
        "postnet5": 40, "postnet11": 40, "rm4scc": 70}


def zint_rows(kind, data):
    proc = subprocess.run(["zint", "-b", str(ZINT[kind]), "--dump", "-d", data],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if proc.returncode != 0 or not proc.stdout.strip():
        return None
    rows = []
    for line in proc.stdout.decode().splitlines():
        bits = "".join(bin(int(h, 16))[2:].zfill(4 * len(h)) for h in line.split())
        rows.append(bits)
    return rows


def zint_data(kind, data):
    if kind == "codabar":
        d = data.replace(" ", "")
        return d if d[:1] in "ABCD" and d[-1:] in "ABCD" and len(d) > 1 else "A" + d + "C"
    return data


def zint_pattern(kind, data):
    rows = zint_rows(kind, zint_data(kind, data))
    if rows is None:
        return None
    if kind.startswith("postnet"):
        full, every = rows[0], rows[1]
        n = (len(every.rstrip("0")) + 1) // 2
        return "".join("1" if full[2 * k] == "1" else "0" for k in range(n))
    if kind == "rm4scc":
        top, bottom = rows[0], rows[2]
        n = (len(rows[1].rstrip("0")) + 1) // 2
        return "".join(str((2 if top[2 * k] == "1" else 0) + (1 if bottom[2 * k] == "1" else 0))
                       for k in range(n))
    return rows[0].rstrip("0")


TABLE = [
    ("ean13", "590123412345", {}), ("ean13", "400638133393", {}), ("ean13", "000000000000", {}),
    ("ean13", "123456789012", {}), ("ean13", "234567890123", {}), ("ean13", "345678901234", {}),
    ("ean13", "456789012345", {}), ("ean13", "567890123456", {}), ("ean13", "678901234567", {}),
    ("ean13", "789012345678", {}), ("ean13", "890123456789", {}), ("ean13", "999999999999", {}),
    ("upca", "03600029145", {}), ("upca", "12345678901", {}), ("upca", "99999999999", {}),
    ("upce", "123456", {}), ("upce", "123450", {}), ("upce", "123453", {}), ("upce", "123454", {}),
    ("upce", "000001", {}), ("upce", "999999", {}), ("upce", "654321", {}),
    ("code39", "CODE 39", {}), ("code39", "0123456789", {}), ("code39", "ABCDEFGHIJKLM", {}),
    ("code39", "NOPQRSTUVWXYZ", {}), ("code39", "-. $/+%", {}), ("code39", "A", {}),
    ("itf", "12345", {"ratio": 30}), ("itf", "1234567890", {"ratio": 30}),
    ("itf", "0987654321", {"ratio": 30}), ("itf", "55", {"ratio": 30}),
    ("codabar", "1234", {}), ("codabar", "0123456789", {}), ("codabar", "-$:/.+", {}),
    ("codabar", "B1234D", {}), ("codabar", "C-$:/.+A", {}), ("codabar", "12 34", {}),
    ("postnet5", "12345", {}), ("postnet11", "12345678901", {}), ("postnet11", "98765432109", {}),
    ("rm4scc", "SN34RD1A", {}), ("rm4scc", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", {}),
    ("rm4scc", "0123456789", {}), ("rm4scc", "BX11LT1A", {}),
]


def random_cases(rng):
    out = []
    digits = "0123456789"
    for _ in range(15):
        out.append(("ean13", "".join(rng.choice(digits) for _ in range(12)), {}))
        out.append(("upca", "".join(rng.choice(digits) for _ in range(11)), {}))
        out.append(("upce", "".join(rng.choice(digits) for _ in range(6)), {}))
        out.append(("code39", "".join(rng.choice("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%")
                                      for _ in range(rng.randint(1, 20))), {}))
        out.append(("itf", "".join(rng.choice(digits) for _ in range(rng.randint(1, 30))),
                    {"ratio": 30}))
        out.append(("codabar", "".join(rng.choice("0123456789-$:/.+")
                                       for _ in range(rng.randint(1, 20))), {}))
        out.append(("postnet11", "".join(rng.choice(digits) for _ in range(11)), {}))
        out.append(("rm4scc", "".join(rng.choice("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ")
                                      for _ in range(rng.randint(3, 20))), {}))
    return out


def main():
    rng = random.Random(20261214)
    cases = TABLE + random_cases(rng)
    folder = bc.work_dir("bc1d-zint")
    items = []
    for i, (kind, data, opts) in enumerate(cases):
        o = {"dpi": 300}
        o.update(opts)
        items.append(("z%03d" % i, kind, data, o))
    results = bc.run_bcdraw(folder, items)
    checks = bc.Checks()
    skipped = 0
    for (name, kind, data, _o), (_, _, opts) in zip(items, cases):
        r = results[name]
        what = "%s %r" % (kind, data)
        checks.check(r.get("error") == "0", "%s: error %s" % (what, r.get("error")))
        if r.get("error") != "0":
            continue
        mine = r["pattern"]
        z = zint_pattern(kind, data)
        if z is None:
            # zint refuses some UPC-E data whose expansion is not canonical.
            skipped += 1
            if (kind, data, opts) in TABLE:
                checks.check(False, "%s: zint refused a table case" % what)
            continue
        postal = kind.startswith("postnet") or kind == "rm4scc"
        ours = mine if postal else mine.strip("0")
        checks.check(ours == z, "%s:\n  ours %s\n  zint %s" % (what, ours, z))
        if postal:
            continue
        # The drawing's top scanline is the same pattern in whole dots.
        im = bc.load(r["pbm"])
        width, modules = int(r["width"]), len(mine)
        dots = width // modules
        ox, oy = bc.origin(r, 300)
        line = bc.row(im, ox, oy, width)
        checks.check(width == dots * modules and line[::dots] == mine and
                     line == "".join(c * dots for c in mine),
                     "%s: top scanline differs from the pattern" % what)
    print("zint refused %d random cases" % skipped)
    checks.finish("zint")
    shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()

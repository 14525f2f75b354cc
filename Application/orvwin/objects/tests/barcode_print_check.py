"""Bar-code objects drawn for print read back with independent decoders.
Every kind the bar-code object offers is placed on a label at 203 and 300 dpi
in each of its four rotations, printed into a 1-bit bitmap by the Windows
tool (orvwin_object_tool.exe) and read with zxing-cpp, or zbarimg where
zxing-cpp has no reader for the symbology's form. A serially numbered code
prints "Item 007", "Item 008", "Item 009" on three copies, and field
placeholders take the label's contact record."""
import os
import shutil
import sys

from PIL import Image
import zxingcpp

import orvrig

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from object_tool import Checks, ean_check, run_tool, upce_expand, work_dir  # noqa: E402


# kind, text as typed, options, the readings that count as right.
KINDS = [
    (1, "CODE 39 TEST", {}, ["CODE 39 TEST"]),
    (2, "12345678", {}, ["12345678"]),
    (3, "Code 128 ok!", {}, ["Code 128 ok!"]),
    (4, "01234567890", {}, ["01234567890" + ean_check("01234567890")]),
    (5, "590123412345", {}, ["590123412345" + ean_check("590123412345")]),
    (6, "A40156B", {}, ["A40156B", "40156"]),
    (9, "123456", {}, ["0123456" + ean_check(upce_expand("123456"))]),
    (13, "(01)12345678901231(10)AB12", {}, ["011234567890123110AB12"]),
    (11, "PDF417 label text 0123", {}, ["PDF417 label text 0123"]),
    (12, "DataMatrix 2024-12-14", {}, ["DataMatrix 2024-12-14"]),
    (10, "MAXICODE LABEL 42", {"opt1": "4"}, ["MAXICODE LABEL 42"]),
]


def tool_lines(folder, cases):
    lines = []
    for name, dpi, kind, rotation, copies, text, opts in cases:
        fields = [name, str(dpi), str(kind), str(rotation), str(copies), text]
        fields += ["%s=%s" % kv for kv in sorted(opts.items())]
        lines.append("\t".join(fields))
    listfile = os.path.join(folder, "list.txt")
    with open(listfile, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    out = {}
    for line in run_tool("barcodes", listfile, folder).splitlines():
        parts = line.strip().split(" ", 2)
        if len(parts) < 3 or not parts[0].startswith("Z:"):
            continue
        pbm = parts[0][2:].replace("\\", "/")
        key = os.path.splitext(os.path.basename(pbm))[0]
        out[key] = {"pbm": pbm, "valid": parts[1] == "valid=1", "text": parts[2][len("text="):]}
    return out


def cropped(im, quiet):
    """The dark area of a page with a white border of `quiet` dots."""
    box = Image.eval(im.convert("L"), lambda v: 255 - v).getbbox()
    if not box:
        return None
    sym = im.crop(box)
    out = Image.new("L", (sym.size[0] + 2 * quiet, sym.size[1] + 2 * quiet), 255)
    out.paste(sym.convert("L"), (quiet, quiet))
    return out


def read(pbm, kind, folder):
    """Every reading of the symbol on a page, by zxing-cpp (in each
    orientation of the page) and by zbarimg."""
    im = Image.open(pbm)
    img = cropped(im, 40)
    if img is None:
        return []
    found = []
    for turn in (0, 90, 180, 270):
        probe = img.rotate(turn, expand=True, fillcolor=255)
        for r in zxingcpp.read_barcodes(probe, is_pure=(kind == 10)):
            if r.text:
                found.append(r.text)
        if found:
            break
    png = os.path.join(folder, os.path.basename(pbm) + ".png")
    img.save(png)
    z = orvrig.zbar(png)
    if z:
        found.append(z)
    return found


def main():
    folder = work_dir("barcode-print")
    cases = []
    for dpi in (203, 300):
        for rotation in range(4):
            for kind, text, opts, _ in KINDS:
                cases.append(("k%d_%d_r%d" % (kind, dpi, rotation), dpi, kind, rotation, 1, text, dict(opts)))
    # Serial numbers: one more per printed copy, in every rotation.
    for rotation in range(4):
        cases.append(("serial_r%d" % rotation, 203 if rotation % 2 else 300, 3, rotation, 3, "Item ###",
                      {"serial": "###,7,1,3,1"}))
    # Field placeholders from the contact record (the names of strings
    # 7502 and 7504, a phone label and an unknown name).
    cases.append(("fields", 300, 3, 0, 1, "\\xABFirst Name\\xBB-\\xABLast Name\\xBB/\\xABMobile\\xBB",
                  {"field1": "Ann", "field3": "Lee", "phone3": "Mobile,555 0100,089"}))
    cases.append(("unknown", 203, 3, 0, 1, "\\xABNo such\\xBB", {"field1": "Ann"}))
    cases.append(("letters_in_ean", 203, 5, 0, 1, "\\xABFirst Name\\xBB", {"field1": "Ann"}))
    r = tool_lines(folder, cases)
    checks = Checks()
    expected = {kind: reads for kind, _, _, reads in KINDS}
    for name, dpi, kind, rotation, copies, text, opts in cases:
        if not name.startswith("k"):
            continue
        got = r.get(name + "_0")
        checks.check(got is not None and got["valid"], "%s: not drawn valid" % name)
        if not got:
            continue
        readings = read(got["pbm"], kind, folder)
        checks.check(any(x in expected[kind] for x in readings),
                     "%s (kind %d, %d dpi, rotation %d) read %r" % (name, kind, dpi, rotation, readings))
    for rotation in range(4):
        for copy, number in enumerate(("007", "008", "009")):
            got = r.get("serial_r%d_%d" % (rotation, copy))
            want = "Item " + number
            checks.check(got is not None and got["text"] == want, "serial copy %d: %r" % (copy, got))
            if got:
                readings = read(got["pbm"], 3, folder)
                checks.check(want in readings, "serial copy %d rotation %d read %r" % (copy, rotation, readings))
    got = r.get("fields_0")
    checks.check(got is not None and got["text"] == "Ann-Lee/(089) 555 0100", "fields: %r" % got)
    if got:
        checks.check("Ann-Lee/(089) 555 0100" in read(got["pbm"], 3, folder), "fields not read")
    got = r.get("unknown_0")
    checks.check(got is not None and got["text"] == "\\xAB? No such ?\\xBB" and not got["valid"],
                 "unknown field: %r" % got)
    got = r.get("letters_in_ean_0")
    checks.check(got is not None and got["text"] == "? Ann ?" and not got["valid"], "letters in EAN13: %r" % got)
    if got:
        checks.check(read(got["pbm"], 5, folder) == [], "an invalid code prints nothing")
    checks.finish("bar-code print")
    shutil.rmtree(folder, ignore_errors=True)  # kept for a look when a check fails


if __name__ == "__main__":
    main()

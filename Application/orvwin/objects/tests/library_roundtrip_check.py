"""A label with a frame, two bar codes, a return address and a contact
record, stored in a label library by one process (orvwin_object_tool.exe
store), reads back equal in another (dump); an independent reader (olefile)
finds the label's streams as the format gives them: "Info" (500 bytes, the
kinds per slot, the contact flag), one "%04d" stream per object (the 60-byte
header, the property block, the text) and "Data". Printed by a third process
while it holds the library open for reading, the label shows the return
address from that library and both bar codes read back."""
import os
import shutil
import struct
import sys

import olefile
from PIL import Image
import zxingcpp

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from object_tool import Checks, run_tool as tool, work_dir  # noqa: E402


def read_region(im, rect):
    """Readings of the symbol inside an object's rectangle, cut out with a
    quiet zone around it."""
    region = im.crop(tuple(rect))
    box = Image.eval(region, lambda v: 255 - v).getbbox()
    if not box:
        return set()
    symbol = region.crop(box)
    padded = Image.new("L", (symbol.size[0] + 40, symbol.size[1] + 40), 255)
    padded.paste(symbol, (20, 20))
    return {r.text for r in zxingcpp.read_barcodes(padded) if r.text}


def utf16(data):
    return data.decode("utf-16-le").split("\0", 1)[0]


def main():
    folder = work_dir("library-roundtrip")
    path = os.path.join(folder, "Labels.ovl")
    checks = Checks()

    stored = tool("store", path, "Parcel")
    read = tool("dump", path, "Parcel")
    checks.check(stored == read, "the second process reads another label:\n%s\n---\n%s" % (stored, read))
    checks.check(stored.count("\nobject ") == 4, "four objects dumped:\n" + stored)

    ole = olefile.OleFileIO(path)
    sub = ["Labels", "00000 Parcel"]
    info = ole.openstream(sub + ["Info"]).read()
    checks.check(len(info) == 500, "Info is %d bytes" % len(info))
    size, = struct.unpack_from("<I", info, 0)
    checks.check(size == 500, "Info size field %d" % size)
    checks.check(utf16(info[4:108]) == "Parcel", "name %r" % utf16(info[4:108]))
    flags, categories = struct.unpack_from("<II", info, 380)
    density, copies, orientation, fold, own = struct.unpack_from("<iIIII", info, 392)
    checks.check(categories == 5 and copies == 3 and density == -2 and own == 1,
                 "print options %d %d %d %d" % (categories, copies, density, own))
    checks.check(flags & 0x40000, "the contact record's fields are flagged (0x%x)" % flags)
    contact, = struct.unpack_from("<I", info, 448)
    kinds = list(struct.unpack_from("<10I", info, 452))
    checks.check(contact == 1, "contact flag %d" % contact)
    checks.check(kinds == [8, 4, 4, 6, 0, 0, 0, 0, 0, 0], "kinds per slot %r" % kinds)
    created, modified = struct.unpack_from("<II", info, 492)
    checks.check(created == modified and created >> 16 >= 2024, "dates 0x%x 0x%x" % (created, modified))
    checks.check(ole.exists("/".join(sub + ["Data"])), "no Data stream")

    expect = {0: (8, 8, 0), 1: (4, 280, 8000), 2: (4, 280, 8000), 3: (6, 836, 0)}
    blocks = {}
    for slot, (kind, props, text) in expect.items():
        name = sub + ["%04d" % slot]
        if not ole.exists("/".join(name)):
            checks.check(False, "no stream %04d" % slot)
            continue
        data = ole.openstream(name).read()
        head = struct.unpack_from("<IIIIiiiiI", data, 0)
        checks.check(head[0] == 60 and head[1] == kind and head[2] == props and head[3] == text and head[8] == slot,
                     "stream %04d header %r" % (slot, head))
        checks.check(len(data) == 60 + props + text, "stream %04d is %d bytes" % (slot, len(data)))
        blocks[slot] = data
    for slot in range(4, 10):
        checks.check(not ole.exists("/".join(sub + ["%04d" % slot])), "stream %04d for an empty slot" % slot)
    if 0 in blocks:
        checks.check(struct.unpack_from("<II", blocks[0], 60) == (7, 1 | 8), "frame block")
    if 1 in blocks:
        kind, = struct.unpack_from("<I", blocks[1], 60)
        text = utf16(blocks[1][60 + 280:])
        checks.check(kind == 3 and text == "\xabFirst Name\xbb-\xabLast Name\xbb", "bar code %d %r" % (kind, text))
        checks.check(blocks[1][60 + 216:60 + 224] == b"\0" * 8, "no handles stored in the bar-code block")
    if 2 in blocks:
        kind, = struct.unpack_from("<I", blocks[2], 60)
        rotation, = struct.unpack_from("<I", blocks[2], 60 + 212)
        checks.check(kind == 12 and rotation == 1, "Data Matrix block %d %d" % (kind, rotation))
    if 3 in blocks:
        name = utf16(blocks[3][60:60 + 104])
        lines = blocks[3][60 + 104:60 + 128]
        bold, = struct.unpack_from("<I", blocks[3], 60 + 224)
        checks.check(name == "Home" and bold == 1, "return address %r %d" % (name, bold))
        checks.check(lines == b"\0" * 24, "line references stored as zeros")
    ole.close()

    pbm = os.path.join(folder, "printed.pbm")
    printed = tool("print", path, "Parcel", pbm)
    checks.check("return address: Kaltrix Ltd" in printed, "return address while the library is open:\n" + printed)
    checks.check("message" not in printed, "messages while printing:\n" + printed)
    im = Image.open(pbm).convert("L")
    found = set()
    for line in printed.splitlines():
        if line.startswith("object ") and " kind=4 " in line:
            found |= read_region(im, [int(v) for v in line.split(" device=")[1].split(" ")[0].split(",")])
    checks.check("Ann-Lee" in found, "Code 128 with the contact's fields read %r" % found)
    checks.check("Stored label 42" in found, "Data Matrix read %r" % found)

    checks.finish("library round-trip")
    shutil.rmtree(folder, ignore_errors=True)  # kept for a look when a check fails


if __name__ == "__main__":
    main()

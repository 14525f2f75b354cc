"""Text objects stored in a label library by one process
(orvwin_text_tool.exe store) read back equal in another (dump), and an
independent reader (olefile) finds their streams as the format gives them:
the 60-byte header, the 224-byte property block, then the text part: mode 0
and an editor buffer (fonts, lines with their characters, font indexes and
alignments) in the labels collection; for the address text in the formats
collection mode 1 and only the paragraph formats (88 bytes each, ended by a
record of point size 0)."""
import os
import shutil
import struct
import sys

import olefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvrig  # noqa: E402
from object_tool import Checks, work_dir  # noqa: E402


def tool(*args):
    return orvrig.tool("orvwin_text_tool.exe", *args, timeout=300)


def utf16(data):
    return data.decode("utf-16-le").split("\0", 1)[0]


def parse_buffer(data):
    """An editor buffer: fonts {face, size, style} and lines {text, fonts, alignment, continuation}."""
    version, _codepage, nfonts, nlines = struct.unpack_from("<4H", data, 0)
    at = 8
    fonts = []
    for _ in range(nfonts):
        face = utf16(data[at:at + 64])
        _charset, _pitch, size, style, index = struct.unpack_from("<5I", data, at + 64)
        fonts.append({"face": face, "size": size, "style": style, "index": index})
        at += 84
    lines = []
    for _ in range(nlines):
        nbytes, n, cont, font, align = struct.unpack_from("<5H", data, at)
        at += 10
        text = data[at:at + nbytes].decode("utf-16-le")
        at += nbytes
        indexes = list(data[at:at + n])
        at += n
        lines.append({"text": text, "fonts": indexes, "align": align, "cont": cont, "font": font})
    return version, fonts, lines


def font_of(fonts, index):
    for f in fonts:
        if f["index"] == index:
            return f
    return None


def main():
    folder = work_dir("text-library")
    path = os.path.join(folder, "Texts.ovl")
    checks = Checks()
    stored = tool("store", path, "Letters")
    read = tool("dump", path, "Letters")
    checks.check(stored == read, "the second process reads another label:\n%s\n---\n%s" % (stored, read))
    checks.check(stored.count("object ") == 2, "two text objects dumped:\n" + stored)

    ole = olefile.OleFileIO(path)
    label = ["Labels", "00000 Letters"]
    info = ole.openstream(label + ["Info"]).read()
    kinds = list(struct.unpack_from("<10I", info, 452))
    checks.check(kinds[:3] == [1, 2, 0], "kinds per slot %r" % kinds)

    texts = {0: ["Hello", "World"], 1: ["Ann Lee", "1234 Main St", "Springfield IL 62704-1234"]}
    for slot, want in texts.items():
        data = ole.openstream(label + ["%04d" % slot]).read()
        size, kind, props = struct.unpack_from("<3I", data, 0)
        checks.check(size == 60 and kind == slot + 1 and props == 224, "stream %04d header %r" % (slot, (size, kind, props)))
        block = data[60:60 + 224]
        face = utf16(block[0:64])
        point = struct.unpack_from("<I", block, 72)[0]
        checks.check(face != "" and point == 12, "default font %r %d" % (face, point))
        mode, nbytes = struct.unpack_from("<II", data, 60 + 224)
        checks.check(mode == 0, "slot %d mode %d" % (slot, mode))
        checks.check(len(data) == 60 + 224 + 8 + nbytes, "slot %d text part %d of %d bytes" % (slot, nbytes, len(data)))
        version, fonts, lines = parse_buffer(data[60 + 224 + 8:])
        checks.check(version == 2, "buffer version %d" % version)
        checks.check([l["text"] for l in lines] == want, "slot %d lines %r" % (slot, [l["text"] for l in lines]))
        if slot == 0 and lines:
            first = font_of(fonts, lines[0]["fonts"][0])
            second = font_of(fonts, lines[1]["fonts"][0])
            checks.check(first and first["size"] == 20 and first["style"] & 1, "first paragraph font %r" % first)
            checks.check(second and second["size"] == 12 and not second["style"] & 1, "second paragraph %r" % second)
        if slot == 1 and len(lines) == 3:
            checks.check([l["align"] for l in lines] == [1, 1, 4], "alignments %r" % [l["align"] for l in lines])
            position = struct.unpack_from("<I", block, 176)[0]
            country = struct.unpack_from("<I", block, 172)[0]
            checks.check(position == 2 and country == 1, "postal position %d country %d" % (position, country))

    # The address text of the format keeps only its paragraph formats.
    fmt = ["Formats", "00000 Letters"]
    data = ole.openstream(fmt + ["0001"]).read()
    mode, nbytes = struct.unpack_from("<II", data, 60 + 224)
    checks.check(mode == 1 and nbytes == 4 * 88, "format address text mode %d size %d" % (mode, nbytes))
    records = data[60 + 224 + 8:]
    aligns = [struct.unpack_from("<I", records, k * 88 + 84)[0] for k in range(4)]
    sizes = [struct.unpack_from("<I", records, k * 88 + 72)[0] for k in range(4)]
    checks.check(aligns[:3] == [1, 1, 4] and sizes == [12, 12, 12, 0], "format records %r %r" % (aligns, sizes))
    checks.check("Ann Lee".encode("utf-16-le") not in records, "the format keeps no address")
    data = ole.openstream(fmt + ["0000"]).read()
    checks.check(struct.unpack_from("<I", data, 60 + 224)[0] == 0, "a formatted text keeps its text in a format")
    ole.close()
    checks.finish("text objects in a library")
    shutil.rmtree(folder, ignore_errors=True)  # kept for a look when a check fails


if __name__ == "__main__":
    main()

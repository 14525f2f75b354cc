"""A label with a picture, stored by one process (orvwin_object_tool.exe
picture) and printed by another (print), gives the same 1-bit bitmap at 203
and 300 dpi. The stored stream, read by an independent reader (olefile),
holds the 620-byte block without handles and the prepared image as a packed
DIB capped at 1201 pixels and 8 bits; the print shows the photograph's black
half black and its white half white."""
import os
import shutil
import struct
import sys

import olefile
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from object_tool import Checks, run_tool as tool, work_dir  # noqa: E402


def device_rect(dump):
    for line in dump.splitlines():
        if line.startswith("object 0 ") and " kind=3 " in line:
            return [int(v) for v in line.split(" device=")[1].split(" ")[0].split(",")]
    return None


def main():
    folder = work_dir("picture-print")
    checks = Checks()
    # A 24-bit photograph larger than a stored picture may be: black on the
    # left, white on the right, a soft grey ramp between.
    photo = os.path.join(folder, "photo.png")
    im = Image.new("RGB", (2400, 1600), (255, 255, 255))
    for x in range(2400):
        v = 0 if x < 1000 else 255 if x >= 1400 else (x - 1000) * 255 // 400
        im.paste((v, v, v), (x, 0, x + 1, 1600))
    im.save(photo)

    for dpi in (203, 300):
        path = os.path.join(folder, "Labels%d.ovl" % dpi)
        if os.path.exists(path):
            os.remove(path)
        first = os.path.join(folder, "stored%d.pbm" % dpi)
        second = os.path.join(folder, "printed%d.pbm" % dpi)
        stored = tool("picture", path, "Photo", photo, str(dpi), first)
        printed = tool("print", path, "Photo", second, str(dpi))
        checks.check("message" not in printed, "messages while printing:\n" + printed)
        with open(first, "rb") as a, open(second, "rb") as b:
            checks.check(a.read() == b.read(), "%d dpi: the second process prints another bitmap" % dpi)
        checks.check(device_rect(stored) == device_rect(printed),
                     "%d dpi: the picture moved: %r %r" % (dpi, device_rect(stored), device_rect(printed)))

        ole = olefile.OleFileIO(path)
        data = ole.openstream(["Labels", "00000 Photo", "0000"]).read()
        ole.close()
        size, kind, props, text = struct.unpack_from("<IIII", data, 0)
        checks.check((size, kind, props, text) == (60, 3, 620, 0), "object header %r" % ((size, kind, props, text),))
        form, scale, source, image, screen = struct.unpack_from("<5I", data, 60 + 520)
        checks.check(form == 2 and scale == 2 and source == 0, "block %d %d %d" % (form, scale, source))
        checks.check(image == 0 and screen == 0, "handles stored: %d %d" % (image, screen))
        rect = struct.unpack_from("<4i", data, 60 + 540)
        checks.check(rect == (0, 0, 1200, 799), "image rectangle %r" % (rect,))
        n, = struct.unpack_from("<I", data, 680)
        checks.check(len(data) == 684 + n, "stream of %d bytes for %d image bytes" % (len(data), n))
        hsize, width, height, planes, bits = struct.unpack_from("<IiiHH", data, 684)
        checks.check((hsize, width, height, planes, bits) == (40, 1201, 800, 1, 8),
                     "stored DIB %r" % ((hsize, width, height, planes, bits),))

        page = Image.open(second).convert("L")
        left, top, right, bottom = device_rect(printed)
        # Best fit of the 1201 x 800 image, as the picture computes it.
        fw, fh = right - left + 1, bottom - top + 1
        k = 1201 * 1000 // fw
        h = 800 * 1000 // k
        if h > fh:
            k = 800 * 1000 // fh
            h = 800 * 1000 // k
        w = 1201 * 1000 // k
        h = min(h, bottom - top)
        dark = lambda x0, x1, y0, y1: sum(  # noqa: E731
            1 for y in range(y0, y1) for x in range(x0, x1) if page.getpixel((x, y)) < 128)
        inner_top, inner_bottom = top + 4, top + h - 4
        area = lambda x0, x1: (x1 - x0) * (inner_bottom - inner_top)  # noqa: E731
        black = dark(left + 4, left + w * 2 // 5 - 4, inner_top, inner_bottom)
        white = dark(left + w * 3 // 5 + 4, right - 4, inner_top, inner_bottom)  # the object's rest too
        checks.check(black > 0.97 * area(left + 4, left + w * 2 // 5 - 4), "%d dpi: black half %d dark" % (dpi, black))
        checks.check(white == 0, "%d dpi: white half has %d dark dots" % (dpi, white))
        outside = dark(right + 2, min(page.size[0], right + 40), top, bottom)
        checks.check(outside == 0, "%d dpi: %d dark dots beside the picture" % (dpi, outside))

    checks.finish("picture print")
    shutil.rmtree(folder, ignore_errors=True)  # kept for a look when a check fails


if __name__ == "__main__":
    main()

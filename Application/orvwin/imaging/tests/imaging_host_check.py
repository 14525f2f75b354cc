#!/usr/bin/python3
"""Cross-checks of the imaging library against the host's own decoder (PIL).

Fixtures are made here; the Windows tool decodes, dithers, prepares and fuzzes
them, and the results are compared with PIL's decode of the same files and
with a dither written here from the published algorithms.
"""
import os
import queue
import random
import shutil
import struct
import tempfile
import unittest

from PIL import Image

import orvrig

JPEG_TOLERANCE = 1


class Servers:
    """A few ImagingTestTool.exe processes kept running ("serve"), each taking
    one command at a time: the checks pay for starting Wine programs a few
    times, not once per file."""

    def __init__(self, count):
        self.idle = queue.Queue()
        for _ in range(count):
            self.idle.put(orvrig.Served("ImagingTestTool.exe", "serve"))

    def __call__(self, *args):
        """rc and output of one command, as tool() gives them."""
        served = self.idle.get()
        try:
            r = served(*args)
            return r.rc, r.out + r.err
        finally:
            self.idle.put(served)

    def close(self):
        while not self.idle.empty():
            self.idle.get().close()


def flatten_on_white(im):
    """RGBA composed over white, rounding as (c*a + 255*(255-a) + 127) // 255."""
    rgba = im.convert("RGBA")
    out = Image.new("RGB", rgba.size)
    px = [(((r * a + 255 * (255 - a) + 127) // 255), ((g * a + 255 * (255 - a) + 127) // 255),
           ((b * a + 255 * (255 - a) + 127) // 255)) for (r, g, b, a) in rgba.getdata()]
    out.putdata(px)
    return out


def grey(r, g, b):
    return (30 * r + 59 * g + 11 * b) // 100


# ---- fixtures ---------------------------------------------------------------

def write_bmp4(path, w, h, palette, pixel):
    """A 4-bit BMP written by hand (PIL writes no 4-bit BMPs)."""
    stride = ((w * 4 + 31) // 32) * 4
    rows = []
    for y in range(h - 1, -1, -1):
        row = bytearray(stride)
        for x in range(w):
            v = pixel(x, y) & 15
            row[x // 2] |= v << (0 if x % 2 else 4)
        rows.append(bytes(row))
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 0, stride * h, 2835, 2835, 16, 0)
    off = 14 + 40 + len(table)
    data = info + table + b"".join(rows)
    with open(path, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + len(data), 0, 0, off) + data)


def make_fixtures(d):
    rnd = random.Random(7)
    fx = {}
    im = Image.new("1", (37, 23))
    im.putdata([((x * 3 + y * 5) % 7 < 3) * 255 for y in range(23) for x in range(37)])
    fx["bmp1"] = os.path.join(d, "one.bmp")
    im.save(fx["bmp1"])

    pal16 = [(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(16)]
    fx["bmp4"] = os.path.join(d, "four.bmp")
    write_bmp4(fx["bmp4"], 29, 13, pal16, lambda x, y: (x + 2 * y) % 16)

    im = Image.new("P", (33, 21))
    im.putpalette([rnd.randrange(256) for _ in range(768)])
    im.putdata([rnd.randrange(256) for _ in range(33 * 21)])
    fx["bmp8"] = os.path.join(d, "eight.bmp")
    im.save(fx["bmp8"])

    im = Image.new("RGB", (31, 17))
    im.putdata([(rnd.randrange(256), rnd.randrange(256), rnd.randrange(256)) for _ in range(31 * 17)])
    fx["bmp24"] = os.path.join(d, "rgb.bmp")
    im.save(fx["bmp24"])

    im = Image.new("RGBA", (40, 30))
    im.putdata([(x * 6, y * 8, (x * y) % 256, (x * 13 + y * 7) % 256 if x % 5 else (0 if y % 2 else 255))
                for y in range(30) for x in range(40)])
    fx["png"] = os.path.join(d, "alpha.png")
    im.save(fx["png"])

    im = Image.new("RGB", (48, 32))
    im.putdata([(x * 5, y * 7, 128 + (x - y) * 2) for y in range(32) for x in range(48)])
    fx["jpg"] = os.path.join(d, "photo.jpg")
    # 4:4:4, so chroma upsampling (which decoders do differently) plays no part.
    im.save(fx["jpg"], quality=90, subsampling=0)

    # Two frames, index 0 transparent; the second differs only in a small
    # block, so it is stored at its own size and offset.
    palette = [255, 255, 255, 200, 0, 0, 0, 160, 0, 0, 0, 220, 30, 30, 30] + [0] * (768 - 15)
    f0 = Image.new("P", (40, 30))
    f0.putpalette(palette)
    f0.putdata([0 if (x + y) % 9 == 0 else 1 + (x // 10 + y // 10) % 4 for y in range(30) for x in range(40)])
    f1 = f0.copy()
    for y in range(9, 17):
        for x in range(12, 22):
            f1.putpixel((x, y), 4 if (x + y) % 2 else 2)
    fx["gif"] = os.path.join(d, "anim.gif")
    f0.save(fx["gif"], save_all=True, append_images=[f1], transparency=0, disposal=1, duration=100,
            loop=0, optimize=False)
    return fx


def gif_descriptors(path):
    """(left, top, width, height) of each image descriptor, read from the file."""
    data = open(path, "rb").read()
    pos = 13
    if data[10] & 0x80:
        pos += 3 * (2 << (data[10] & 7))
    out = []
    while pos < len(data):
        b = data[pos]
        if b == 0x3B:
            break
        if b == 0x21:
            pos += 2
            while data[pos]:
                pos += data[pos] + 1
            pos += 1
        elif b == 0x2C:
            left, top, w, h, flags = struct.unpack("<HHHHB", data[pos + 1:pos + 10])
            out.append((left, top, w, h))
            pos += 10
            if flags & 0x80:
                pos += 3 * (2 << (flags & 7))
            pos += 1
            while data[pos]:
                pos += data[pos] + 1
            pos += 1
        else:
            break
    return out


# ---- reference dithers ------------------------------------------------------

def bayer(n):
    if n == 1:
        return [[0]]
    m = bayer(n // 2)
    base = [[0, 2], [3, 1]]
    h = n // 2
    return [[4 * m[y % h][x % h] + base[y // h][x // h] for x in range(n)] for y in range(n)]


def trunc_div(a, b):
    q = abs(a) // b
    return q if a >= 0 else -q


def reference_dither(levels, w, h, mode):
    g = [row[:] for row in levels]
    out = [[0] * w for _ in range(h)]
    taps = {4: [(1, 0, 7), (-1, 1, 3), (0, 1, 5), (1, 1, 1)],
            2: [(1, 0, 8), (2, 0, 4), (-2, 1, 2), (-1, 1, 4), (0, 1, 8), (1, 1, 4), (2, 1, 2)]}
    div = {4: 16, 2: 32}
    m = bayer(8)
    for y in range(h):
        for x in range(w):
            v = g[y][x]
            if mode == 1:
                white = v >= 4 * m[y % 8][x % 8] + 2
            else:
                white = v >= 128
                if mode in taps:
                    err = v - (255 if white else 0)
                    for dx, dy, wt in taps[mode]:
                        nx, ny = x + dx, y + dy
                        if 0 <= nx < w and ny < h:
                            g[ny][nx] += trunc_div(err * wt, div[mode])
            out[y][x] = 1 if white else 0
    return out


def read_mono_bmp(path):
    """Bits of a 1-bit BMP as 0 black / 1 white, read by hand."""
    data = open(path, "rb").read()
    off = struct.unpack_from("<I", data, 10)[0]
    size, w, h, _, bpp = struct.unpack_from("<IiiHH", data, 14)
    assert bpp == 1, bpp
    table = data[14 + size:14 + size + 8]
    white_index = 1 if table[4] > table[0] else 0
    stride = ((w + 31) // 32) * 4
    rows = []
    for y in range(abs(h)):
        src = (h - 1 - y) if h > 0 else y
        row = data[off + src * stride: off + (src + 1) * stride]
        rows.append([1 if ((row[x // 8] >> (7 - x % 8)) & 1) == white_index else 0 for x in range(w)])
    return rows


def worst_difference(got, want):
    """The largest channel difference of two pictures of one size."""
    return max(max(abs(p - q) for p, q in zip(a, b))
               for a, b in zip(got.convert("RGB").getdata(), want.convert("RGB").getdata()))


class ImagingCrossChecks(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls._tmp = tempfile.TemporaryDirectory(prefix="orvimg")
        cls.d = cls._tmp.name
        cls.fx = make_fixtures(cls.d)
        # As many as the damaged-file runs, which take their seconds each.
        cls.tool = Servers(5)

    @classmethod
    def tearDownClass(cls):
        cls.tool.close()
        cls._tmp.cleanup()

    def assertSamePicture(self, got, want, tolerance=0):
        self.assertEqual(want.size, got.size)
        self.assertLessEqual(worst_difference(got, want), tolerance, "differs from the host's decode")

    def test_decode_matches_the_host_decoder(self):
        # Transparency is flattened on white.
        keys = ("bmp1", "bmp4", "bmp8", "bmp24", "png", "jpg", "gif")
        runs = orvrig.each(lambda key: self.tool("decode", self.fx[key], os.path.join(self.d, key + ".out.bmp")), keys)
        for key, (rc, log) in zip(keys, runs):
            with self.subTest(key):
                out = os.path.join(self.d, key + ".out.bmp")
                self.assertEqual(0, rc, log)
                want = flatten_on_white(Image.open(self.fx[key]))
                # JPEG decoders may round their inverse DCT differently by a level.
                self.assertSamePicture(Image.open(out), want, JPEG_TOLERANCE if key == "jpg" else 0)

    def test_gif_frames_rebuild_the_second_frame(self):
        gif = self.fx["gif"]
        descs = gif_descriptors(gif)
        self.assertTrue(len(descs) == 2 and descs[1][:2] != (0, 0) and descs[1][2:] != (40, 30),
                        "fixture: the GIF's second frame has its own offset and size: %s" % descs)
        # Raw pages at their offsets rebuild PIL's second frame.
        prefix = os.path.join(self.d, "frame")
        rc, log = self.tool("frames", gif, prefix)
        self.assertEqual(0, rc, log)
        meta = [list(map(int, open("%s_%d.txt" % (prefix, i)).read().split())) for i in range(2)]
        self.assertEqual(list(descs[1][:2]), meta[1][:2], "frame offsets")
        self.assertEqual([1, 0], meta[0][2:4], "frame 0 transparency")
        raw1 = Image.open("%s_1.bmp" % prefix)
        self.assertEqual("P", raw1.mode, "the second frame keeps its palette")
        self.assertEqual(descs[1][2:], raw1.size, "second frame size")
        src = Image.open(gif)
        canvas = flatten_on_white(src).copy()
        raw_idx = list(raw1.getdata())
        raw_rgb = list(raw1.convert("RGB").getdata())
        left, top = meta[1][:2]
        for i, (idx, rgb) in enumerate(zip(raw_idx, raw_rgb)):
            if meta[1][2] and idx == meta[1][3]:
                continue
            canvas.putpixel((left + i % raw1.size[0], top + i // raw1.size[0]), rgb)
        src.seek(1)
        self.assertSamePicture(canvas, flatten_on_white(src))

    def test_dither_to_one_bit_matches_the_reference(self):
        # Bit for bit against the reference dithers above.
        rnd = random.Random(11)
        w, h = 67, 45
        dimg = Image.new("RGB", (w, h))
        dimg.putdata([(min(255, x * 4 + rnd.randrange(20)), (y * 5 + rnd.randrange(40)) % 256, (x * y) % 256)
                      for y in range(h) for x in range(w)])
        dpath = os.path.join(self.d, "dither.bmp")
        dimg.save(dpath)
        levels = [[grey(*dimg.getpixel((x, y))) for x in range(w)] for y in range(h)]
        modes = ((8, "none"), (2, "Burkes"), (4, "Floyd-Steinberg"), (1, "Bayer"))
        runs = orvrig.each(lambda m: self.tool("dither", dpath, os.path.join(self.d, "dither.%d.bmp" % m[0]), str(m[0])),
                           modes)
        for (mode, name), (rc, log) in zip(modes, runs):
            with self.subTest(name):
                out = os.path.join(self.d, "dither.%d.bmp" % mode)
                self.assertEqual(0, rc, log)
                got = read_mono_bmp(out)
                want = reference_dither(levels, w, h, mode)
                diff = sum(a != b for ra, rb in zip(got, want) for a, b in zip(ra, rb))
                self.assertEqual(0, diff, "pixels differ from the reference")

    def test_prepare_flattens_then_greys(self):
        out = os.path.join(self.d, "png.prepared.bmp")
        rc, log = self.tool("prepare", self.fx["png"], out)
        self.assertEqual(0, rc, log)
        got = Image.open(out)
        flat = flatten_on_white(Image.open(self.fx["png"]))
        self.assertIn(got.mode, ("L", "P"))
        self.assertEqual([grey(*p) for p in flat.getdata()], list(got.convert("L").getdata()),
                         "prepared PNG grey levels differ")

    def test_file_cut_short_is_error_1024(self):
        # Cut in its first picture: an error (message 1024), never a crash.
        cases = []
        for key in ("png", "bmp8", "bmp24", "gif"):
            data = open(self.fx[key], "rb").read()
            for cut in (30, len(data) // 2):
                path = os.path.join(self.d, "cut-%d-%s" % (cut, os.path.basename(self.fx[key])))
                open(path, "wb").write(data[:cut])
                cases.append((key, cut, path))
        runs = orvrig.each(lambda c: self.tool("decode", c[2], c[2] + ".bmp"), cases)
        for (key, cut, path), (rc, log) in zip(cases, runs):
            with self.subTest(key=key, cut=cut):
                self.assertTrue(rc == 2 and "box 1024" in log, "rc %d %s" % (rc, log))

    def test_damaged_files_end_in_errors(self):
        keys = ("bmp4", "bmp8", "png", "jpg", "gif")
        runs = orvrig.each(lambda k: self.tool("fuzz", self.fx[k[1]], "2", str(100 + k[0])), list(enumerate(keys)),
                           workers=len(keys))
        for key, (rc, log) in zip(keys, runs):
            with self.subTest(key):
                self.assertEqual(0, rc, log[-500:])

    def test_library_comes_from_the_program_folder(self):
        # Taken by its full path: a copy in the current folder (which a
        # search by bare name would find) is not used, and its absence
        # shows the loader's message.
        with tempfile.TemporaryDirectory(prefix="orvimgload") as d:
            prog, other = os.path.join(d, "prog"), os.path.join(d, "other")
            os.mkdir(prog)
            os.mkdir(other)
            for name in ("ImagingTestTool.exe", "ORVUTIL.DLL"):
                shutil.copy(orvrig.exe(name), prog)
            shutil.copy(orvrig.exe("IMGMAN81.DLL"), other)
            r = orvrig.run("ImagingTestTool.exe", "load", folder=prog, cwd=other)
            rc, log = r.rc, r.out + r.err
            # The tool sets no language module, so the loader's box is OrvUtil's
            # own text (no string id), not message 105.
            self.assertTrue(rc == 5 and "box 0" in log, "load without the library: rc %d %s" % (rc, log))
            shutil.copy(orvrig.exe("IMGMAN81.DLL"), prog)
            r = orvrig.run("ImagingTestTool.exe", "load", folder=prog, cwd=other)
            rc, log = r.rc, r.out + r.err
            self.assertEqual(0, rc, log)


if __name__ == "__main__":
    orvrig.main()

#!/usr/bin/env python3
"""Draws the toolbar bitmaps and insertion cursors of the language modules
into assets/ (run by hand; the output is checked in).

Bitmaps: 21500 tools, 21501 text edit, 21503 format icons (cells of 22 x 20),
21502 print (cells of 33 x 30); purple (128, 0, 128) is the transparent colour.
The tools strip holds images 0 to 19 (the web button uses 19), the format
strip one cell per icon number 0 to 62.
Cursors: 21601..21608, 32 x 32 monochrome, an insertion cross with the object
kind's number of dots beside it.
"""
import os
import struct
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'assets')
PURPLE = (128, 0, 128)


def strip(name, cells, w, h):
    im = Image.new('RGB', (cells * w, h), PURPLE)
    d = ImageDraw.Draw(im)
    for i in range(cells):
        x = i * w
        shade = (40 + 13 * i) % 200
        d.rectangle([x + 3, 3, x + w - 4, h - 4], outline=(0, 0, 0), fill=(shade, 180 - shade // 2, 220))
        d.text((x + 5, h // 2 - 6), '%d' % (i % 10), fill=(0, 0, 0))
    im.convert('P', palette=Image.ADAPTIVE, colors=256).save(os.path.join(OUT, name))


def cursor(name, kind):
    size = 32
    xor = [[0] * size for _ in range(size)]   # 1 = white where the AND mask is 0
    andm = [[1] * size for _ in range(size)]  # 1 = transparent

    def black(x, y):
        andm[y][x] = 0
        xor[y][x] = 0

    for i in range(2, 15):
        black(i, 8)
        black(8, i)
    for k in range(kind):
        for dx in range(2):
            for dy in range(2):
                black(17 + (k % 4) * 3 + dx, 17 + (k // 4) * 3 + dy)

    def rows(bits):
        data = b''
        for y in reversed(range(size)):        # bottom-up
            row = 0
            for x in range(size):
                row = (row << 1) | bits[y][x]
            data += struct.pack('>I', row)
        return data

    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack('<BBBBBBBB', 0, 0, 0, 0, 255, 255, 255, 0)
    image = header + palette + rows(xor) + rows(andm)
    directory = struct.pack('<HHH', 0, 2, 1)
    entry = struct.pack('<BBBBHHII', size, size, 0, 0, 8, 8, len(image), 6 + 16)
    with open(os.path.join(OUT, name), 'wb') as f:
        f.write(directory + entry + image)


def main():
    os.makedirs(OUT, exist_ok=True)
    strip('tools.bmp', 20, 22, 20)
    strip('textedit.bmp', 16, 22, 20)
    strip('print.bmp', 8, 33, 30)
    strip('formats.bmp', 63, 22, 20)
    for kind in (1, 2, 3, 4, 6, 8):
        cursor('insert%d.cur' % kind, kind)


if __name__ == '__main__':
    main()

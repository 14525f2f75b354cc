#!/usr/bin/env python3
"""Draws the toolbar bitmaps and insertion cursors of the language modules
into assets/ (run by hand; the output is checked in, so the build needs
neither this script nor the icon set).

Bitmaps: 21500 tools, 21501 text edit, 21503 format icons (cells of 22 x 20),
21502 print (cells of 33 x 30); purple (128, 0, 128) is the transparent colour.
The tools strip holds images 0 to 19 (the web button uses 19), the format
strip one cell per icon number 0 to 62 (0 is the empty button and stays
blank, 1 is the star).

The pictures come from the Tango icon theme (public domain; Debian package
"tango-icon-theme", installed with `apt-get install tango-icon-theme`):
/usr/share/icons/Tango/<n>x<n>/<context>/<name>.png, 22 pixel icons for the
small cells and 32 pixel icons for the print cells; the tables below name
each cell's icon. What the set has no icon for (the bar code, the frame, the
pointer, the star and the text block centred as a whole) is drawn here in the
set's colours, at four times the size and scaled down.

Cursors: 21601..21608, 32 x 32 monochrome, an insertion cross with the object
kind's number of dots beside it.
"""
import glob
import os
import struct
import sys

from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, 'assets')
TANGO = '/usr/share/icons/Tango'
PURPLE = (128, 0, 128)
# Half-transparent edges are blended over a light button face; pixels more
# transparent than this become the transparent colour.
FACE = (240, 240, 240)
OPAQUE_FROM = 110

# The set's palette.
ALU = ['#eeeeec', '#d3d7cf', '#babdb6', '#888a85', '#555753', '#2e3436']
SKY = ['#729fcf', '#3465a4', '#204a87']
BUTTER = ['#fce94f', '#edd400', '#c4a000']


def tango(name, size):
    found = glob.glob(os.path.join(TANGO, '%dx%d' % (size, size), '*', name + '.png'))
    if not found:
        sys.exit('%s: no %d pixel icon "%s" (apt-get install tango-icon-theme)' % (__file__, size, name))
    return Image.open(found[0]).convert('RGBA')


def solid(image):
    """The bounding box of the pixels that will not be transparent."""
    return image.getchannel('A').point(lambda a: 255 if a >= OPAQUE_FROM else 0).getbbox()


def fit(image, w, h):
    """An RGBA picture of w x h: the icon centred, scaled down only when its
    visible part does not fit."""
    box = solid(image)
    if box:
        image = image.crop(box)
    if image.width > w or image.height > h:
        scale = min(w / image.width, h / image.height)
        image = image.resize((max(1, round(image.width * scale)), max(1, round(image.height * scale))),
                             Image.LANCZOS)
    cell = Image.new('RGBA', (w, h), (0, 0, 0, 0))
    cell.paste(image, ((w - image.width) // 2, (h - image.height) // 2), image)
    return cell


def flatten(cell):
    """RGB with the transparent colour where the picture is (almost) clear."""
    out = Image.new('RGB', cell.size, PURPLE)
    src, dst = cell.load(), out.load()
    for y in range(cell.height):
        for x in range(cell.width):
            r, g, b, a = src[x, y]
            if a < OPAQUE_FROM:
                continue
            k = a / 255.0
            c = tuple(int(round(v * k + f * (1 - k))) for v, f in zip((r, g, b), FACE))
            dst[x, y] = (129, 0, 128) if c == PURPLE else c
    return out


def drawn(paint, w, h):
    """A glyph painted at four times the size, scaled down smoothly."""
    big = Image.new('RGBA', (w * 4, h * 4), (0, 0, 0, 0))
    paint(ImageDraw.Draw(big), w * 4, h * 4)
    return big.resize((w, h), Image.LANCZOS)


def paint_barcode(d, w, h):
    d.rounded_rectangle([4, 6, w - 5, h - 7], radius=6, fill='#ffffff', outline=ALU[3], width=4)
    x = 14
    for i, unit in enumerate([2, 1, 1, 3, 1, 2, 2, 1, 3, 1, 1, 2, 1, 3, 2]):
        if i % 2 == 0:
            d.rectangle([x, 14, x + unit * 3 - 1, h - 15], fill=ALU[5])
        x += unit * 3
        if x > w - 16:
            break


def paint_frame(d, w, h):
    d.rounded_rectangle([6, 8, w - 7, h - 9], radius=8, outline=SKY[2], width=6)
    d.rounded_rectangle([14, 16, w - 15, h - 17], radius=4, outline=SKY[0], width=4)


def paint_pointer(d, w, h):
    s = 4
    shape = [(7, 1), (7, 17), (11, 13), (14, 19), (16, 18), (13, 12), (18, 12)]
    d.polygon([(x * s, y * s) for x, y in shape], fill='#ffffff', outline=ALU[5])
    d.line([(x * s, y * s) for x, y in shape + shape[:1]], fill=ALU[5], width=4, joint='curve')


def paint_star(d, w, h):
    import math
    cx, cy, outer, inner = w / 2, h / 2 + 2, min(w, h) / 2 - 4, min(w, h) / 5
    points = []
    for i in range(10):
        r = outer if i % 2 == 0 else inner
        angle = math.pi / 2 + i * math.pi / 5
        points.append((cx + r * math.cos(angle), cy - r * math.sin(angle)))
    d.polygon(points, fill=BUTTER[0])
    d.line(points + points[:1], fill=BUTTER[2], width=4, joint='curve')


def block_centred():
    """The left-aligned page of the set with its lines made shorter and the
    block moved to the middle: the text block centred as a whole."""
    page = tango('format-justify-left', 22)
    px = page.load()
    ink = px[4, 4]
    for y in range(3, 19):
        if px[4, y] != ink:
            continue
        for x in range(4, 18):      # the paper of the row above, without the line
            px[x, y] = px[x, y - 1]
    lines = [(4, 8), (7, 5), (10, 8), (13, 4), (16, 6)]
    for y, length in lines:
        for x in range(7, 7 + length):
            px[x, y] = ink
    return page


def tools_strip():
    cells = {
        0: 'internet-mail',          # address text
        1: 'image-x-generic',        # picture
        2: paint_barcode,            # bar code
        3: 'mail-reply-sender',      # return address
        4: 'document-print',
        5: paint_frame,              # frame
        6: 'font-x-generic',         # text
        7: 'edit-find',
        8: 'edit-cut',
        9: 'edit-copy',
        10: 'edit-paste',
        11: 'x-office-address-book',  # contact information
        12: 'document-properties',
        13: 'document-new',
        14: 'document-save',
        15: 'document-open',
        16: paint_pointer,           # pointer
        17: 'edit-delete',
        18: 'help-browser',
        19: 'internet-web-browser',  # the maker's web page
    }
    return compose(cells, 20, 22, 20)


def textedit_strip():
    cells = {
        0: 'format-text-bold',
        1: 'format-text-italic',
        2: 'format-text-underline',
        3: 'format-justify-left',
        4: 'format-justify-center',
        5: 'format-justify-right',
        6: block_centred,
        7: 'format-text-strikethrough',
        8: 'format-indent-more',
        9: 'format-indent-less',
        10: 'format-justify-fill',
        11: 'edit-undo',
        12: 'edit-redo',
        13: 'edit-cut',
        14: 'edit-copy',
        15: 'edit-paste',
    }
    return compose(cells, 16, 22, 20)


def print_strip():
    cells = {
        0: 'document-print-preview',
        1: 'document-print',         # the print button
        2: 'printer',
        3: 'printer-error',
        4: 'document-properties',
        5: 'document-save',
        6: 'edit-find',
        7: 'dialog-information',
    }
    return compose(cells, 8, 33, 30, size=32)


# The format icons users pick from, in the order the icon list shows them
# (icon numbers 2, 46 ... 62), so that related pictures stand together.
PICKER_ORDER = [2, 46, 47, 48, 49, 50, 51, 3, 30, 31, 32, 27, 28, 29, 18, 19, 20, 21, 22, 23, 24, 25, 26, 4, 5, 13,
                14, 15, 6, 7, 8, 9, 10, 11, 12, 17, 33, 34, 35, 36, 37, 38, 39, 40, 42, 41, 45, 43, 44, 52, 16, 53, 54,
                55, 56, 57, 58, 59, 60, 61, 62]
FORMAT_ICONS = [
    # mail and addresses
    'internet-mail', 'mail-message-new', 'mail-forward', 'mail-reply-sender', 'mail-reply-all',
    'mail-send-receive', 'mail-attachment', 'x-office-address-book', 'contact-new', 'system-users',
    'go-home', 'user-home', 'network-workgroup',
    # documents
    'text-x-generic', 'x-office-document', 'x-office-spreadsheet', 'x-office-presentation', 'x-office-drawing',
    'system-search', 'text-html', 'application-certificate', 'package-x-generic', 'font-x-generic',
    # folders and places
    'folder', 'folder-remote', 'folder-saved-search', 'user-desktop', 'user-trash', 'network-server',
    # devices
    'printer', 'computer', 'drive-harddisk', 'drive-optical', 'media-floppy', 'media-flash', 'camera-photo',
    'camera-video', 'video-display', 'input-keyboard', 'audio-card', 'multimedia-player',
    # media
    'image-x-generic', 'audio-x-generic', 'video-x-generic', 'media-optical',
    # dates, notes and marks
    'face-smile', 'appointment-new', 'help-browser', 'dialog-information', 'dialog-warning',
    'emblem-important', 'emblem-favorite', 'accessories-calculator', 'accessories-text-editor',
    'applications-graphics', 'applications-games', 'internet-web-browser',
    # weather
    'weather-clear', 'weather-few-clouds', 'weather-showers', 'weather-snow',
]


def formats_strip():
    assert len(FORMAT_ICONS) == len(PICKER_ORDER) == len(set(FORMAT_ICONS)) == 61
    cells = {1: paint_star}
    cells.update(zip(PICKER_ORDER, FORMAT_ICONS))
    return compose(cells, 63, 22, 20)


def compose(cells, count, w, h, size=22):
    strip = Image.new('RGB', (count * w, h), PURPLE)
    for index, source in cells.items():
        if isinstance(source, str):
            picture = fit(tango(source, size), w, h)
        elif source is block_centred:
            picture = fit(source(), w, h)
        else:
            picture = drawn(source, w, h)
        strip.paste(flatten(picture), (index * w, 0))
    return strip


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
    # 24-bit: the icons' shades survive, and purple stays exact.
    tools_strip().save(os.path.join(OUT, 'tools.bmp'))
    textedit_strip().save(os.path.join(OUT, 'textedit.bmp'))
    print_strip().save(os.path.join(OUT, 'print.bmp'))
    formats_strip().save(os.path.join(OUT, 'formats.bmp'))
    for kind in (1, 2, 3, 4, 6, 8):
        cursor('insert%d.cur' % kind, kind)


if __name__ == '__main__':
    main()

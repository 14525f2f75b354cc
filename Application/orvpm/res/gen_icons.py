#!/usr/bin/python3
"""Makes the print manager's icons: the program icon and one list icon per
entry state (0 unused, 1 waiting, 2 filing, 3 done, 4 printing, 5 paper,
6 label type, 7 error, 8 cancelled). Run it to remake the checked-in files."""
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
COLOURS = [(255, 255, 255), (70, 120, 200), (160, 160, 160), (40, 160, 60), (30, 90, 220),
           (230, 170, 20), (200, 120, 200), (210, 40, 40), (120, 120, 120)]


def icon(colour, size, label_shape=True):
    im = Image.new('RGBA', (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    m = size // 8
    if label_shape:
        d.rounded_rectangle([m, m, size - m - 1, size - m - 1], radius=max(1, size // 6),
                            fill=colour + (255,), outline=(0, 0, 0, 255))
    return im


for i, c in enumerate(COLOURS):
    img = icon(c, 16, i != 0)
    img.save(os.path.join(HERE, 'lvicon%d.ico' % i), sizes=[(16, 16)])
big = Image.new('RGBA', (32, 32), (0, 0, 0, 0))
d = ImageDraw.Draw(big)
d.rectangle([4, 8, 27, 23], fill=(240, 240, 240, 255), outline=(0, 0, 0, 255))
d.rectangle([8, 12, 23, 19], fill=(30, 90, 220, 255))
big.save(os.path.join(HERE, 'orvpm.ico'), sizes=[(32, 32), (16, 16)])

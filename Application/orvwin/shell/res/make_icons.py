# Draws the status bar's icons (run with /usr/bin/python3 from this folder).
from PIL import Image, ImageDraw


def icon(name, draw):
    images = []
    for size in (16, 32):
        im = Image.new('RGBA', (size, size), (0, 0, 0, 0))
        d = ImageDraw.Draw(im)
        s = size / 16.0
        draw(d, lambda *v: [round(x * s) for x in v])
        images.append(im)
    images[1].save(name, sizes=[(16, 16), (32, 32)], append_images=[images[0]])


def text(d, p):
    d.rectangle(p(1, 2, 14, 13), outline=(0, 0, 128, 255), fill=(255, 255, 255, 255))
    for y in (4, 7, 10):
        d.line(p(3, y, 12, y), fill=(0, 0, 0, 255))


def address(d, p):
    d.rectangle(p(1, 3, 14, 12), outline=(128, 0, 0, 255), fill=(255, 255, 224, 255))
    for y in (5, 8, 10):
        d.line(p(6, y, 12, y), fill=(0, 0, 0, 255))


def picture(d, p):
    d.rectangle(p(1, 2, 14, 13), outline=(0, 0, 0, 255), fill=(160, 200, 255, 255))
    d.polygon(p(2, 12, 7, 6, 13, 12), fill=(0, 128, 0, 255))
    d.ellipse(p(10, 3, 13, 6), fill=(255, 200, 0, 255))


def barcode(d, p):
    d.rectangle(p(1, 2, 14, 13), fill=(255, 255, 255, 255))
    for x in (2, 4, 5, 8, 10, 11, 13):
        d.line(p(x, 3, x, 12), fill=(0, 0, 0, 255))


def retaddr(d, p):
    d.rectangle(p(1, 2, 14, 13), outline=(0, 0, 0, 255), fill=(255, 255, 255, 255))
    for y in (4, 6):
        d.line(p(2, y, 7, y), fill=(0, 0, 128, 255))


def frame(d, p):
    d.rectangle(p(1, 2, 14, 13), outline=(0, 0, 0, 255))
    d.rectangle(p(3, 4, 12, 11), outline=(0, 0, 0, 255))


def notice(d, p):
    d.polygon(p(8, 1, 15, 14, 1, 14), fill=(255, 210, 0, 255), outline=(0, 0, 0, 255))
    d.line(p(8, 5, 8, 10), fill=(0, 0, 0, 255))
    d.point(p(8, 12), fill=(0, 0, 0, 255))


for name, draw in [('formattext.ico', text), ('brisktext.ico', address), ('picture.ico', picture),
                   ('barcode.ico', barcode), ('retaddr.ico', retaddr), ('frame.ico', frame),
                   ('notice.ico', notice)]:
    icon(name, draw)

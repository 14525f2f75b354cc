#!/usr/bin/env python3
"""Draws the designer's own pictures (run by hand; the output is checked in).

shell/res:
  normal.ico, foldover.ico  ICON_NORMAL, ICON_FOLDOVER: the label's normal and
                            fold-over configuration (16 and 32 pixels)
  foldover.bmp              BITMAP_3: how a fold-over label is folded
  credits_sc1.bmp           SC1, 64 x 32 sprite of the About box's credits
  credits_sc2.bmp           SC2, 32 x 64 sprite
  credits_sc3.bmp           SC3, 8 x 26 marker beside a credits entry coming in
  credits_sc4.bmp           SC4, 8 x 26 wipe of that marker
  credits_strip.bmp         CREDITS, 590 x 26: the two cards an entry is drawn on
objects/res:
  camera_up.bmp, camera_down.bmp  BMP_CAMERA_BUTTON0/1: the picture object's
                                  camera button, 26 x 21, up and pressed
Pure blue (0, 0, 255) is the sprites' transparent colour.
"""
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))
OBJECTS = os.path.join(HERE, '..', '..', 'objects', 'res')
BLUE = (0, 0, 255)
FACE = (192, 192, 192)
SHADOW = (128, 128, 128)
WHITE = (255, 255, 255)
BLACK = (0, 0, 0)


def save_bmp(im, path):
    im.convert('RGB').save(path, format='BMP')


def label_icon(fold, size):
    im = Image.new('RGBA', (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(im)
    s = size / 32.0
    box = [round(3 * s), round(8 * s), round(28 * s), round(23 * s)]
    d.rectangle(box, fill=WHITE, outline=BLACK)
    if fold:
        mid = (box[1] + box[3]) // 2
        for x in range(box[0] + 1, box[2], max(2, round(3 * s))):
            d.point((x, mid), fill=BLACK)
        d.polygon([(box[2] - round(7 * s), box[3]), (box[2], box[3] - round(7 * s)), (box[2], box[3])],
                  fill=SHADOW)
    else:
        for i in range(3):
            y = box[1] + round((4 + 4 * i) * s)
            d.line([box[0] + round(4 * s), y, box[2] - round(6 * s), y], fill=(0, 0, 128))
    return im


def icon(fold, name):
    big = label_icon(fold, 32)
    big.save(os.path.join(HERE, name), format='ICO', sizes=[(16, 16), (32, 32)],
             append_images=[label_icon(fold, 16)])


def fold_picture():
    im = Image.new('RGB', (96, 96), FACE)
    d = ImageDraw.Draw(im)
    d.rectangle([10, 8, 85, 46], fill=WHITE, outline=BLACK)
    d.text((16, 14), 'A', fill=BLACK)
    d.rectangle([10, 46, 85, 84], fill=(235, 235, 235), outline=BLACK)
    for x in range(12, 84, 4):
        d.line([x, 46, x + 1, 46], fill=(200, 0, 0))
    d.line([90, 78, 90, 20], fill=(200, 0, 0), width=2)
    d.polygon([(86, 24), (94, 24), (90, 16)], fill=(200, 0, 0))
    save_bmp(im, os.path.join(HERE, 'foldover.bmp'))


def camera(pressed):
    im = Image.new('RGB', (26, 21), FACE)
    d = ImageDraw.Draw(im)
    hi, lo = (SHADOW, WHITE) if pressed else (WHITE, SHADOW)
    d.line([0, 0, 25, 0], fill=hi)
    d.line([0, 0, 0, 20], fill=hi)
    d.line([0, 20, 25, 20], fill=lo)
    d.line([25, 0, 25, 20], fill=lo)
    o = 1 if pressed else 0
    d.rectangle([5 + o, 6 + o, 20 + o, 16 + o], fill=(40, 40, 40))
    d.rectangle([9 + o, 4 + o, 14 + o, 6 + o], fill=(40, 40, 40))
    d.ellipse([9 + o, 8 + o, 16 + o, 15 + o], fill=(90, 140, 220), outline=WHITE)
    d.point((18 + o, 8 + o), fill=(255, 220, 0))
    save_bmp(im, os.path.join(OBJECTS, 'camera_down.bmp' if pressed else 'camera_up.bmp'))


def sprites():
    sc1 = Image.new('RGB', (64, 32), BLUE)
    d = ImageDraw.Draw(sc1)
    d.rectangle([4, 6, 44, 26], fill=WHITE, outline=BLACK)
    for i in range(3):
        d.line([8, 11 + 5 * i, 36, 11 + 5 * i], fill=(0, 0, 128))
    d.polygon([(46, 10), (60, 16), (46, 22)], fill=(230, 160, 0), outline=BLACK)
    save_bmp(sc1, os.path.join(HERE, 'credits_sc1.bmp'))

    sc2 = sc1.transpose(Image.ROTATE_270)  # the same label flying down
    save_bmp(sc2, os.path.join(HERE, 'credits_sc2.bmp'))

    # SC3: the marker that slides in beside an entry; SC4: all transparent,
    # it wipes the marker away.
    for name, lead in (('credits_sc3.bmp', True), ('credits_sc4.bmp', False)):
        edge = Image.new('RGB', (8, 26), BLUE)
        if lead:
            ImageDraw.Draw(edge).polygon([(0, 3), (7, 13), (0, 22)], fill=(230, 160, 0))
        save_bmp(edge, os.path.join(HERE, name))

    # Two cards of 295 x 26 on a transparent ground: the left one for an
    # entry with two texts (a bullet and a divider between the boxes 7..142
    # and 151..286), the right one for an entry with one text (a bullet).
    strip = Image.new('RGB', (590, 26), BLUE)
    d = ImageDraw.Draw(strip)
    for x in (0, 295):
        d.polygon([(x + 1, 12), (x + 3, 10), (x + 5, 12), (x + 3, 14)], fill=(230, 160, 0))
    d.line([146, 9, 146, 15], fill=SHADOW)
    save_bmp(strip, os.path.join(HERE, 'credits_strip.bmp'))


if __name__ == '__main__':
    os.makedirs(OBJECTS, exist_ok=True)
    icon(False, 'normal.ico')
    icon(True, 'foldover.ico')
    fold_picture()
    camera(False)
    camera(True)
    sprites()

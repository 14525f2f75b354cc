#!/usr/bin/python3
"""Draws the program's pictures: the two connection drawings (a computer,
a cable and a label printer) and the program icon. Run once; the files are
kept in the source tree."""
import os
from PIL import Image, ImageDraw

HERE = os.path.dirname(os.path.abspath(__file__))


def printer(d, x, y):
    d.rectangle([x, y, x + 70, y + 50], fill=(60, 70, 90), outline=(20, 20, 30))
    d.rectangle([x + 10, y - 12, x + 60, y], fill=(240, 240, 240), outline=(120, 120, 120))
    d.rectangle([x + 15, y + 50, x + 55, y + 64], fill=(255, 255, 255), outline=(120, 120, 120))
    d.ellipse([x + 56, y + 8, x + 64, y + 16], fill=(80, 200, 90))


def computer(d, x, y):
    d.rectangle([x, y, x + 60, y + 44], fill=(200, 205, 215), outline=(40, 40, 40))
    d.rectangle([x + 5, y + 5, x + 55, y + 37], fill=(70, 120, 190))
    d.rectangle([x + 22, y + 44, x + 38, y + 52], fill=(160, 160, 170))
    d.rectangle([x + 10, y + 52, x + 50, y + 56], fill=(160, 160, 170), outline=(40, 40, 40))


def connection(path, plug, colour):
    img = Image.new('RGB', (240, 100), (255, 255, 255))
    d = ImageDraw.Draw(img)
    computer(d, 12, 20)
    printer(d, 156, 28)
    d.line([(72, 50), (100, 50), (120, 62), (156, 62)], fill=colour, width=4)
    plug(d)
    img.convert('P', palette=Image.ADAPTIVE, colors=32).save(path)


def serial_plug(d):
    d.polygon([(96, 40), (116, 40), (112, 56), (100, 56)], fill=(90, 90, 100))
    for i in range(4):
        d.point((101 + 3 * i, 45), fill=(230, 230, 230))


def usb_plug(d):
    d.rectangle([98, 44, 116, 56], fill=(120, 120, 130))
    d.rectangle([101, 47, 113, 50], fill=(240, 240, 240))


def icon(path):
    big = Image.new('RGBA', (32, 32), (0, 0, 0, 0))
    d = ImageDraw.Draw(big)
    d.rectangle([6, 2, 25, 10], fill=(250, 250, 250, 255), outline=(110, 110, 110, 255))
    d.rectangle([2, 10, 29, 24], fill=(60, 70, 90, 255), outline=(20, 20, 30, 255))
    d.rectangle([8, 24, 23, 30], fill=(255, 255, 255, 255), outline=(110, 110, 110, 255))
    d.ellipse([23, 13, 27, 17], fill=(80, 200, 90, 255))
    big.save(path, sizes=[(32, 32), (16, 16)], bitmap_format='bmp')


if __name__ == '__main__':
    connection(os.path.join(HERE, 'serial.bmp'), serial_plug, (40, 40, 40))
    connection(os.path.join(HERE, 'usb.bmp'), usb_plug, (40, 40, 40))
    icon(os.path.join(HERE, 'orvselect.ico'))

#!/usr/bin/python3
"""Every bar-code style of the label printing API, as the API drew it on a
label (files written by orvapi42_test), read back by independent decoders:
zxing-cpp in process for every symbology, zbarimg as a second reader of the
linear ones."""
import os
import sys
import tempfile
import unittest

import orvrig
import zxingcpp
from PIL import Image, ImageOps

FOLDER = os.path.join(orvrig.BIN, 'orvapi42-barcodes')
FORMATS = {
    'Code39': zxingcpp.BarcodeFormat.Code39, 'ITF': zxingcpp.BarcodeFormat.ITF,
    'Code128': zxingcpp.BarcodeFormat.Code128, 'EAN13': zxingcpp.BarcodeFormat.EAN13,
    'UPCA': zxingcpp.BarcodeFormat.UPCA, 'Codabar': zxingcpp.BarcodeFormat.Codabar,
    'GS1-128': zxingcpp.BarcodeFormat.Code128, 'UPCE': zxingcpp.BarcodeFormat.UPCE,
    'DataMatrix': zxingcpp.BarcodeFormat.DataMatrix,
}


def check_digit(digits):
    """EAN/UPC check digit: weights 3 and 1 from the right."""
    total = sum(int(d) * (3 if i % 2 == 0 else 1) for i, d in enumerate(reversed(digits)))
    return str((10 - total % 10) % 10)


def upce_to_upca(six):
    d6 = six[5]
    if d6 in '012':
        return '0' + six[0:2] + d6 + '0000' + six[2:5]
    if d6 == '3':
        return '0' + six[0:3] + '00000' + six[3:5]
    if d6 == '4':
        return '0' + six[0:4] + '00000' + six[4]
    return '0' + six[0:5] + '0000' + d6


def accepted(kind, data):
    """Texts a reader may give for the data of a kind."""
    if kind == 'EAN13':
        return {data + check_digit(data)}
    if kind == 'UPCA':
        full = data + check_digit(data)
        return {full, '0' + full}
    if kind == 'UPCE':
        check = check_digit(upce_to_upca(data))
        return {'0' + data + check, upce_to_upca(data) + check, '0' + upce_to_upca(data) + check}
    if kind == 'Codabar':
        return {data, data[1:-1]}
    if kind == 'GS1-128':
        return {data, data.replace('(', '').replace(')', '')}
    return {data}


class ApiBarCodes(unittest.TestCase):
    def test_every_style_decodes(self):
        lines = open(os.path.join(FOLDER, 'expected.txt'), encoding='latin-1').read().splitlines()
        self.assertEqual(31, len(lines), 'styles written')
        work = tempfile.TemporaryDirectory(prefix='orvapi42-bc-')
        self.addCleanup(work.cleanup)
        zbar_reads = 0
        for line in lines:
            name, kind, data = line.split('\t')
            with self.subTest(name=name, kind=kind):
                # The API draws no quiet zone; the label's white and a margin give it.
                img = ImageOps.expand(Image.open(os.path.join(FOLDER, name)).convert('L'), border=40, fill=255)
                found = zxingcpp.read_barcodes(img, formats=FORMATS[kind])
                self.assertEqual(1, len(found), 'symbols zxing found')
                self.assertIn(found[0].text, accepted(kind, data))
                if kind == 'GS1-128':
                    self.assertEqual(']C1', found[0].symbology_identifier)
                if kind != 'DataMatrix':
                    png = os.path.join(work.name, name + '.png')
                    img.save(png)
                    z = orvrig.zbar(png)
                    z = z.strip() if z is not None else None
                    if z is not None:
                        zbar_reads += 1
                        self.assertIn(z, accepted(kind, data), 'zbar')
        sys.stdout.write('%d styles, %d also read by zbarimg\n' % (len(lines), zbar_reads))


if __name__ == '__main__':
    orvrig.main()

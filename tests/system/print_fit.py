#!/usr/bin/python3
"""What a new user prints from the designer: a picture kept as a file
reference prints the same before and after the label is saved and opened
again; a Code 128 bar code whose text does not fit its object is refused
with a message, and one that is taken prints a symbol that reads back; a
label turned to portrait keeps its bar code readable. The designer is
driven with real input (print_scenario_driver.exe), prints through
ORVPM.EXE to a simulated printer behind COM9, and the printed images are
compared and read back with an independent decoder.

Runs in a rig of its own."""
import os
import tempfile
import unittest

import orvrig
from orvrig import win

orvrig.own_rig()

from printcheck import decoded, difference, driver, start_printer  # noqa: E402

MODEL = 0x8000  # 300 dpi
COM = 9
WORK = tempfile.mkdtemp(prefix='print_fit_', dir=os.path.join(orvrig.BIN, '..'))
LIBRARY = os.path.join(WORK, 'Labels.ovl')
PICTURE = os.path.join(WORK, 'red.bmp')
TOO_SMALL = 'The bar code does not fit its object.'
# Texts a user types into a Code 128 bar code: 26, 32 and 62 characters.
TEXTS = ['Parcel 4711 to Springfield',
         'Parcel 4711 to Springfield, 2nd',
         'Parcel 4711 for Mrs Jane Example, 12 High Street, Springfield']


def write_picture(path):
    """A red block on white: a colour whose grey the print's gamma moves."""
    from PIL import Image, ImageDraw
    img = Image.new('RGB', (120, 90), (255, 255, 255))
    ImageDraw.Draw(img).rectangle((10, 10, 110, 80), fill=(220, 30, 30))
    img.save(path)


def read(label):
    """The bar code a printed label carries ([] for a label printed blank)."""
    return decoded(label) if label.rows else []


def dark_dots(label):
    return sum(row.count('1') for row in label.rows)


class NewUserPrints(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        write_picture(PICTURE)
        cls.sim = start_printer(MODEL, COM, WORK, LIBRARY)

    @classmethod
    def tearDownClass(cls):
        orvrig.end_started()
        cls.sim.__exit__(None, None, None)

    def drive(self, *steps):
        r = driver(*steps)
        self.assertEqual(r.rc, 0, r)
        return r

    def print_one(self, *steps):
        """The steps, then one print, then closing: (the printed label, the
        boxes each step answered, by the step's name)."""
        before = len(self.sim.labels)
        r = self.drive('start=' + win(LIBRARY), *steps, 'printbox=1', 'close')
        labels = self.sim.wait_labels(before + 1, timeout=120)
        self.assertEqual(len(labels), before + 1, 'labels at the printer')
        boxes, pending = {}, []
        for line in r.out.splitlines():
            if line.startswith('box: '):
                pending.append(line[5:])
            elif line.startswith('ok '):
                boxes[line[3:]], pending = pending, []
        return labels[before], {step: said for step, said in boxes.items() if said}

    def assertTooSmall(self, boxes):
        self.assertTrue(boxes, 'no message')
        for box in boxes:
            self.assertTrue(box.startswith(TOO_SMALL), boxes)

    def store_barcode(self, name, inches, text=None):
        orvrig.tool('print_reference_tool.exe', '--store-barcode', win(LIBRARY), name, str(inches),
                    *([text] if text else []))

    def test_a_referenced_picture_prints_the_same_after_reopening(self):
        first, boxes = self.print_one('picture=' + win(PICTURE), 'saveas=Picture')
        self.assertEqual({}, boxes)
        self.assertGreater(dark_dots(first), 1000, 'the picture printed')
        again, boxes = self.print_one('open=Picture')
        self.assertEqual({}, boxes)
        self.assertIsNone(difference(again, first))

    def test_code128_in_a_three_inch_object_is_refused_or_reads_back(self):
        for text in TEXTS:
            with self.subTest(length=len(text)):
                self.store_barcode('Code %d' % len(text), 3)
                label, boxes = self.print_one('open=Code %d' % len(text), 'bartext=0:' + text)
                if boxes:
                    self.assertEqual(['bartext'], list(boxes))
                    self.assertTooSmall(boxes['bartext'])
                    self.assertEqual([], read(label), 'a refused text printed')
                else:
                    self.assertEqual([text], read(label))

    def test_a_code_too_long_for_its_object_is_said_when_opened_changed_and_printed(self):
        # Stored as it was before the designer checked the fit: 62
        # characters in a 2.2-inch object at 300 dpi.
        self.store_barcode('Narrow', 2.2, TEXTS[2])
        label, boxes = self.print_one('openbox=Narrow', 'bartext=0:' + TEXTS[2])
        self.assertEqual(['openbox', 'bartext', 'printbox'], list(boxes))
        for said in boxes.values():
            self.assertTooSmall(said)
        self.assertEqual([], read(label))

    def test_portrait_keeps_the_bar_code_readable(self):
        self.store_barcode('Turned', 3, TEXTS[0])
        label, boxes = self.print_one('open=Turned')
        self.assertEqual([TEXTS[0]], read(label), 'landscape')
        label, boxes = self.print_one('open=Turned', 'portrait')
        self.assertEqual({}, boxes)
        self.assertEqual([TEXTS[0]], read(label), 'portrait')


if __name__ == '__main__':
    orvrig.main()

#!/usr/bin/python3
"""What a new user prints from the designer: a picture kept as a file
reference prints the same before and after the label is saved and opened
again; a Code 128 bar code whose text does not fit its object is refused
with a message, said again when the label is opened and printed, and one
that is taken prints a symbol that reads back; a label turned to portrait
keeps its bar code's shape and the code reads back. The designer is driven
with real input (print_scenario_driver.exe), prints through ORVPM.EXE to a
simulated printer behind a COM port, and the printed images are compared
and read back with an independent decoder.

Runs in a rig of its own."""
import os
import tempfile
import unittest

import orvrig
from orvrig import win

orvrig.own_rig()

import printcheck  # noqa: E402
from printcheck import decoded, difference, driver, start_printer  # noqa: E402

TOO_SMALL = 'The bar code does not fit its object.'
# Texts a user types into a Code 128 bar code: 26, 32 and 62 characters.
TEXTS = ['Parcel 4711 to Springfield',
         'Parcel 4711 to Springfield, 2nd.',
         'Parcel 4711 for Mrs Jane Example, 12 High Street, Springfield.']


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


class DesignerPrints(unittest.TestCase):
    """The designer on a printer of MODEL behind COM, its library in a
    folder of the class's own."""
    MODEL = COM = None

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='print_fit_', dir=os.path.join(orvrig.BIN, '..'))
        cls.library = os.path.join(cls.work, 'Labels.ovl')
        cls.sim = start_printer(cls.MODEL, cls.COM, cls.work, cls.library)

    @classmethod
    def tearDownClass(cls):
        orvrig.end_started()
        cls.sim.__exit__(None, None, None)

    def print_one(self, *steps):
        """The steps, then one print, then closing: (the printed label, the
        boxes each step answered, by the step's name)."""
        before = len(self.sim.labels)
        r = driver('start=' + win(self.library), *steps, 'printbox=1', 'close')
        self.assertEqual(r.rc, 0, r)
        self.said = r.out
        labels = self.sim.wait_labels(before + 1, timeout=120)
        self.assertEqual(len(labels), before + 1, 'labels at the printer')
        boxes, pending = {}, []
        for line in r.out.splitlines():
            if line.startswith('box: '):
                pending.append(line[5:])
            elif line.startswith('ok '):
                boxes[line[3:]], pending = pending, []
        return labels[before], {step: said for step, said in boxes.items() if said}

    def store_barcode(self, name, inches, text=None):
        orvrig.tool('print_reference_tool.exe', '--store-barcode', win(self.library), name, str(inches),
                    *([text] if text else []))

    def assertTooSmall(self, boxes):
        self.assertTrue(boxes, 'no message')
        for box in boxes:
            self.assertTrue(box.startswith(TOO_SMALL), boxes)

    def check_three_inch_codes(self):
        """Each text typed into a bar code 3 inches wide is refused with a
        message, or prints a symbol that reads back."""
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


class At300Dpi(DesignerPrints):
    MODEL, COM = 0x8000, 9

    def test_a_referenced_picture_prints_the_same_after_reopening(self):
        picture = os.path.join(self.work, 'red.bmp')
        write_picture(picture)
        first, boxes = self.print_one('picture=' + win(picture), 'saveas=Picture')
        self.assertEqual({}, boxes)
        self.assertGreater(dark_dots(first), 1000, 'the picture printed')
        again, boxes = self.print_one('open=Picture')
        self.assertEqual({}, boxes)
        self.assertIsNone(difference(again, first))

    def test_code128_in_a_three_inch_object_is_refused_or_reads_back(self):
        self.check_three_inch_codes()

    def test_a_line_typed_past_the_label_is_shrunk_whole_and_the_notice_waits(self):
        line = 'Parcel for Mrs Jane Example, 12 High Street, Springfield, United States of America'
        label, boxes = self.print_one('type=' + line, 'notice=' + win(os.path.join(self.work, 'notice.bmp')),
                                      'saveas=Typed')
        self.assertEqual({}, boxes)
        self.assertNotIn('box came', self.said, 'a box took keys the user typed')
        self.assertEqual(line, self.stored_text('Typed'))
        want = printcheck.reference(self.library, 'Typed', self.work, self.MODEL)
        self.assertIsNone(difference(label, want[0]))

    def test_a_code_too_long_for_its_object_is_said_when_opened_changed_and_printed(self):
        # Stored as it was before the designer checked the fit: 62
        # characters in a 2.2-inch object.
        self.store_barcode('Narrow', 2.2, TEXTS[2])
        label, boxes = self.print_one('openbox=Narrow', 'bartext=0:' + TEXTS[2])
        self.assertEqual(['openbox', 'bartext', 'printbox'], list(boxes))
        for said in boxes.values():
            self.assertTooSmall(said)
        self.assertEqual([], read(label))

    def test_portrait_keeps_the_bar_codes_shape_and_it_reads_back(self):
        self.store_barcode('Turned', 3, TEXTS[0])
        before = self.object_shape('Turned')
        label, boxes = self.print_one('open=Turned', 'portrait', 'saveas=Portrait')
        self.assertEqual({}, boxes)
        self.assertEqual([TEXTS[0]], read(label))
        after = self.object_shape('Portrait')
        # Its proportions kept, not stretched to the other side's share.
        self.assertAlmostEqual(before[0] / before[1], after[0] / after[1], delta=0.05 * before[0] / before[1])

    def stored_object(self, name, slot):
        """The stream of an object of a stored label and the label's Info
        stream, read from the library with olefile."""
        import olefile
        with olefile.OleFileIO(self.library) as ole:
            label = next(e for e in ole.listdir(storages=True, streams=False)
                         if len(e) == 2 and e[0] == 'Labels' and e[1].endswith(' ' + name))
            return ole.openstream(label + ['%04d' % slot]).read(), ole.openstream(label + ['Info']).read()

    def stored_text(self, name):
        """The text of a stored label's first object, a text object: its
        editor buffer's lines, paragraphs joined by CR LF."""
        import struct
        data, _ = self.stored_object(name, 0)
        at = 60 + 224 + 8
        _, _, fonts, lines = struct.unpack_from('<4H', data, at)
        at += 8 + 84 * fonts
        text = ''
        for _ in range(lines):
            size, n, continued = struct.unpack_from('<3H', data, at)
            if text and not continued:
                text += '\r\n'
            text += data[at + 10:at + 10 + size].decode('utf-16-le')
            at += 10 + size + n
        return text

    def object_shape(self, name):
        """Width and height in dots of the first object of a stored label,
        read from the library with olefile."""
        import struct
        data, info = self.stored_object(name, 0)
        portrait = struct.unpack_from('<I', info, 400)[0] & 1
        width, height = (568, 1088) if portrait else (1088, 568)  # the printable area at 300 dpi
        left, top, right, bottom = struct.unpack_from('<4i', data, 16)
        return (right - left) * width / 100000, (bottom - top) * height / 100000


class At203Dpi(DesignerPrints):
    MODEL, COM = 0x80, 8

    def test_code128_in_a_three_inch_object_is_refused_or_reads_back(self):
        self.check_three_inch_codes()


if __name__ == '__main__':
    orvrig.main()

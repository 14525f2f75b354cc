#!/usr/bin/python3
"""What a new user prints from the designer: a picture kept as a file
reference prints the same before and after the label is saved and opened
again; a Code 128 bar code whose text does not fit its object is refused
with a message, said again when the label is opened and printed, and one
that is taken prints a symbol that reads back; a label turned to portrait
keeps its bar code's shape and the code reads back; a line typed past the
label prints whole, scaled down. The designer is driven with real input
(print_scenario_driver.exe), prints through ORVPM.EXE to a simulated
printer behind a COM port, and the printed images are compared with each
other, read back with independent decoders, and a text held against the
text laid out by the test itself (PIL, the host's font files) where the
stored label (read with olefile) places it.

Runs in a rig of its own."""
import os
import tempfile
import unittest

import orvrig
from orvrig import win

orvrig.own_rig()

import printcheck  # noqa: E402
from printcheck import decoded, difference, driver, start_printer  # noqa: E402

TOO_SMALL = 'The bar code does not fit its object'
# What the print asks when it meets such a bar code.
ASKED = 'OK prints the label without the bar code; Cancel prints nothing.'
# Texts a user types into a Code 128 bar code: 26, 32 and 62 characters.
# The codes of a shipping label.
CODE128, EAN13, MATRIX = 'ORV-4711', '4006381333931', 'ORV 4711 0815'
TEXTS = ['Parcel 4711 to Springfield',
         'Parcel 4711 to Springfield, 2nd.',
         'Parcel 4711 for Mrs Jane Example, 12 High Street, Springfield.']


def write_picture(path):
    """A red block on white: a colour whose grey the print's gamma moves."""
    from PIL import Image, ImageDraw
    img = Image.new('RGB', (120, 90), (255, 255, 255))
    ImageDraw.Draw(img).rectangle((10, 10, 110, 80), fill=(220, 30, 30))
    img.save(path)


def write_logo(path):
    """A black and white logo: it prints without dithering, which the
    readers would take for symbols."""
    from PIL import Image, ImageDraw
    img = Image.new('RGB', (120, 90), (255, 255, 255))
    ImageDraw.Draw(img).rectangle((10, 10, 110, 80), outline=(0, 0, 0), width=8)
    img.save(path)


def read(label):
    """The Code 128 a printed label carries ([] for a label printed blank)."""
    return decoded(label, 'Code128') if label.rows else []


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
        labels, boxes = self.print_all(*steps)
        return labels[-1], boxes

    def print_all(self, *steps):
        """The steps (those that print, one label each), then one print, then
        closing: (the printed labels, the boxes each step answered, by the
        step's name)."""
        before = len(self.sim.labels)
        printed = 1 + sum(1 for s in steps if s.startswith(('print=', 'printbox=')))
        r = driver('start=' + win(self.library), *steps, 'printbox=1', 'close')
        self.assertEqual(r.rc, 0, r)
        self.said = r.out
        labels = printcheck.wait_labels(self.sim, before + printed, timeout=120)
        self.assertEqual(len(labels), before + printed, 'labels at the printer')
        boxes, pending = {}, []
        for line in r.out.splitlines():
            if line.startswith('box: '):
                pending.append(line[5:])
            elif line.startswith('ok '):
                boxes[line[3:]], pending = pending, []
        return labels[before:], {step: said for step, said in boxes.items() if said}

    def store_barcode(self, name, inches, text=None):
        orvrig.tool('print_reference_tool.exe', '--store-barcode', win(self.library), name, str(inches),
                    *([text] if text else []))

    def store_label(self, name, *objects):
        """A label of those objects ("kind:left,top,right,bottom:data", dots
        of the landscape printable area)."""
        orvrig.tool('print_reference_tool.exe', '--store-label', win(self.library), name, *objects)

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
        # Its ink inside the picture's stored rectangle, none beside it.
        self.assertEqual([], printcheck.label_faults(printcheck.picture(first),
                                                     printcheck.stored_objects(self.library, 'Picture')))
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
        # One line, scaled down whole to the label's width.
        objects = printcheck.stored_objects(self.library, 'Typed')
        printed = printcheck.picture(label)
        printed.save(os.path.join(self.work, 'typed.png'))
        self.assertEqual([], printcheck.label_faults(printed, objects))

    def test_a_code_too_long_for_its_object_is_said_when_opened_changed_and_printed(self):
        # Stored as it was before the designer checked the fit: 62
        # characters in a 2.2-inch object. The print asks; OK (Enter) prints
        # the label without it.
        self.store_barcode('Narrow', 2.2, TEXTS[2])
        label, boxes = self.print_one('openbox=Narrow', 'bartext=0:' + TEXTS[2])
        self.assertEqual(['openbox', 'bartext', 'printbox'], list(boxes))
        for said in boxes.values():
            self.assertTooSmall(said)
        self.assertEqual(1, len(boxes['printbox']), 'asked once a print')
        self.assertIn(ASKED, self.said)
        self.assertEqual([], read(label))

    def test_cancel_at_the_question_about_a_code_too_small_prints_nothing(self):
        self.store_barcode('Asked', 2.2, TEXTS[2])
        self.store_barcode('Fits', 3, TEXTS[0])
        label, boxes = self.print_one('openbox=Asked', 'printcancel=1', 'open=Fits')
        self.assertTooSmall(boxes['printcancel'])
        self.assertIn(ASKED, self.said)
        # The next label to reach the printer is the one printed after.
        self.assertEqual([TEXTS[0]], read(label))

    def test_a_clients_print_of_a_code_too_small_prints_nothing_and_is_refused(self):
        # A format a client applies, then prints: nobody is there to answer
        # the question, so nothing prints and the client hears so. The
        # user's own print after it asks, and OK prints the label without
        # the bar code: the one label that reaches the printer.
        orvrig.tool('print_reference_tool.exe', '--store-barcode-format', win(self.library), 'Client', '2.2',
                    TEXTS[2])
        label, boxes = self.print_one('dde=[ApplyFormat("Client")]', 'dde=[print]')
        self.assertEqual(['dde: ack', 'dde: refused'],
                         [line for line in self.said.splitlines() if line.startswith('dde: ')], self.said)
        self.assertNotIn('dde', boxes, 'a box held the client')
        self.assertTooSmall(boxes['printbox'])
        self.assertEqual([], read(label))
        # The log says why the client's print was refused.
        log = os.path.join(orvrig.PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer', 'OrvError.log')
        with open(log, 'rb') as f:
            self.assertIn(b"A client's print refused: a bar code does not fit its object", f.read())

    def test_portrait_makes_a_bar_code_narrower_not_lower_and_it_reads_back(self):
        self.store_barcode('Turned', 3, TEXTS[0])
        before = self.object_shape('Turned')
        label, boxes = self.print_one('open=Turned', 'portrait', 'saveas=Portrait')
        self.assertEqual({}, boxes)
        self.assertEqual([TEXTS[0]], read(label))
        after = self.object_shape('Portrait')
        self.assertLessEqual(after[0], 568)
        self.assertAlmostEqual(before[1], after[1], delta=2, msg='its height kept')

    def test_portrait_keeps_a_code_that_printed_printable(self):
        # 20 characters in a 2.2-inch object a quarter of an inch high at the
        # lower left: it reads back in landscape; turned, its width fits.
        text = 'Parcel 4711 Springfd'
        self.store_label('LowerLeft', 'code128:0,493,660,568:' + text)
        (wide, turned), boxes = self.print_all('open=LowerLeft', 'print=1', 'portrait', 'saveas=LowerLeftTurned')
        self.assertEqual({}, boxes)
        self.assertEqual([text], read(wide))
        self.assertEqual([text], read(turned))
        self.assertEqual(text, self.zbar(turned))
        self.assertAlmostEqual(75, self.object_shape('LowerLeftTurned')[1], delta=2, msg='its height kept')

    def test_portrait_lays_a_shipping_label_out_without_overlaps_and_every_code_reads(self):
        picture = os.path.join(self.work, 'logo.bmp')
        write_logo(picture)
        self.store_label('Shipping', 'address:0,0,700,260:Mrs Jane Example|12 High Street|Springfield 12345',
                         'picture:760,10,1060,250:' + win(picture), 'code128:0,300,540,560:' + CODE128,
                         'ean13:580,300,900,560:' + EAN13[:12], 'datamatrix:940,300,1080,440:' + MATRIX)
        (wide, turned), boxes = self.print_all('open=Shipping', 'print=1', 'portrait', 'saveas=ShippingTurned')
        self.assertEqual({}, boxes)
        for label in wide, turned:
            self.assertEqual([CODE128, EAN13, MATRIX], self.zxing_each(label))
            self.assertEqual({CODE128, EAN13}, set(self.zbar(label).splitlines()))
        before, after = self.object_rects('Shipping'), self.object_rects('ShippingTurned')
        for i in range(len(before)):
            for j in range(len(before)):
                a, b = before[i], before[j]
                if i == j:
                    continue
                # Apart before: apart after, in the same order across and down.
                if a[2] <= b[0]:
                    self.assertLessEqual(after[i][2], after[j][0], 'objects %d and %d across' % (i, j))
                if a[3] <= b[1]:
                    self.assertLessEqual(after[i][3], after[j][1], 'objects %d and %d down' % (i, j))
        for r in after:
            self.assertTrue(0 <= r[0] < r[2] <= 568 and 0 <= r[1] < r[3] <= 1088, r)

    def zbar(self, label):
        """What zbarimg reads in a printed label (its symbols a line each)."""
        path = os.path.join(self.work, 'zbar.png')
        printcheck.image(label).save(path)
        return orvrig.zbar(path)

    def zxing_each(self, label):
        """The Code 128, the EAN-13 and the Data Matrix zxing-cpp reads in a
        printed label, each looked for alone. Its Data Matrix detector misses
        a small symbol among other marks: it is looked for in windows of
        the label too."""
        import zxingcpp
        from PIL import Image
        img = printcheck.image(label)
        found = []
        for kind in (zxingcpp.BarcodeFormat.Code128, zxingcpp.BarcodeFormat.EAN13, zxingcpp.BarcodeFormat.DataMatrix):
            got = zxingcpp.read_barcode(img, formats=kind)
            found.append(got.text if got else None)
        for y in range(0, img.size[1], 40):
            for x in range(0, img.size[0], 40):
                if found[2] is None:
                    window = Image.new('L', (200, 200), 255)
                    window.paste(img.crop((x, y, x + 160, y + 160)), (20, 20))
                    got = zxingcpp.read_barcode(window, formats=zxingcpp.BarcodeFormat.DataMatrix)
                    found[2] = got.text if got else None
        return found

    def object_rects(self, name):
        """The rectangles in dots of a stored label's objects, slot by slot."""
        return printcheck.object_rects(self.library, name)

    def stored_object(self, name, slot):
        """The stream of an object of a stored label and the label's Info
        stream, read from the library with olefile."""
        return printcheck.stored_object(self.library, name, slot)

    def stored_text(self, name):
        """The text of a stored label's first object, a text object."""
        return printcheck.stored_text(self.library, name, 0)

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

#!/usr/bin/python3
"""Printing from the designer end to end: a label is designed in ORVWIN.EXE
with real keyboard and mouse input (print_scenario_driver.exe) and printed
through ORVPM.EXE to a simulated printer behind COM9. What the printer
received is judged without the designer's code: every bar code read back
with zxing-cpp in its object's rectangle, each text laid out by the test
itself (PIL, the host's font files) at the place, font and size the stored
label (read with olefile) gives it, no ink outside the objects, copies and
serial numbers counted at the printer.

Runs in a rig of its own: the printer, the library and the print manager it
starts never meet another test's. ctest runs each scenario as a test of its
own, side by side; the second prints the label the first designed, from the
copy the first leaves in the build folder (a fixture orders them)."""
import os
import shutil
import tempfile
import unittest

import orvrig
from orvrig import win

orvrig.own_rig()

from printcheck import (TEXT_KINDS, driver, filed_jobs, label_faults, picture, read_code,  # noqa: E402
                        start_printer, stored_objects, wait_labels)

MODEL = 0x8000
COM = 9
WORK = tempfile.mkdtemp(prefix='print_system_', dir=os.path.join(orvrig.BIN, '..'))
LIBRARY = os.path.join(WORK, 'Labels.ovl')
PICTURE = os.path.join(WORK, 'mark.bmp')
BARCODE = 'ORV-2612'
ADDRESS = 'Mrs Jane Example\r\n12 High Street\r\nSpringfield 12345'
# A free text at the label's top left: the picture lands over its first
# word, and its end shows between the picture and the bar code.
NOTE = 'Fragile box'
# Where the first scenario leaves the library with the label it designed.
DESIGNED = os.path.join(orvrig.BIN, '..', 'system_print', 'Designed.ovl')


def write_picture(path):
    """A small picture: a black ring on white."""
    from PIL import Image, ImageDraw
    img = Image.new('1', (96, 96), 1)
    ImageDraw.Draw(img).ellipse((8, 8, 88, 88), outline=0, width=10)
    img.save(path)


class DesignerPrints(unittest.TestCase):
    designed_here = False  # whether this run's library holds the designed label

    @classmethod
    def setUpClass(cls):
        write_picture(PICTURE)
        cls.sim = start_printer(MODEL, COM, WORK, LIBRARY)

    @classmethod
    def tearDownClass(cls):
        orvrig.end_started()
        cls.sim.__exit__(None, None, None)

    def drive(self, *steps):
        """Runs the driver's steps; any that fails fails the test."""
        r = driver(*steps)
        self.assertEqual(r.rc, 0, r)
        return r

    def printed(self, before, count, timeout=120):
        labels = wait_labels(self.sim, before + count, timeout=timeout)
        self.assertEqual(len(labels), before + count, 'labels at the printer')
        return labels[before:]

    def assertShipment(self, label, library, name):
        """The designed label as printed: its texts where the stored label
        places them, in its fonts; its Code 39 read back in its rectangle;
        no ink outside its objects."""
        printed = picture(label)
        objects = stored_objects(library, 'Shipment')
        self.assertEqual([ADDRESS, NOTE], [o.text for o in objects if o.kind in TEXT_KINDS], 'the texts')
        self.assertEqual([], label_faults(printed, objects), name)
        codes = [o.rect for o in objects if o.kind == 4]
        self.assertEqual(1, len(codes))
        self.assertEqual(BARCODE, read_code(printed, codes[0], 'Code39'), name)

    def test_1_designed_label_prints_as_designed(self):
        if os.path.exists(DESIGNED):
            os.unlink(DESIGNED)  # an earlier run's
        before = len(self.sim.labels)
        # The frame's lines run over the code where the inserts land: the
        # print asks once, and OK prints the label as it is.
        said = self.drive('start=' + win(LIBRARY), 'address=' + ADDRESS, 'text=1:' + NOTE, 'barcode=' + BARCODE,
                          'frame', 'picture=' + win(PICTURE), 'saveas=Shipment', 'printbox=1', 'close').out
        self.assertEqual(1, said.count('box: Another object prints over a bar code'), said)
        got = self.printed(before, 1)[0]
        picture(got).save(os.path.join(WORK, 'shipment.png'))
        self.assertShipment(got, LIBRARY, 'the designed label')
        self.assertEqual([('Shipment', 0)], filed_jobs())  # no copy left to print
        DesignerPrints.designed_here = True
        os.makedirs(os.path.dirname(DESIGNED), exist_ok=True)
        shutil.copyfile(LIBRARY, DESIGNED + '.part')
        os.replace(DESIGNED + '.part', DESIGNED)

    def designed_library(self):
        """A library holding the label the first scenario designed: this
        run's own, or a copy of the one it left (run apart)."""
        if self.designed_here:
            return LIBRARY
        if not os.path.exists(DESIGNED):
            self.fail('no designed label: test_1 runs first')
        library = os.path.join(WORK, 'Designed.ovl')
        shutil.copyfile(DESIGNED, library)
        return library

    def test_2_plain_copies_are_one_job(self):
        library = self.designed_library()
        before = len(self.sim.labels)
        # The designed label's frame runs over its code: asked once, OK.
        said = self.drive('start=' + win(library), 'open=Shipment', 'printbox=5', 'close').out
        self.assertEqual(1, said.count('box: Another object prints over a bar code'), said)
        got = self.printed(before, 5)
        for n, label in enumerate(got):
            self.assertShipment(label, library, 'copy %d' % (n + 1))
            self.assertEqual(got[0].rows, label.rows, 'copy %d differs from the first' % (n + 1))
        self.assertEqual([('Shipment', 0)], filed_jobs())  # one job, its copies printed

    def test_3_serial_copies_are_jobs_numbered_on(self):
        before = len(self.sim.labels)
        self.drive('start=' + win(LIBRARY), 'open=Serial', 'print=5', 'close')
        got = [picture(label) for label in self.printed(before, 5)]
        objects = stored_objects(LIBRARY, 'Serial')
        code = next(o.rect for o in objects if o.kind == 4)
        self.assertEqual(['SN-%d' % n for n in range(100, 105)], [read_code(p, code, 'Code128') for p in got])
        for p in got:
            self.assertEqual([], label_faults(p, objects))
        self.assertEqual([('Serial', 0)] * 5, filed_jobs())


if __name__ == '__main__':
    orvrig.main()

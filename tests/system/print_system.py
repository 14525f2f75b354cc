#!/usr/bin/python3
"""Printing from the designer end to end: a label is designed in ORVWIN.EXE
with real keyboard and mouse input (print_scenario_driver.exe), printed
through ORVPM.EXE to a simulated printer behind COM9, and what the printer
received is compared with the designer's own render of the stored label
(print_reference_tool.exe); the bar codes on the printed image are read back
with an independent decoder.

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

import printcheck  # noqa: E402
from printcheck import decoded, difference, driver, filed_jobs, start_printer, wait_labels  # noqa: E402

MODEL = 0x8000
COM = 9
WORK = tempfile.mkdtemp(prefix='print_system_', dir=os.path.join(orvrig.BIN, '..'))
LIBRARY = os.path.join(WORK, 'Labels.ovl')
PICTURE = os.path.join(WORK, 'mark.bmp')
BARCODE = 'ORV-2612'
# Where the first scenario leaves the library with the label it designed.
DESIGNED = os.path.join(orvrig.BIN, '..', 'system_print', 'Designed.ovl')


def reference(label, copies=1, library=LIBRARY):
    """The labels of the designer's own render of a stored label."""
    return printcheck.reference(library, label, WORK, MODEL, copies)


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

    def test_1_designed_label_prints_as_the_designer_renders_it(self):
        if os.path.exists(DESIGNED):
            os.unlink(DESIGNED)  # an earlier run's
        before = len(self.sim.labels)
        # The frame's lines run over the code where the inserts land: the
        # print asks once, and OK prints the label as it is.
        said = self.drive('start=' + win(LIBRARY), 'address=Mrs Jane Example\r\n12 High Street\r\nSpringfield 12345',
                          'text=1:Fragile', 'barcode=' + BARCODE, 'frame', 'picture=' + win(PICTURE),
                          'saveas=Shipment', 'printbox=1', 'close').out
        self.assertEqual(1, said.count('box: Another object prints over a bar code'), said)
        got = self.printed(before, 1)[0]
        want = reference('Shipment')
        self.assertEqual(len(want), 1)
        self.assertIsNone(difference(got, want[0]))
        self.assertEqual([BARCODE], decoded(got))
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
        want = reference('Shipment', library=library)
        before = len(self.sim.labels)
        # The designed label's frame runs over its code: asked once, OK.
        said = self.drive('start=' + win(library), 'open=Shipment', 'printbox=5', 'close').out
        self.assertEqual(1, said.count('box: Another object prints over a bar code'), said)
        for label in self.printed(before, 5):
            self.assertIsNone(difference(label, want[0]))
        self.assertEqual([('Shipment', 0)], filed_jobs())  # one job, its copies printed

    def test_3_serial_copies_are_jobs_numbered_on(self):
        want = reference('Serial', 5)
        before = len(self.sim.labels)
        self.drive('start=' + win(LIBRARY), 'open=Serial', 'print=5', 'close')
        got = self.printed(before, 5)
        self.assertEqual([decoded(label) for label in got], [['SN-%d' % n] for n in range(100, 105)])
        for a, b in zip(got, want):
            self.assertIsNone(difference(a, b))
        self.assertEqual([('Serial', 0)] * 5, filed_jobs())


if __name__ == '__main__':
    orvrig.main()

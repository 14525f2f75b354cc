#!/usr/bin/python3
"""A network printer: the designer's print path hands the job to the spooler
as a raw document, on a Wine printer that writes its jobs into a file. The
file must hold the label once per copy, nothing more: the simulator's own
decoder reads the copies from it, each the typical address label (its
text laid out by the test itself with PIL, its Code 128 read back with
zxing-cpp). The network port names a server the spooler cannot reach; the
print path finds the installed printer of the same base name and prints
there.

Runs in a rig of its own: the printer it adds never reaches the run's prefix."""
import os
import tempfile
import unittest

import orvrig
from orvrig import wait_for

orvrig.own_rig()

from printcheck import WIDE, Text, picture, read_code, stray_ink, text_faults  # noqa: E402
from printersim import decode_stream  # noqa: E402

WORK = tempfile.mkdtemp(prefix='print_network_', dir=os.path.join(orvrig.BIN, '..'))
MODEL = 0x8000
W, H = WIDE
# The tool's label: its address text and its Code 128, placed in twentieths
# of the printable area.
ADDRESS = 'Mrs Jane Example\nAccounts Department\n12 High Street\nSpringfield 12345'
ADDRESS_RECT = (W // 20, H // 20, W * 19 // 20, H * 11 // 20)
CODE, CODE_RECT = 'ORV-0012345678', (W // 20, H * 12 // 20, W * 19 // 20, H * 19 // 20)


class NetworkPrinter(unittest.TestCase):
    def test_raw_job_holds_the_label_once_per_copy(self):
        output = os.path.join(WORK, 'net.prn')
        r = orvrig.run('print_network_tool.exe', 'unix:' + output, '3', timeout=180)
        self.assertEqual(r.rc, 0, r)
        self.assertRegex(r.out, r'port \\\\[^\\]+\\OrvNet#1')

        def printed():
            if not os.path.exists(output):
                return []
            with open(output, 'rb') as f:
                return decode_stream(f.read(), MODEL)
        self.assertTrue(wait_for(lambda: len(printed()) >= 3, 30), 'three copies in the file')
        with open(output, 'rb') as f:
            data = f.read()
        labels = decode_stream(data, MODEL)
        self.assertEqual(3, len(labels))
        # Each copy the same bytes, one after the other, nothing between.
        third = len(data) // 3
        self.assertEqual(data, data[:third] * 3)
        for n, label in enumerate(labels):
            p = picture(label)
            want = Text(ADDRESS, ADDRESS_RECT)
            self.assertEqual([], text_faults(p, want), 'copy %d' % (n + 1))
            self.assertEqual(CODE, read_code(p, CODE_RECT, 'Code128'), 'copy %d' % (n + 1))
            self.assertIsNone(stray_ink(p, [want], [CODE_RECT]), 'copy %d' % (n + 1))


if __name__ == '__main__':
    orvrig.main()

#!/usr/bin/python3
"""A network printer: the designer's print path hands the job to the spooler
as a raw document, on a Wine printer that writes its jobs into a file. The
file must hold the label's stream once per copy, nothing more. The network
port names a server the spooler cannot reach; the print path finds the
installed printer of the same base name and prints there.

Runs in a rig of its own: the printer it adds never reaches the run's prefix."""
import os
import tempfile
import unittest

import orvrig
from orvrig import wait_for, win

orvrig.own_rig()

WORK = tempfile.mkdtemp(prefix='print_network_', dir=os.path.join(orvrig.BIN, '..'))


class NetworkPrinter(unittest.TestCase):
    def test_raw_job_holds_the_stream_once_per_copy(self):
        output = os.path.join(WORK, 'net.prn')
        stream = os.path.join(WORK, 'label.bin')
        r = orvrig.run('print_network_tool.exe', 'unix:' + output, '3', win(stream), timeout=180)
        self.assertEqual(r.rc, 0, r)
        self.assertRegex(r.out, r'port \\\\[^\\]+\\OrvNet#1')
        with open(stream, 'rb') as f:
            one = f.read()
        self.assertGreater(len(one), 100)
        self.assertTrue(wait_for(lambda: os.path.exists(output) and os.path.getsize(output) >= 3 * len(one), 30))
        with open(output, 'rb') as f:
            printed = f.read()
        self.assertEqual(len(printed), 3 * len(one))
        self.assertEqual(printed, one * 3)


if __name__ == '__main__':
    orvrig.main()

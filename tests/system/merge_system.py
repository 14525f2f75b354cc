#!/usr/bin/python3
"""Printing from a data file end to end: in ORVWIN.EXE, driven with real
input by print_scenario_driver.exe, Print from Data File (command 6030) runs
its wizard on a small text data file; the chosen records print in file
order through ORVPM.EXE to a simulated printer behind COM8. Each printed
label must carry its record's text, and the label the designer had open
prints as before afterwards: the lines are held against the text laid out
by the test itself (PIL, the host's font files) in the address object the
stored label (read with olefile) places, and the records are chosen so
that each print matches its own text only.

Runs in a rig of its own."""
import os
import tempfile
import unittest

import orvrig
from orvrig import win

orvrig.own_rig()

import printcheck  # noqa: E402
from printcheck import driver, filed_jobs, label_faults, picture, start_printer, stored_objects  # noqa: E402

MODEL = 0x8000
COM = 8
WORK = tempfile.mkdtemp(prefix='merge_system_', dir=os.path.join(orvrig.BIN, '..'))
LIBRARY = os.path.join(WORK, 'Labels.ovl')
DATA = os.path.join(WORK, 'addresses.txt')
RECORDS = ['Ann Able\r\n1 First Street\r\nAlpha 11111',
           'Bob Baker\r\n2 Second Road\r\nBeta 22222',
           'Cid Carter\r\n3 Third Lane\r\nGamma 33333']
OWN = 'Office Copy\r\nDo Not Send'


class MergePrints(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # Records one per paragraph, a blank line between them.
        with open(DATA, 'wb') as f:
            f.write('\r\n\r\n'.join(RECORDS).encode('ascii') + b'\r\n')
        cls.sim = start_printer(MODEL, COM, WORK, LIBRARY)

    @classmethod
    def tearDownClass(cls):
        orvrig.end_started()
        cls.sim.__exit__(None, None, None)

    def drive(self, *steps):
        r = driver(*steps)
        self.assertEqual(r.rc, 0, r)

    def test_chosen_records_print_in_file_order_and_the_label_comes_back(self):
        before = len(self.sim.labels)
        self.drive('start=' + win(LIBRARY), 'address=' + OWN, 'saveas=Own',
                   'merge=%s|3,1' % win(DATA), 'print=1', 'close')
        got = printcheck.wait_labels(self.sim, before + 3, timeout=180)[before:]
        self.assertEqual(len(got), 3, 'labels at the printer')
        objects = stored_objects(LIBRARY, 'Own')
        self.assertEqual([2], [o.kind for o in objects], 'the label holds its address text alone')
        # Records 1 and 3 in the file's order, whatever order they were
        # clicked in; then the user's label unchanged. Each print matches
        # its own text and none of the others: a record skipped, repeated
        # or printed in the wrong order fails.
        texts = RECORDS + [OWN]
        for n, (label, want) in enumerate(zip(got, [RECORDS[0], RECORDS[2], OWN])):
            printed = picture(label)
            matches = [text for text in texts if not label_faults(printed, objects, {0: text})]
            self.assertEqual([want], matches, 'label %d: %s' % (n + 1, label_faults(printed, objects, {0: want})))
        self.assertEqual(3, len(filed_jobs()), 'jobs filed')

    def test_a_csv_file_is_refused_saying_what_the_wizard_takes(self):
        csv = os.path.join(WORK, 'addresses.csv')
        with open(csv, 'wb') as f:
            f.write(b'Name,Street,City\r\nAnn Able,1 First Street,Alpha 11111\r\n')
        before = len(self.sim.labels)
        r = driver('start=' + win(LIBRARY), 'mergebox=' + win(csv), 'close')
        self.assertEqual(r.rc, 0, r)
        box = [l for l in r.out.splitlines() if l.startswith('box: ')]
        self.assertEqual(len(box), 1, r.out)
        self.assertIn('is a CSV file', box[0])
        self.assertIn('use Import', box[0])
        self.assertEqual(len(self.sim.labels), before, 'nothing printed')


if __name__ == '__main__':
    orvrig.main()

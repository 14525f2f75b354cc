#!/usr/bin/python3
"""A DDE client drives ORVWIN.EXE as a program of the user's would: on one
conversation it sets the label's text and prints, sets another text and
prints again, and clears the text after a print. Each label prints through
ORVPM.EXE to a simulated printer behind COM9, and each print must carry the
text set before it, whatever follows it: its lines are held against the
text laid out by the test itself (PIL, the host's font files), and the
texts are chosen so that each print matches its own text only.

Runs in a rig of its own."""
import os
import tempfile
import unittest

import orvrig
from orvrig import win

orvrig.own_rig()

import printcheck  # noqa: E402
from printcheck import WIDE, Text, start_printer, text_faults  # noqa: E402

MODEL = 0x8000
COM = 9
WORK = tempfile.mkdtemp(prefix='dde_print_', dir=os.path.join(orvrig.BIN, '..'))
LIBRARY = os.path.join(WORK, 'Labels.ovl')
TEXTS = ['FIRST', 'SECOND', 'Third Label\r\n3 Last Lane']


def talk(commands, name):
    """Sends the commands on one conversation (DDECLIENT.EXE); the answers."""
    source, answers = os.path.join(WORK, name + '.txt'), os.path.join(WORK, name + '.out')
    with open(source, 'wb') as f:
        f.write(''.join(c.replace('\r', '\\r').replace('\n', '\\n') + '\n' for c in commands).encode('utf-8'))
    r = orvrig.run('DDECLIENT.EXE', win(source), win(answers), timeout=180)
    lines = open(answers).read().split() if os.path.exists(answers) else []
    return r.rc, lines[1:] if lines[:1] == ['connected'] else lines


def new_label_text(text):
    """What the label the designer starts with prints holding text: its
    address text over the whole printable area, in the default 12-point
    Arial, centred in the label's height."""
    return Text(text, (0, 0) + WIDE)


class DdePrints(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sim = start_printer(MODEL, COM, WORK, LIBRARY)
        orvrig.start('ORVWIN.EXE', '/NOSPLASH', win(LIBRARY))
        # The main window shows before the DDE service is registered.
        assert orvrig.wait_for(lambda: talk(['[line("0")]'], 'ready')[0] == 0, 60, 0.5), 'no DDE service'

    @classmethod
    def tearDownClass(cls):
        orvrig.end_started()
        cls.sim.__exit__(None, None, None)

    def test_each_print_has_the_text_set_before_it(self):
        before = len(self.sim.labels)
        commands = ['[SetText("%s")]' % TEXTS[0], '[print]', '[SetText("%s")]' % TEXTS[1], '[print]',
                    '[SetText("%s")]' % TEXTS[2], '[print]', '[cleartext]']
        rc, answers = talk(commands, 'prints')
        self.assertEqual(0, rc, 'no conversation')
        self.assertEqual(['ack'] * len(commands), answers)
        got = printcheck.wait_labels(self.sim, before + 3, timeout=120)[before:]
        self.assertEqual(3, len(got), 'labels at the printer')
        for n, label in enumerate(got):
            printed = printcheck.picture(label)
            printed.save(os.path.join(WORK, 'printed%d.png' % n))
            # Its own text, and none of the others: a stale or a later text
            # fails.
            for m, text in enumerate(TEXTS):
                faults = text_faults(printed, new_label_text(text))
                if m == n:
                    self.assertEqual([], faults, 'label %d' % (n + 1))
                else:
                    self.assertNotEqual([], faults, 'label %d matches %r' % (n + 1, text))


if __name__ == '__main__':
    orvrig.main()

#!/usr/bin/python3
"""A DDE client drives ORVWIN.EXE as a program of the user's would: on one
conversation it sets the label's text and prints, sets another text and
prints again, and clears the text after a print. Each label prints through
ORVPM.EXE to a simulated printer behind COM9 and is compared with the
designer's own render of its new label holding that text: every print has
the text set before it, whatever follows it.

Runs in a rig of its own."""
import os
import tempfile
import unittest

import orvrig
from orvrig import win

orvrig.own_rig()

import printcheck  # noqa: E402
from printcheck import difference, start_printer  # noqa: E402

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


def new_label_render(text, n):
    """The designer's own render of the label it starts with, holding text."""
    source, stream = os.path.join(WORK, 'text%d.txt' % n), os.path.join(WORK, 'reference%d.bin' % n)
    with open(source, 'wb') as f:
        f.write(text.encode('utf-16-le'))
    labels = printcheck.render(['--new-label', win(source)], stream, [], MODEL)
    assert len(labels) == 1, '%d labels rendered' % len(labels)
    return labels[0]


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
        for n, text in enumerate(TEXTS):
            self.assertIsNone(difference(got[n], new_label_render(text, n)), 'label %d, %r' % (n + 1, text))
        self.assertNotEqual(got[0].rows, got[1].rows)


if __name__ == '__main__':
    orvrig.main()

#!/usr/bin/python3
"""Printer detection against the printer simulator behind Wine COM ports.

Each scenario starts a simulated printer on a pty linked as a COM port, runs
TestPort (or another export) through orvdetect.exe under Wine and checks the
result and the commands the printer saw, with the line speed of each.
"""
import fcntl
import os
import struct
import unittest

import orvrig
from orvrig import PREFIX
from printersim import PrinterSim

COM, COM_HELD, COM_MISSING = 21, 22, 23
TIOCSPTLCK = 0x40045431


_tool = None


def detect(*args):
    """The fields of orvdetect's answer line (info= as a list), and the
    tool's errors as "err" when it wrote any."""
    r = _tool(*args)
    fields = {}
    line, _, info = r.out.rstrip('\n').partition(' info=')
    if _:
        fields['info'] = info.split('|') if info else []
    for word in line.split():
        k, _, v = word.partition('=')
        fields[k] = v
    if r.err:
        fields['err'] = r.err
    return fields


def sent(sim):
    """(command, host speed, accepted) of every command the host sent."""
    return [(c[2], c[0], c[4]) for c in sim.commands()]


A = True     # answered at the printer's speed
D = False    # dropped: the host was at another speed
OLD = [(0x88, 9600), (0x01, 19200)]

# model, printer speed, TestPort flags, expected model, expected BAUDRATE,
# expected commands (command, host speed) and which of them the printer took.
SCENARIOS = [
    ('current model at 57600 (flags 3)', 0x8000, 57600, 3, 0x8000, 4,
     [(0x88, 9600, D), (0x01, 19200, D), (0xA5, 9600, D), (0xA5, 19200, D), (0xA5, 38400, D),
      (0xA5, 57600, A), (0x03, 57600, A), (0x12, 9600, A), (0x02, 9600, A)]),
    ('current model at 9600 (flags 3)', 16, 9600, 3, 16, 1,
     [(0x88, 9600, A), (0x01, 19200, D), (0xA5, 9600, A), (0x12, 9600, A)]),
    ('current model at 19200', 0x1000, 19200, 2, 0x1000, 2,
     [(0xA5, 9600, D), (0xA5, 19200, A), (0x03, 19200, A), (0x12, 9600, A)]),
    ('current model at 38400', 0x2000, 38400, 2, 0x2000, 3,
     [(0xA5, 9600, D), (0xA5, 19200, D), (0xA5, 38400, A), (0x03, 38400, A), (0x12, 9600, A)]),
    ('current model at 115200', 0x4000, 115200, 2, 0x4000, 5,
     [(0xA5, 9600, D), (0xA5, 19200, D), (0xA5, 38400, D), (0xA5, 57600, D),
      (0xA5, 115200, A), (0x03, 115200, A), (0x12, 9600, A)]),
    ('model code outside the table gives 0', 0x400, 9600, 2, 0, 1,
     [(0xA5, 9600, A), (0x12, 9600, A)]),
    ('old model 2: 0x77 then bit 0x10', 2, 9600, 3, 2, 0, [(0x88, 9600, A), (0x02, 9600, A)]),
    ('old model 4: 0x77 then no bit 0x10', 4, 9600, 3, 4, 0, [(0x88, 9600, A), (0x02, 9600, A)]),
    ('old model 1 answers command 1 at 19200', 1, 19200, 3, 1, 0,
     [(0x88, 9600, D), (0x01, 19200, A)]),
    ('old model not looked for with flags 2', 4, 9600, 2, 0, 0,
     [(0xA5, 9600, A), (0xA5, 19200, D), (0xA5, 38400, D), (0xA5, 57600, D), (0xA5, 115200, D)]),
    ('0x77 then 0x35 is model 2', 2, 9600, 1, 2, 0, [(0x88, 9600, A), (0x02, 9600, A)],
     {0x02: 0x35}),
    ('0x77 then 0x25 is model 4', 2, 9600, 1, 4, 0, [(0x88, 9600, A), (0x02, 9600, A)],
     {0x02: 0x25}),
    ('an answer 0x2F to command 1 is model 1', 1, 19200, 1, 1, 0,
     [(0x88, 9600, D), (0x01, 19200, A)], {0x01: 0x2F}),
    ('an answer 0x30 to command 1 is no model 1', 1, 19200, 1, 0, 0,
     [(0x88, 9600, D), (0x01, 19200, A)], {0x01: 0x30}),
]


def outcome_line(model, baud_index):
    """The information line TestPort ends with for a serial port."""
    if model in (1, 2, 4) and baud_index == 0:
        return 'TestPort: COM%d old model %d found' % (COM, model)
    if baud_index:
        return 'TestPort: COM%d answered at %d baud, model %d' % (
            COM, (9600, 19200, 38400, 57600, 115200)[baud_index - 1], model)
    return 'TestPort: COM%d nothing answered' % COM


def fmt(cmds):
    return ' '.join('%02X@%d%s' % (c, b, '' if ok else '(dropped)') for c, b, ok in cmds)


def port_link(com, target):
    link = os.path.join(PREFIX, 'dosdevices', 'com%d' % com)
    if os.path.lexists(link):
        os.unlink(link)
    if target:
        os.symlink(target, link)
    return link


class SerialDetection(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        global _tool
        _tool = orvrig.Served('orvdetect.exe', 'serve')

    @classmethod
    def tearDownClass(cls):
        _tool.close()

    def test_scenarios(self):
        for name, model, baud, flags, want_model, want_baud, want_cmds, *answers in SCENARIOS:
            with self.subTest(name):
                with PrinterSim(model, com=COM, prefix=PREFIX, baud=baud,
                                answers=answers[0] if answers else None) as sim:
                    r = detect('testport', COM, flags)
                    got = sent(sim)
                self.assertEqual((str(want_model), str(want_baud)), (r.get('model'), r.get('baud')))
                self.assertEqual(fmt(want_cmds), fmt(got), 'commands')
                self.assertEqual([outcome_line(want_model, want_baud)], r.get('info'), 'logged')

    def test_model_answers(self):
        # Every current model's answer to the model query, at 9600.
        table = {16: 16, 32: 32, 64: 64, 128: 128, 0x800: 2048, 0x1000: 4096, 0x2000: 8192,
                 0x4000: 0x4000, 0x8000: 0x8000, 8: 0, 0x400: 0}
        for model, want in table.items():
            with self.subTest('0x%X' % model):
                with PrinterSim(model, com=COM, prefix=PREFIX, baud=9600):
                    r = detect('testport', COM, 2)
                self.assertEqual(str(want), r.get('model'), r)

    def test_silence(self):
        # A pty that nobody answers: every probe times out.
        master, slave = os.openpty()
        link = port_link(COM, os.ttyname(slave))
        try:
            r = detect('testport', COM, 3)
        finally:
            os.unlink(link)
            os.close(master)
            os.close(slave)
        ms = int(r.get('ms', '0'))
        self.assertEqual(('0', '0'), (r.get('model'), r.get('baud')), r)
        self.assertEqual(['TestPort: COM%d nothing answered' % COM], r.get('info'), 'silence is logged')
        self.assertTrue(500 <= ms <= 2500, 'silence takes about a second, not %d ms' % ms)

    def test_port_errors(self):
        port_link(COM_MISSING, None)
        r = detect('testport', COM_MISSING, 3)
        self.assertEqual('-1', r.get('model'), 'missing port: %s' % r)
        self.assertEqual(['TestPort: COM%d not found' % COM_MISSING], r.get('info'), 'missing port is logged')
        r = detect('directcomm', COM_MISSING, 9600, '0000A50000', 8)
        self.assertEqual('-1', r.get('rc'), 'DirectComm on a missing port: %s' % r)

        # Wine does not refuse a second open of a serial device, so a port held by
        # another program opens there. Windows answers such a port with "access
        # denied"; a device the system refuses with that error stands in for it.
        refused = os.path.join(os.environ.get('TMPDIR', '/tmp'), 'orv-refused-port-%d' % os.getpid())
        os.makedirs(refused, exist_ok=True)
        link = port_link(COM_HELD, refused)
        try:
            r = detect('testport', COM_HELD, 3)
            self.assertEqual('-2', r.get('model'), 'access denied: %s' % r)
            r = detect('directcomm', COM_HELD, 9600, '0000A50000', 8)
            self.assertEqual('-2', r.get('rc'), 'DirectComm, access denied: %s' % r)
        finally:
            os.unlink(link)
            os.rmdir(refused)

        # A pty whose slave is locked refuses opens with an I/O error: -3.
        master, slave = os.openpty()
        link = port_link(COM_HELD, os.ttyname(slave))
        fcntl.ioctl(master, TIOCSPTLCK, struct.pack('i', 1))
        try:
            r = detect('testport', COM_HELD, 3)
            self.assertEqual('-3', r.get('model'), 'any other open failure: %s' % r)
        finally:
            os.unlink(link)
            os.close(master)
            os.close(slave)

    def test_speed_rule_off(self):
        # Negative test: a printer that took bytes at any speed would answer the
        # first probe, and the search would report 9600 for a printer at 57600.
        with PrinterSim(0x8000, com=COM, prefix=PREFIX, baud=57600, speed_rule=False):
            r = detect('testport', COM, 2)
        self.assertEqual((str(0x8000), '1'), (r.get('model'), r.get('baud')),
                         'speed rule off: the search no longer finds 57600')

    def test_direct_and_testcomm(self):
        with PrinterSim(0x8000, com=COM, prefix=PREFIX, baud=38400) as sim:
            r = detect('directcomm', COM, 38400, '000001' + '0000', 8)
            self.assertEqual(('0', '50'), (r.get('rc'), r.get('read')), 'DirectComm status request')
            r = detect('testcomm', COM, '0x1D', 38400)
            self.assertEqual('0x83', r.get('answer'), 'TestComm reads the option byte')
            r = detect('testcomm', COM, '0xA5', 9600)
            self.assertEqual('0x00', r.get('answer'), 'TestComm at another speed gets nothing')
            self.assertEqual((0xA5, 9600, False), sent(sim)[-1], 'the printer saw the 9600 probe as dropped')
            # A whole label over the line: printed at the printer's speed only.
            stream = '16000E000B010402FFFF0C'
            before = len(sim.wire)
            detect('directcomm', COM, 9600, stream, 0)
            # The printer judges the speed when it reads: the bytes must have
            # been read before the line goes to the printer's speed.
            dropped = lambda: sum(len(r[4]) for r in sim.wire[before:] if r[3] == 'in-dropped')
            self.assertTrue(orvrig.wait_for(lambda: dropped() >= len(bytes.fromhex(stream)), 10),
                            'the printer did not take the label sent at another speed')
            self.assertEqual([], sim.labels, 'a label sent at another speed is printed')
            detect('directcomm', COM, 38400, stream, 0)
            labels = sim.wait_labels(1, 5)
            self.assertEqual([(['0' * 576, '1' * 16 + '0' * 560], 'end')],
                             [(l.rows[:2], l.ended) for l in labels], 'a label sent at the printer speed')


if __name__ == '__main__':
    orvrig.main()

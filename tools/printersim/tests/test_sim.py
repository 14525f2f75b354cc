#!/usr/bin/python3
"""The simulator's own protocol behaviour, spoken from the host end of its pty
(no Wine needed): status bytes, errors after N rows with recovery, speed
switch, option byte, reset and the ends of labels."""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from printersim import PrinterSim  # noqa: E402


class Host:
    """The Windows side of the line, as a plain tty."""

    def __init__(self, sim, baud=9600):
        self.fd = os.open(sim.slave_path, os.O_RDWR | os.O_NOCTTY)
        self.speed(baud)

    def speed(self, baud):
        a = termios.tcgetattr(self.fd)
        a[4] = a[5] = getattr(termios, 'B%d' % baud)
        termios.tcsetattr(self.fd, termios.TCSANOW, a)

    def send(self, hexbytes):
        os.write(self.fd, bytes.fromhex(hexbytes))

    def read(self, count, wait=2.0):
        """Reads until count bytes came (deadline: wait seconds), then a
        little longer: a byte too many or expected silence cannot be polled
        for, only waited out (longer when nothing at all is expected)."""
        quiet = 0.05 if count else 0.15
        out = b''
        end = time.time() + wait
        while len(out) < count and time.time() < end:
            r, _, _ = select.select([self.fd], [], [], end - time.time())
            if r:
                out += os.read(self.fd, 256)
        end = time.time() + quiet
        while time.time() < end:
            r, _, _ = select.select([self.fd], [], [], end - time.time())
            if r:
                out += os.read(self.fd, 256)
        return out

    def expect(self, want):
        return self.read(len(want))

    def close(self):
        os.close(self.fd)


# The host side of the busy-machine case: thirty switches there and back,
# each followed by a probe at the new speed 20 ms later.
BUSY_HOST = r"""
import os, select, sys, termios, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_NOCTTY)


def speed(baud):
    a = termios.tcgetattr(fd)
    a[4] = a[5] = getattr(termios, 'B%d' % baud)
    termios.tcsetattr(fd, termios.TCSANOW, a)


speed(9600)
for attempt in range(30):
    for code, baud in ((2, 38400), (0, 9600)):
        os.write(fd, bytes([0, 0, 3, code]))
        time.sleep(0.02)
        speed(baud)
        os.write(fd, bytes([0, 0, 0xA5, 0, 0]))
        if not select.select([fd], [], [], 2.0)[0] or os.read(fd, 16) != b'\xC9':
            sys.exit('no answer at %d after switch %d' % (baud, attempt))
"""


def wait_until(condition, timeout=2.0):
    end = time.time() + timeout
    while not condition() and time.time() < end:
        time.sleep(0.005)
    return condition()


def row_stream(rows):
    return ''.join('04 01 %02X ' % (0x80 >> (i % 8)) for i in range(rows))


class SimTest(unittest.TestCase):
    def setUp(self):
        self.sims = []

    def tearDown(self):
        for s, h in self.sims:
            h.close()
            s.stop()

    def start(self, model, **kw):
        s = PrinterSim(model, **kw).start()
        h = Host(s, kw.get('baud', 9600) or 9600)
        self.sims.append((s, h))
        return s, h

    def test_status_bytes(self):
        s, h = self.start(32)
        cases = [
            ('status request when idle', lambda: h.send('01 00 00'), b'\x50'),
            ('a label makes it busy, then idle', lambda: h.send('16 00 04 01 FF 0C'), b'\x40\x50'),
            ('cover open is sent at once', lambda: s.set_error(0x20), b'\x70'),
            ('status request shows the error', lambda: h.send('01'), b'\x70'),
            ('cover closed', lambda: s.clear_error(0x20), b'\x50'),
            ('no change, nothing sent', lambda: s.clear_error(0x20), b''),
        ]
        for name, act, want in cases:
            act()
            self.assertEqual(want, h.expect(want), name)

    def test_paper_out_after_rows_and_recovery(self):
        s, h = self.start(32, label_timeout=0)
        s.paper_out(after_rows=4, recover_after=0.5)
        h.send('16 00 ' + row_stream(10) + '0C')
        self.assertEqual(b'\x40\x41', h.expect(b'\x40\x41'))
        self.assertEqual([], s.labels)                  # held at the fourth row
        self.assertEqual(4, s.rows_printed)
        t0 = time.time()
        self.assertEqual(b'\x40\x50', h.expect(b'\x40\x50'))  # recovered, then finished
        self.assertGreater(time.time() - t0, 0.2)
        self.assertEqual(1, len(s.labels))
        lab = s.labels[0]
        self.assertEqual(10, len(lab.rows))
        for i, r in enumerate(lab.rows):
            self.assertEqual(i % 8, r.index('1'), 'row %d' % i)

    def test_speed_switch_and_probe(self):
        s, h = self.start(0x8000, baud=9600)
        h.send('00 00 03 02')                            # to 38400
        self.assertTrue(wait_until(lambda: s.baud == 38400))
        h.send('00 00 A5 00 00')                         # still at 9600: dropped
        self.assertEqual(b'', h.expect(b''))
        h.speed(38400)
        h.send('00 00 A5 00 00')
        self.assertEqual(b'\xC9', h.expect(b'\xC9'))
        self.assertEqual([(9600, 0x03, True), (9600, 0xA5, False), (38400, 0xA5, True)],
                         [(c[0], c[2], c[4]) for c in s.commands()])

    def test_speed_rule_off(self):
        s, h = self.start(0x8000, baud=57600, speed_rule=False)
        h.send('00 00 A5 00 00')
        self.assertEqual(b'\xC9', h.expect(b'\xC9'))

    def test_option_byte_and_reset(self):
        cases = [
            # model, commands, answers, option byte after, speed after reset
            (0x4000, ['1C 00 1C 01', '1C 03 1C AA'], b'\x06', 0x80, 57600),
            (0x4000, ['1C 00 1C 01', '1C 13 1C AA'], b'\x06', 0x88, 115200),
            (0x4000, ['1C 10 1C 01', '1C 13 1C AA'], b'\x18', 0x83, 9600),    # k = 5
            (0x1000, ['00 00 1C 10', '1C 11 1C AA'], b'\x06', 0x83, 57600),
            (0x1000, ['00 00 1C 00', '1C 13 1C AA'], b'\x18', 0x80, 9600),    # bit 3
            (32, ['1C 11 1C AA'], b'', None, 9600),                          # no option byte
        ]
        for model, cmds, answer, after, speed in cases:
            s, h = self.start(model, baud=9600)
            for c in cmds:
                h.send(c)
            self.assertEqual(answer, h.expect(answer), (model, cmds))
            h.send('1D')
            want = b'' if after is None else bytes([after])
            self.assertEqual(want, h.expect(want), (model, cmds))
            h.send('0F')
            self.assertTrue(wait_until(lambda: s.baud == speed), (model, cmds, s.baud))

    def test_falling_silent(self):
        s, h = self.start(0x8000, baud=9600, silent_after=1)
        h.send('00 00 A5 00 00')
        self.assertEqual(b'\xC9', h.expect(b'\xC9'))
        h.send('00 00 12 00 00')                         # heard, never answered
        self.assertEqual(b'', h.expect(b''))
        self.assertEqual(['out', 'out-silent'], [e[3] for e in s.sent])
        s, h = self.start(0x8000, baud=9600)
        s.fall_silent()
        h.send('00 00 A5 00 00')
        self.assertEqual(b'', h.expect(b''))

    def test_switched_off_and_on(self):
        # Off, a printer neither answers nor prints; on again, it runs at its
        # power-on speed whatever it was switched to before.
        s, h = self.start(0x8000, baud=9600, powered=False)
        h.send('00 00 A5 00 00 16 00 04 01 80 0C')
        self.assertEqual(b'', h.expect(b''))
        self.assertEqual([], s.labels)
        s.switch_on()
        h.send('00 00 03 02')                            # to 38400
        self.assertTrue(wait_until(lambda: s.baud == 38400))
        s.switch_off()
        s.switch_on()
        self.assertEqual(9600, s.baud)
        h.send('00 00 A5 00 00')
        self.assertEqual(b'\xC9', h.expect(b'\xC9'))
        self.assertEqual(['in-off', 'in', 'in'], [e[3] for e in s.wire])

    def test_model_answers(self):
        cases = [(0x8000, '12', b'\xED'), (0x800, '12', b'\xE8'), (0x400, '12', b'\xEA'),
                 (0x8000, '02', b'\x03'), (2, '88', b'\x77'), (2, '02', b'\x31'),
                 (4, '02', b'\x21'), (4, 'A5', b''), (1, '01', b'\x21')]
        for model, cmd, want in cases:
            s, h = self.start(model, baud=19200 if model == 1 else 9600)
            h.send('00 00 %s 00 00' % cmd)
            self.assertEqual(want, h.expect(want), (model, cmd))

    def test_label_ends(self):
        s, h = self.start(32, label_timeout=0.3)
        h.send('16 00 04 01 80')                          # no end command
        self.assertEqual(1, len(s.wait_labels(1, 2)))     # ended by the silence
        h.send('16 08 04 01 80 0C 16 00 04 01 01 0C')
        labels = s.wait_labels(3, 2)
        self.assertEqual(['idle', 'end', 'end'], [l.ended for l in labels])
        self.assertEqual([0, 8, 0], [l.rows[0].index('1') - (0 if i != 2 else 7)
                                     for i, l in enumerate(labels)])

    def test_a_printer_that_holds_the_line(self):
        # Paced: after every 100 bytes of a label it stops reading for a while
        # (XOFF, then XON); what the host wrote meanwhile waits in the line,
        # and the label comes out whole. Held: nothing is read until released.
        s, h = self.start(32, label_timeout=0, pace=(100, 0.3), xoff=True)
        h.send('16 00 ' + row_stream(100) + '0C')
        self.assertTrue(wait_until(lambda: s.waiting() > 0, 1), 'nothing waited in the line')
        self.assertEqual([], s.labels)
        got = h.read(2 + 2 * 3, 5)
        self.assertEqual(1, len(s.wait_labels(1, 5)))
        self.assertEqual(100, len(s.labels[0].rows))
        self.assertEqual(3, s.pauses)
        self.assertEqual(b'\x13\x11' * 3, bytes(b for b in got if b in (0x11, 0x13)))
        s.hold()
        h.send('16 00 04 01 80 0C')
        self.assertTrue(wait_until(lambda: s.waiting() == 6))
        self.assertEqual(1, len(s.wait_labels(2, 0.3)))
        s.release()
        self.assertEqual(2, len(s.wait_labels(2, 2)))
        self.assertEqual(0, s.waiting())
        # Held in the middle of a label: the rest waits, and no silence
        # ends the label meanwhile.
        s.pace = None
        s.hold_after(5)
        h.send('16 00 ' + row_stream(4) + '0C')
        self.assertTrue(wait_until(lambda: s.waiting() == 10))
        self.assertEqual(2, len(s.wait_labels(3, 0.3)))
        s.release()
        self.assertEqual(4, len(s.wait_labels(3, 2)[2].rows))

    def test_bytes_waiting_in_the_line_are_no_silence(self):
        # The simulator's own thread runs late (a busy machine): what the
        # host wrote meanwhile waits in the line, and the label is not ended
        # by a silence there was not. A stand-in stalls the thread once,
        # right after it found the line empty.
        import printersim.sim as sim_module
        real = select.select
        stalled = threading.Event()
        armed = []

        def stalling(r, w, x, timeout=None):
            got = real(r, w, x, timeout)
            if armed and threading.current_thread() is s._thread and not got[0]:
                armed.clear()
                stalled.set()
                time.sleep(1.0)
            return got
        s, h = self.start(32, label_timeout=0.3)
        h.send('16 00 ' + row_stream(4))
        self.assertTrue(wait_until(lambda: s.rows_printed == 4))
        sim_module.select.select = stalling
        try:
            armed.append(1)
            self.assertTrue(stalled.wait(2))
            h.send(row_stream(4) + '0C')
            labels = s.wait_labels(1, 3)
        finally:
            sim_module.select.select = real
        self.assertEqual([('end', 8)], [(l.ended, len(l.rows)) for l in labels])

    def test_answers_held_behind_a_label(self):
        # A probe right behind a label is answered once released or once
        # another label ended, in order with what came behind it; a probe
        # with no label before it is answered at once.
        s, h = self.start(32, hold_label_answers=True, busy_status=False)
        h.send('00 00 A5 00 00')
        self.assertEqual(b'\xc9', h.read(1, 1))
        h.send('16 00 04 01 80 0C 00 00 A5 00 00 00 00 A5 00 00')
        self.assertTrue(wait_until(lambda: s.held_answers() == 2))
        self.assertEqual(b'', h.read(0))
        s.release_answers()
        self.assertEqual(b'\xc9\xc9', h.read(2))
        # Another label's end (a cut) sends what was held.
        h.send('16 00 04 01 80 0C 00 00 A5 00 00')
        self.assertTrue(wait_until(lambda: s.held_answers() == 1))
        h.send('0C')
        self.assertEqual(b'\xc9', h.read(1))

    def test_labels_of_an_earlier_run_stay(self):
        # A second run into the same folder numbers on after the first.
        out = tempfile.mkdtemp(prefix='printersim_')
        self.addCleanup(shutil.rmtree, out, True)
        kept = {'label_0001.png': b'first run', 'label_0007.pbm': b'first run', 'notes.txt': b'x'}
        for name, data in kept.items():
            with open(os.path.join(out, name), 'wb') as f:
                f.write(data)
        s, h = self.start(32, label_timeout=0, out_dir=out)
        h.send('16 00 04 01 80 0C 16 00 04 01 01 0C')
        s.wait_labels(2, 2)
        self.assertTrue(wait_until(lambda: os.path.exists(os.path.join(out, 'label_0009.pbm'))))
        self.assertEqual(os.path.join(out, 'label_0008.pbm'), s.labels[0].path)
        for name, data in kept.items():
            with open(os.path.join(out, name), 'rb') as f:
                self.assertEqual(data, f.read(), name)


class BusyMachine(unittest.TestCase):
    """The simulator on a machine it loads itself: its own entry, which runs
    alone (RUN_SERIAL), so that its busy loops slow no other entry."""

    def test_a_busy_machine_keeps_the_line_in_order(self):
        # Every core busy with programs of ordinary priority: the printer
        # still takes a switch written before the host changes speed at the
        # speed it was written at, and a probe behind it at the new speed,
        # as the print manager's check sends them (20 ms apart). A printer
        # read late would take both at the new speed and drop them. The
        # host is a program of its own, as under Wine.
        s = PrinterSim(0x8000, baud=9600).start()
        self.addCleanup(s.stop)
        self.assertTrue(wait_until(lambda: s.reads_ahead is not None), 'the thread did not start')
        if not s.reads_ahead:
            self.skipTest('the system gives the simulator no real-time priority')
        busy = [subprocess.Popen([sys.executable, '-c', 'while True: pass'])
                for _ in range(2 * (os.cpu_count() or 1))]
        try:
            host = subprocess.run([sys.executable, '-c', BUSY_HOST, s.slave_path], capture_output=True, text=True,
                                  timeout=60)
        finally:
            for p in busy:
                p.kill()
                p.wait()
        self.assertEqual(0, host.returncode, host.stdout + host.stderr)


if __name__ == '__main__':
    unittest.main(verbosity=1)

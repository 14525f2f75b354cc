#!/usr/bin/python3
"""The designer's print path handing jobs to the real print manager: PRINTJOB.EXE
prints a label through DoPrintLabel as the Print command does, ORVPM.EXE is
started by the hand-over itself, and a simulated printer behind a COM port
(tools/printersim) decodes what reaches it. The bar codes are read back with
zxing-cpp; the jobs the print manager filed are read from its queue file.

Runs in a rig of its own: one print manager runs per prefix. ctest runs
the cases in entries of a few each (PrintTests.cmake names each case in one
of them, the paced labels in stretches)."""
import glob
import os
import random
import re
import shutil
import struct
import subprocess
import tempfile
import unittest

import zxingcpp
from PIL import Image

import orvrig
from orvrig import wait_for
from printersim.sim import PrinterSim

WORK = tempfile.mkdtemp(prefix='orvprint_')
MODEL = 128  # 203 dpi, 384-dot head


def printjob(*args, folder=None, timeout=120):
    """Runs PRINTJOB.EXE; its jobs, messages and count of jobs taken. The
    report comes through a file: a print manager the print starts holds the
    program's standard handles open."""
    report = os.path.join(WORK, 'report.txt')
    if os.path.exists(report):
        os.unlink(report)
    cmd = [orvrig.WINE, orvrig.exe('PRINTJOB.EXE', folder)] + list(args) + ['--out', orvrig.win(report)]
    rc = subprocess.run(cmd, cwd=folder or orvrig.BIN, timeout=timeout, stdin=subprocess.DEVNULL,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
    out = open(report, encoding='utf-8', errors='replace').read() if os.path.exists(report) else ''
    assert rc == 0, 'PRINTJOB %s: rc %d, %r' % (' '.join(args), rc, out)
    jobs = [(int(m.group(1)), int(m.group(2))) for m in re.finditer(r'copies (-?\d+) error (-?\d+)', out)]
    messages = [int(m) for m in re.findall(r'^message (\d+)', out, re.M)]
    delivered = int(re.search(r'^delivered (\d+)', out, re.M).group(1))
    return jobs, messages, delivered


# PMSEND.EXE kept running (--serve): each command then costs no program
# start, which takes Wine seconds on a busy machine. One that does not
# answer in time ends the tool; the next call starts another.
pmsend = orvrig.Served('PMSEND.EXE', '--serve', timeout=60)


def manager_runs():
    """Whether the print manager's DDE service answers. A PMSEND that could
    not tell (it timed out or failed) is no answer either way."""
    r = pmsend('--wait-service', '0')
    assert r.rc in (0, 2), 'PMSEND could not tell whether the print manager runs: %s' % (r,)
    return r.rc == 0


def close_manager():
    """Closes the print manager as a user would: WM_CLOSE once, then Yes to
    each busy queue's question as it comes (a WM_CLOSE more while one is up
    would ask again inside it)."""
    pmsend('--close')

    def ended():
        if not manager_runs():
            return True
        pmsend('--press-box', '6')
        return False
    assert wait_for(ended, 60, 0.5), 'the print manager did not end'


def as_installed():
    """The print manager's idle exit as installed: no "ORVPM Idle Timeout" value."""
    files = glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer', 'OrvConfig.xml')) + \
        glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', 'AppData', 'Roaming', 'Orvane Printer',
                               'OrvConfig.xml'))
    for path in files:
        text = open(path, 'rb').read().decode('utf-16')
        kept = re.sub(r'[ \t]*<ORVPM Idle Timeout>[^<]*</ORVPM Idle Timeout>\r?\n?', '', text)
        if kept != text:
            with open(path, 'wb') as f:
                f.write(kept.encode('utf-16'))


def queue_records():
    """(name, copies) of every job in the newest queue file of the rig."""
    import olefile
    files = glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', 'Temp', 'QUEUE*.ORV')) + \
        glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', '*', 'Local', 'Temp', 'QUEUE*.ORV'))
    if not files:
        return []
    out = []
    with olefile.OleFileIO(max(files, key=os.path.getmtime)) as ole:
        for entry in sorted(e[0] for e in ole.listdir() if len(e) == 1 and e[0].isdigit()):
            header = ole.openstream(entry).read()[:288]
            name = header[:104].decode('utf-16-le').split('\0')[0]
            out.append((name, struct.unpack_from('<i', header, 280)[0]))
    return out


def wait_printed(sim, count, timeout):
    """The printer's labels once count have printed, or when the deadline
    passed. A loaded machine can keep the simulated printer from answering
    the print manager's check within its 50 ms: a "Printer does not respond"
    box is answered Retry, as its user would."""
    def enough():
        if len(sim.labels) >= count:
            return True
        if 'Printer does not respond' in pmsend('--error-boxes').out:
            pmsend('--press-box', '4')
        return False
    wait_for(enough, timeout, 0.5)
    return list(sim.labels)


def reading(label, tag):
    """The bar code of a printed label, read by zxing-cpp."""
    path = os.path.join(WORK, tag + '.pbm')
    label.save(path)
    im = Image.open(path).convert('L')
    page = Image.new('L', (im.size[0] + 80, im.size[1] + 80), 255)
    page.paste(im, (40, 40))
    found = [r.text for r in zxingcpp.read_barcodes(page) if r.text]
    return found[0] if found else None


class PrintHandOver(unittest.TestCase):
    def setUp(self):
        # A minimised print manager that idles ends itself unless this is 0.
        r = pmsend('--set-int', 'ORV32', 'ORVPM Idle Timeout', '0')
        self.assertEqual(0, r.rc, 'the idle time-out was not set: %s' % r)

    def tearDown(self):
        if manager_runs():
            close_manager()

    def test_serial_copies_are_jobs_numbered_on_and_plain_copies_one_job(self):
        with PrinterSim(MODEL, com=21, prefix=orvrig.PREFIX, baud=9600) as sim:
            self.assertFalse(manager_runs())
            jobs, messages, delivered = printjob('--port', 'COM21', '--model', str(MODEL),
                                                 '--serial', '100', '--copies', '5', '--label', 'Serial')
            self.assertEqual(([(1, 0)] * 5, [], 5), (jobs, messages, delivered))
            self.assertTrue(manager_runs(), 'the print path did not start the print manager')
            labels = wait_printed(sim, 5, 120)
            self.assertEqual(5, len(labels))
            self.assertEqual(['100', '101', '102', '103', '104'],
                             [reading(label, 'serial%d' % i) for i, label in enumerate(labels)])

            jobs, messages, delivered = printjob('--port', 'COM21', '--model', str(MODEL),
                                                 '--copies', '5', '--label', 'Plain')
            self.assertEqual(([(5, 0)], [], 1), (jobs, messages, delivered))
            labels = wait_printed(sim, 10, 120)
            self.assertEqual(10, len(labels))
            plain = labels[5:]
            self.assertTrue(all(p.rows == plain[0].rows for p in plain), 'the copies differ')
            self.assertEqual('ITEM 42', reading(plain[0], 'plain'))
            sim.wait_idle(quiet=1.0, timeout=30)
        close_manager()
        # Five jobs and one: a printed job's stored header names the copies
        # still to print, none; the copies were counted at the printer.
        self.assertEqual([('Serial', 0)] * 5 + [('Plain', 0)], queue_records())

    def test_a_refused_job_is_reported_and_not_counted(self):
        # A port the print manager does not take: the block is refused.
        jobs, messages, delivered = printjob('--port', 'FILE:', '--model', str(MODEL))
        self.assertEqual(([(1, 1016)], [1016], 0), (jobs, messages, delivered))
        # Four queues take the print manager's every slot (ports without a
        # printer: their jobs wait); a job for a fifth port and model is refused.
        for n in range(4):
            jobs, messages, delivered = printjob('--port', 'COM%d' % (31 + n), '--model', str(MODEL))
            self.assertEqual(([(1, 0)], [], 1), (jobs, messages, delivered))
        jobs, messages, delivered = printjob('--port', 'COM35', '--model', str(MODEL))
        self.assertEqual(([(1, 1016)], [1016], 0), (jobs, messages, delivered))

    def test_a_print_manager_that_is_ending_is_replaced(self):
        # A print manager ending after its idle time has no window and no DDE
        # service any more, but its mutex stays for a moment: the print
        # starts a new one instead of waiting for the old one's service.
        self.assertFalse(manager_runs())
        holder = subprocess.Popen([orvrig.WINE, orvrig.exe('PMSEND.EXE'), '--hold-mutex', '4000'],
                                  cwd=orvrig.BIN, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(b'held', holder.stdout.readline().strip())
            jobs, messages, delivered = printjob('--port', 'COM37', '--model', str(MODEL))
            self.assertEqual(([(1, 0)], [], 1), (jobs, messages, delivered))
            self.assertTrue(manager_runs())
        finally:
            holder.wait(timeout=60)

    def test_a_print_manager_that_answers_late_is_said_it_may_still_print(self):
        # A print manager that takes the job only after the hand-over has
        # given up waiting (PMSEND stands in for one, its mutex and service):
        # the print is told that the label may still print, never that the
        # printer is not ready, and the job is not sent again.
        self.assertFalse(manager_runs())
        late = subprocess.Popen([orvrig.WINE, orvrig.exe('PMSEND.EXE'), '--slow-server', '12000'], cwd=orvrig.BIN,
                                stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            self.assertEqual(b'ready', late.stdout.readline().strip())
            jobs, messages, delivered = printjob('--port', 'COM38', '--model', str(MODEL))
            self.assertEqual(([(1, 1018)], [1018], 0), (jobs, messages, delivered))
        finally:
            rest = late.communicate(timeout=60)[0]
        self.assertEqual([b'poke'], rest.split(), 'the job was sent again')

    def test_a_print_manager_that_cannot_start_is_reported(self):
        folder = os.path.join(WORK, 'noprintmanager')
        os.makedirs(folder, exist_ok=True)
        for name in ('PRINTJOB.EXE', 'ORVUTIL.DLL', 'IMGMAN81.DLL', 'ORV32ENU.DLL'):
            shutil.copy(os.path.join(orvrig.BIN, name), folder)
        self.assertFalse(manager_runs())
        jobs, messages, delivered = printjob('--port', 'COM36', '--model', str(MODEL), '--copies', '3',
                                             folder=folder)
        self.assertEqual(([(3, 1100)], [1100], 0), (jobs, messages, delivered))
        self.assertFalse(manager_runs())

    def test_the_placeholder_printer_asks_for_a_printer_first(self):
        # The printer the designer installs when none was chosen is no
        # printer: the selection program runs (here a program that ends at
        # once without installing one) and nothing prints, without a message.
        folder = os.path.join(WORK, 'noselection')
        os.makedirs(folder, exist_ok=True)
        for name in ('PRINTJOB.EXE', 'ORVUTIL.DLL', 'IMGMAN81.DLL', 'ORV32ENU.DLL'):
            shutil.copy(os.path.join(orvrig.BIN, name), folder)
        shutil.copy(os.path.join(orvrig.BIN, 'RUNONPRINT_PROBE.EXE'), os.path.join(folder, 'ORVSELECT.EXE'))
        jobs, messages, delivered = printjob('--port', '<unknown>', '--name', 'Orvane Printer C5, <unknown>',
                                             '--model', str(0x8000), folder=folder)
        self.assertEqual(([], [], 0), (jobs, messages, delivered))
        self.assertFalse(manager_runs())


class PrintHandOverAroundTheIdleExit(unittest.TestCase):
    """The print manager as installed ends itself once idle; the designer's
    print path starts it again when it is gone."""

    def tearDown(self):
        if manager_runs():
            close_manager()

    def test_serial_labels_paced_around_the_idle_exit_each_print_once(self):
        # A serially numbered print of 30 labels, one job each, that come as
        # a user's prints come: each a little before, at or after the moment
        # the idle print manager ends (its port closes 2 s after a label, and
        # it looks every 2 s). Every label is handed over, none is reported
        # failed, and each number prints once. ctest prints the labels in
        # stretches (ORV_PACED_LABELS, "first-last"), an entry each, each
        # stretch from the label before its first pause: together they meet
        # every pause.
        as_installed()
        rnd = random.Random(57)
        pauses = [rnd.randint(1800, 5200) for _ in range(29)]
        first, last = map(int, os.environ.get('ORV_PACED_LABELS', '1-30').split('-'))
        self.assertTrue(1 <= first < last <= 30, 'ORV_PACED_LABELS names labels 1 to 30')
        count = last - first + 1
        with PrinterSim(MODEL, com=23, prefix=orvrig.PREFIX, baud=57600) as sim:
            jobs, messages, delivered = printjob('--port', 'COM23', '--model', str(MODEL), '--speed', '3',
                                                 '--serial', str(first), '--copies', str(count), '--label', 'Paced',
                                                 '--pace', ','.join(map(str, pauses[first - 1:last - 1])),
                                                 timeout=900)
            self.assertEqual(([], count), (messages, delivered), 'jobs %s' % jobs)
            labels = wait_printed(sim, count, 120)
            self.assertEqual(count, len(labels), 'the print manager shows: %r' % pmsend('--error-boxes').out)
            self.assertTrue(sim.wait_idle(quiet=3, timeout=60))
            self.assertEqual([str(n) for n in range(first, last + 1)],
                             [reading(label, 'paced%d' % i) for i, label in enumerate(sim.labels)])
        # It ends by itself again.
        self.assertTrue(wait_for(lambda: not manager_runs(), 60, 0.5), 'the print manager stayed')

if __name__ == '__main__':
    orvrig.own_rig()
    orvrig.main()

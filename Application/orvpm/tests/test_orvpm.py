#!/usr/bin/python3
"""The print manager end to end: ORVPM.EXE runs under Wine as the designer
starts it, jobs arrive by DDE and WM_COPYDATA from PMSEND.EXE, and simulated
printers sit behind COM ports on ptys (tools/printersim).

Every wait polls what the program shows from outside (its process, its boxes,
the ports it holds open, what the printer received) against a deadline."""
import fcntl
import glob
import os
import random
import re
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unittest

import orvrig
from orvrig import wait_for, win
from printersim.sim import ST_PAPER_OUT, PrinterSim

WORK = tempfile.mkdtemp(prefix='orvpm_')


# PMSEND.EXE kept running (--serve): a case sends a dozen commands. One that
# does not answer in time ends the tool; the next call starts another.
pmsend = orvrig.Served('PMSEND.EXE', '--serve', timeout=60)


def send_ok(*args):
    # A burst of jobs takes what the machine gives it: the entry's time-out
    # is what finds a hang.
    r = pmsend(*args, timeout=None if '--count' in args else 60)
    assert r.rc == 0, 'PMSEND %s answered %s (%s)' % (' '.join(args[:4]), r, Manager.state())


def manager_runs():
    """Whether the print manager's DDE service answers. A PMSEND that could
    not tell (it timed out or failed) is no answer either way."""
    r = pmsend('--wait-service', '0')
    assert r.rc in (0, 2), 'PMSEND could not tell whether the print manager runs: %s' % (r,)
    return r.rc == 0


def box_text():
    """The text of the message box the print manager shows, or ''."""
    r = pmsend('--error-box')
    return r.out if r.rc == 0 else ''


def error_log_tail(lines=12):
    """The last lines of the suite's error log, for a failure's message."""
    path = os.path.join(orvrig.PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer', 'OrvError.log')
    if not os.path.exists(path):
        return 'no error log'
    with open(path, 'rb') as f:
        return ' | '.join(f.read().decode('latin-1').splitlines()[-lines:])


def shown():
    """What the print manager shows and its log says, for a failure's message."""
    listed = pmsend('--rows')
    return '%s; boxes %r; rows %r; log: %s' % (Manager.state(), box_texts(), listed.out if listed.rc == 0 else listed,
                                                error_log_tail())


def resource_string(sid, arg):
    return pmsend('--string', str(sid), arg).out


def box_texts():
    """The texts of every box the print manager shows."""
    r = pmsend('--error-boxes')
    return r.out.splitlines() if r.rc == 0 else []


def german_string(sid, arg):
    """A German text as the language list gives it, %1 filled in."""
    path = os.path.join(os.path.dirname(__file__), '..', '..', '..', 'platform', 'lang', 'strings-DEU.tsv')
    for line in open(path, encoding='utf-8'):
        parts = line.rstrip('\n').split('\t')
        if len(parts) == 3 and parts[0] == str(sid):
            return parts[2].replace('%1', arg)
    raise AssertionError('no German text %d' % sid)


SILENT = 'Printer does not respond'


# The printer checks answered Retry in this run: (the box's text, labels
# printed then). Each is reported; the oracle of the case (every job
# acknowledged printed once, at the port) still decides, so a retry that hid
# a lost job fails there.
RETRIES = []


def retry_missed_check(sim, texts):
    """A loaded machine can keep the simulated printer from answering the
    check within its 50 ms: a "Printer does not respond" box (or "Printer
    communications error", an answer missed at the job's speed) while the
    printer is on is answered Retry, as its user would, and counted and
    reported. Whether it did."""
    if sim.powered and (SILENT in texts or 'Printer communications error' in texts):
        RETRIES.append((texts, len(sim.labels)))
        print('note: printer check answered Retry (%d so far): %r with %d labels printed' % (
            len(RETRIES), texts, len(sim.labels)), file=sys.stderr)
        pmsend('--press-box', '4')
        return True
    return False


def wait_printed(sim, count, timeout=60, stop=None, at_once=False):
    """The printer's labels once count have printed (or stop() says so), or
    when the deadline passed; a missed check is retried. at_once: the labels
    are waited for as they come, so that it returns the moment the count is
    reached, not at its next look."""
    def enough():
        labels = sim.wait_labels(count, 0.3) if at_once else sim.labels
        if len(labels) >= count or (stop and stop()):
            return True
        retry_missed_check(sim, ' '.join(box_texts()))
        return False
    wait_for(enough, timeout, 0 if at_once else 0.3)
    return list(sim.labels)


def rows():
    """The rows of the shown queue's list: (name, copies, state); None when
    the print manager shows no queue or has ended. A manager that runs and
    cannot be read is a failure, never "no queue"."""
    r = pmsend('--rows')
    if r.rc == 0:
        return [tuple(line.split('\t')) for line in r.out.splitlines() if line]
    m = Manager.last
    if r.rc == 6 or (r.rc == 5 and m is not None and m.proc.poll() is not None):
        return None
    raise AssertionError('the queue list was not read: %s; %s' % (r, Manager.state()))


def row_count():
    """The number of rows the shown queue's list holds; None as rows()."""
    r = pmsend('--row-count')
    if r.rc == 0:
        return int(r.out.strip())
    if rows() is None:
        return None
    raise AssertionError('the queue list was not counted: %s' % (r,))


def manager_process_runs():
    """Whether an ORVPM.EXE of this rig's prefix runs, by the host's process
    list: asks the program nothing, so a program busy ending is no failure
    to answer."""
    prefix = os.path.realpath(orvrig.PREFIX).encode()
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                if b'ORVPM.EXE' not in f.read().upper():
                    continue
            with open('/proc/%s/environ' % pid, 'rb') as f:
                env = dict(e.split(b'=', 1) for e in f.read().split(b'\0') if b'=' in e)
        except OSError:
            continue
        if os.path.realpath(env.get(b'WINEPREFIX', b'')) == prefix:
            return True
    return False


def answered_until_gone(timeout=600):
    """Once closed, each question of a busy queue is answered Yes until the
    print manager has ended; whether it did. A loaded machine's program
    takes a while to end with thousands of jobs: the entry's time-out, not
    this wait, finds one that hangs."""
    def gone():
        if not manager_process_runs():
            return True
        pmsend('--press-box', '6')
        return False
    return wait_for(gone, timeout, 0.3)


def config_files():
    """The configuration files of the rig: the public one and users' own."""
    return glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer', 'OrvConfig.xml')) + \
        glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', 'AppData', 'Roaming', 'Orvane Printer',
                               'OrvConfig.xml'))


def as_installed():
    """The idle exit as installed: no "ORVPM Idle Timeout" value at all."""
    for path in config_files():
        text = open(path, 'rb').read().decode('utf-16')
        kept = re.sub(r'[ \t]*<ORVPM Idle Timeout>[^<]*</ORVPM Idle Timeout>\r?\n?', '', text)
        if kept != text:
            with open(path, 'wb') as f:
                f.write(kept.encode('utf-16'))


def printjob(*args):
    """Prints a label through the designer's print path (PRINTJOB.EXE), which
    starts the print manager when it does not run; the jobs it handed over."""
    return printjob_told(*args)[0]


def printjob_told(*args):
    """The same: the jobs handed over, and the messages the print showed.
    The report comes through a file: the print manager it starts holds the
    program's standard handles."""
    report = os.path.join(WORK, 'printjob.txt')
    if os.path.exists(report):
        os.unlink(report)
    rc = subprocess.run([orvrig.WINE, orvrig.exe('PRINTJOB.EXE')] + list(args) + ['--out', win(report)],
                        cwd=orvrig.BIN, timeout=120, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL).returncode
    out = open(report, encoding='utf-8', errors='replace').read() if os.path.exists(report) else ''
    assert rc == 0, 'PRINTJOB: rc %d, %r' % (rc, out)
    return (int(re.search(r'^delivered (\d+)', out, re.M).group(1)),
            [int(m) for m in re.findall(r'^message (\d+)', out, re.M)])


class Manager:
    """ORVPM.EXE started as the designer starts it: with the idle exit as
    installed unless idle_timeout says otherwise. Only the managers this test
    started are ever ended (by pid), never another run's."""

    def __init__(self, idle_timeout=None):
        orvrig.end_started()
        # One the print path started for an earlier case (after its own
        # ended idle) may still run: it would answer for the one started
        # here, which then ends at once or comes up after it, with nobody
        # to close it. It is closed first, as its user would.
        if manager_runs() and pmsend('--close').rc == 0:
            assert answered_until_gone(), 'a print manager left running did not end'
        if idle_timeout is not None:
            send_ok('--set-int', 'ORV32', 'ORVPM Idle Timeout', str(idle_timeout))
        else:
            as_installed()
        Manager.last = self
        for attempt in (1, 2):
            self.proc = orvrig.start('ORVPM.EXE')
            self.started = time.time()
            # Jobs go out once its DDE service answers: a busy machine can
            # take longer to start it than a sender waits. (Its window is no
            # sign: under Wine the X window exists from CreateWindow on,
            # before the service is registered and while it is not yet
            # shown.)
            wait_for(lambda: self.proc.poll() is not None or pmsend('--wait-service', '5').rc == 0, 60, 0)
            # ORVPM.EXE ends with 0 whatever it meets: another code before
            # its service answered is Wine's, which gave up before the
            # program ran (seen on a loaded machine, later than the rig's
            # own check of a start looks).
            rc = self.proc.poll()
            if rc in (None, 0) or attempt == 2:
                break
            sys.stderr.write('note: Wine gave up starting ORVPM.EXE (exit code %d); starting it again\n' % rc)

    last = None  # the one started last, for a failure's message

    @staticmethod
    def state():
        m = Manager.last
        if m is None:
            return 'no print manager started'
        code = m.proc.poll()
        return 'the print manager started %.1f s ago %s' % (
            time.time() - m.started, 'runs' if code is None else 'ended with code %d' % code)

    def wait_exit(self, timeout):
        return wait_for(lambda: self.proc.poll() is not None, timeout, 0.1)

    def holds(self, sim):
        """Whether the manager has the simulated printer's port open."""
        return orvrig.holds_open(self.proc.pid, sim.slave_path)

    def close(self):
        """Closes the program as a user would. Closing while a queue is busy
        (a port stays open two seconds after its last job) asks first, and
        is answered Yes."""
        if self.proc.poll() is not None:
            return
        # WM_CLOSE goes out once the window is there (PMSEND waits briefly).
        posted = wait_for(lambda: self.proc.poll() is not None or pmsend('--close').rc == 0, 20, 0.1)

        def ended_or_answered():
            if self.wait_exit(0.3):
                return True
            pmsend('--press-box', '6')  # a question for each busy queue
            return False

        ended = posted and wait_for(ended_or_answered, 40, 0)
        if not ended:
            orvrig.end_started()
            raise AssertionError('the print manager did not end after WM_CLOSE')


def write_pbm(path, w, h, seed):
    rnd = random.Random(seed)
    stride = (w + 7) // 8
    rows = []
    for y in range(h):
        if y % 9 == 0:
            row = bytes(stride)
        else:
            row = bytes(rnd.getrandbits(8) for _ in range(stride))
        v = int.from_bytes(row, 'big') & (((1 << w) - 1) << (8 * stride - w))
        rows.append(v.to_bytes(stride, 'big'))
    with open(path, 'wb') as f:
        f.write(b'P4\n%d %d\n' % (w, h) + b''.join(rows))
    return [format(int.from_bytes(r, 'big'), '0%db' % (8 * stride))[:w] for r in rows]


def numbered(rows, n):
    """The rows of job n of PMSEND --vary: n as four little-endian bytes at
    the start of the second row."""
    mark = ''.join(format((n >> (8 * k)) & 0xFF, '08b') for k in range(4))
    return [rows[0], mark + rows[1][32:]] + rows[2:]


def label_mismatch(label, rows):
    """Why the printed label is not the bitmap's rows at the left edge and
    nothing else, or None when it is."""
    ink = [r for r in label.rows if '1' in r]
    want = [r for r in rows if '1' in r]
    if len(ink) != len(want):
        return 'label has %d inked rows, bitmap %d (label %dx%d)' % (
            len(ink), len(want), label.width, len(label.rows))
    for i, (got, exp) in enumerate(zip(ink, want)):
        if got[:len(exp)] != exp or '1' in got[len(exp):]:
            col = next((k for k in range(len(got)) if k >= len(exp) or got[k] != exp[k]), -1)
            return 'row %d differs at column %d of %d (bitmap %d wide)' % (i, col, len(got), len(exp))
    return None


def printer_checks(sim):
    """Commands of the printer checks: each check starts with a speed
    switch (the probes that ask the printer for a receipt behind a copy
    have none)."""
    return [c for c in sim.commands() if c[2] == 0x03]


def host_bytes(sim):
    """Every byte the printer accepted, in order."""
    with sim._lock:
        return b''.join(rec[4] for rec in sim.wire if rec[3] == 'in')


def make_job(tag, w=192, h=120):
    pbm = os.path.join(WORK, tag + '.pbm')
    stream = os.path.join(WORK, tag + '.bin')
    rows = write_pbm(pbm, w, h, tag)
    return pbm, stream, rows


def queue_files(pattern='QUEUE*.ORV'):
    return glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', '*', 'Local', 'Temp', pattern)) + \
        glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', 'Temp', pattern))


def temp_folder():
    """The user's temporary folder in the prefix, where the queue files lie."""
    folders = [f for f in glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', 'AppData', 'Local', 'Temp')) +
               glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', 'Temp')) if '/Public/' not in f]
    assert folders, 'no temporary folder in the prefix'
    return folders[0]


def remove_queue_files():
    """The queue files an earlier case left (and a folder standing in for one,
    and one set aside as unreadable)."""
    for path in queue_files() + queue_files('QUEUE*.ORV.unreadable*'):
        if os.path.isdir(path):
            os.rmdir(path)
        else:
            os.unlink(path)


def whole(sim, rows):
    """How many labels the printer printed whole as these rows."""
    return sum(1 for label in list(sim.labels) if label_mismatch(label, rows) is None)


def kept_list(path):
    """The "Unfinished" list of a queue file: (version, model, port, [(entry, copies)]), or None."""
    import olefile
    if os.path.isdir(path):
        return None
    with olefile.OleFileIO(path) as ole:
        if not ole.exists('Unfinished'):
            return None
        raw = ole.openstream('Unfinished').read()
    version, model = struct.unpack_from('<Ii', raw, 0)
    port = raw[8:264].decode('utf-16-le').split('\0')[0]
    count = struct.unpack_from('<I', raw, 264)[0]
    return version, model, port, [struct.unpack_from('<HH', raw, 268 + 4 * k) for k in range(count)]


def write_kept_list(path, jobs):
    """Names other jobs in a queue file's list, as a damaged or foreign one would
    (the stream keeps its size)."""
    import olefile
    with olefile.OleFileIO(path, write_mode=True) as ole:
        raw = bytearray(ole.openstream('Unfinished').read())
        assert len(raw) == 268 + 4 * len(jobs), 'the list names another number of jobs'
        for k, (entry, copies) in enumerate(jobs):
            struct.pack_into('<HH', raw, 268 + 4 * k, entry, copies)
        ole.write_stream('Unfinished', bytes(raw))


def link_port(name, target):
    link = os.path.join(orvrig.PREFIX, 'dosdevices', name)
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(target, link)
    return link


class PrintManager(unittest.TestCase):
    def tearDown(self):
        orvrig.end_started()   # a manager a failed case left behind

    def assertLabel(self, label, rows):
        self.assertIsNone(label_mismatch(label, rows))

    def test_dde_and_copydata_jobs_print_byte_exact(self):
        with PrinterSim(16, com=11, prefix=orvrig.PREFIX, baud=9600) as sim:
            m = Manager(idle_timeout=1)
            a_pbm, a_bin, a_rows = make_job('a')
            b_pbm, b_bin, b_rows = make_job('b', h=80)
            send_ok('--port', 'COM11', '--model', '16', '--speed', '0', '--copies', '2',
                    '--name', 'Job A', '--pbm', win(a_pbm), '--stream-out', win(a_bin))
            send_ok('--copydata', '--port', 'com11', '--model', '16', '--speed', '0',
                    '--name', 'Job B', '--pbm', win(b_pbm), '--stream-out', win(b_bin))
            labels = wait_printed(sim, 3, 60)
            self.assertEqual(3, len(labels))
            self.assertLabel(labels[0], a_rows)
            self.assertLabel(labels[1], a_rows)
            self.assertLabel(labels[2], b_rows)
            got = host_bytes(sim)
            a, b = open(a_bin, 'rb').read(), open(b_bin, 'rb').read()
            self.assertIn(b'\x01\x00\x00', got, 'no status request')
            self.assertEqual((2, 1), (got.count(a), got.count(b)))
            self.assertTrue(got.index(a) < got.rindex(a) < got.index(b))
            # The queue ends idle and the program closes itself: visible, minimised.
            self.assertTrue(m.wait_exit(30), 'the idle print manager did not end')
        files = queue_files()
        self.assertTrue(files, 'no queue file')
        # Each job's stream as filed, its header naming no copies once they
        # are all printed; the run ended with nothing left to keep.
        self.check_queue_file(sorted(files, key=os.path.getmtime)[-1],
                              [('Job A', 0, a), ('Job B', 0, b)])

    def check_queue_file(self, path, jobs):
        import olefile
        with olefile.OleFileIO(path) as ole:
            self.assertEqual([], [n for n in ('Running', 'Unfinished') if ole.exists(n)], 'left to the next start')
            for i, (name, copies, data) in enumerate(jobs, 1):
                raw = ole.openstream('%04d' % i).read()
                header = raw[:288]

                def text(off, n):
                    return header[off:off + 2 * n].decode('utf-16-le').split('\0')[0]

                self.assertEqual(name, text(0, 52))
                self.assertEqual('S62029', text(104, 20))
                self.assertEqual('Test label 62 x 29 mm', text(144, 64))
                self.assertEqual((9600, 1, copies, len(data)), struct.unpack_from('<iiiI', header, 272))
                self.assertEqual(data, raw[288:])

    def test_speed_search_finds_and_switches_the_printer(self):
        with PrinterSim(16, com=12, prefix=orvrig.PREFIX, baud=19200) as sim:
            m = Manager(idle_timeout=1)
            pbm, stream, rows = make_job('fast')
            send_ok('--port', 'COM12', '--model', '16', '--speed', '3', '--pbm', win(pbm),
                    '--stream-out', win(stream))
            labels = wait_printed(sim, 1, 60)
            self.assertTrue(labels)
            self.assertLabel(labels[0], rows)
            self.assertEqual(57600, sim.baud, 'printer left at another speed')
            m.wait_exit(30)
            m.close()

    def test_paper_out_mid_job_pauses_and_resumes(self):
        with PrinterSim(16, com=13, prefix=orvrig.PREFIX, baud=9600, label_timeout=30) as sim:
            m = Manager(idle_timeout=0)
            pbm, stream, rows = make_job('paper', h=400)
            # Paper runs out mid-label and comes back once the box was seen.
            sim.paper_out(after_rows=120)
            send_ok('--port', 'COM13', '--model', '16', '--pbm', win(pbm), '--stream-out', win(stream))
            want = resource_string(8030, 'Test label 62 x 29 mm')
            self.assertTrue(want)
            # A check's box from a loaded machine is answered Retry meanwhile.
            wait_printed(sim, 10 ** 6, 20, stop=lambda: box_text() == want)
            self.assertEqual(want, box_text(), 'the error box')
            sim.clear_error(ST_PAPER_OUT)
            labels = wait_printed(sim, 1, 60)
            self.assertTrue(labels)
            self.assertLabel(labels[0], rows)
            data = open(stream, 'rb').read()
            self.assertEqual(1, host_bytes(sim).count(data), 'bytes lost or doubled')
            m.close()

    def test_two_jobs_in_quick_succession_share_one_port_opening(self):
        with PrinterSim(16, com=14, prefix=orvrig.PREFIX, baud=9600) as sim:
            m = Manager(idle_timeout=0)
            pbm, stream, rows = make_job('q', h=40)
            # Both jobs on one conversation, so that the second arrives
            # while the first prints however slowly PMSEND starts; each
            # carries its number in its second row of dots.
            send_ok('--port', 'COM14', '--model', '16', '--pbm', win(pbm), '--count', '2', '--vary')
            labels = wait_printed(sim, 2, 60)
            self.assertEqual(2, len(labels))
            self.assertLabel(labels[0], numbered(rows, 1))
            self.assertLabel(labels[1], numbered(rows, 2))
            # With the idle exit switched off the program stays when idle:
            # once the port is closed the queue is idle, and an idle exit
            # would follow at once. Its absence cannot be polled for: one
            # second without it stands for "never".
            self.assertTrue(wait_for(lambda: not m.holds(sim), 20), 'the port stayed open')
            self.assertFalse(m.wait_exit(1), 'ended although its idle exit is off')
            checks = printer_checks(sim)
            opened = sum(1 for c in sim.commands(accepted=True) if c[2] == 0x01)
            self.assertEqual(1, opened, 'port opened more than once')
            self.assertTrue(checks, 'no printer check')
            m.close()

    def test_malformed_blocks_are_refused_and_the_program_survives(self):
        m = Manager(idle_timeout=0)
        pbm, stream, rows = make_job('bad', h=16)
        good = ['--port', 'LPT1', '--model', '16', '--pbm', win(pbm)]
        links = []
        out = {}
        for n in (1, 2, 3, 4):
            out[n] = os.path.join(WORK, 'lpt%d.out' % n)
            open(out[n], 'wb').close()
            links.append(link_port('lpt%d' % n, out[n]))
        try:
            cases = [
                ('short block', good + ['--cut', '600']),
                ('cbData beyond the data', good + ['--cbdata', '999999']),
                ('wrong size field', good + ['--nsize', '576']),
                ('unterminated name', good + ['--fill-name']),
                ('a path, not a port', ['--port', 'C:\\windows\\win.ini', '--model', '16', '--pbm', win(pbm)]),
            ]
            for what, args in cases:
                with self.subTest(what):
                    self.assertEqual(3, pmsend(*args).rc)
            # Still alive and still printing.
            send_ok('--stream-out', win(stream), *good)
            want = open(stream, 'rb').read()
            self.assertTrue(wait_for(lambda: open(out[1], 'rb').read() == want, 20), 'LPT output differs')
            # Four queues at most: three more ports, then a fifth queue refused.
            for n in (2, 3, 4):
                send_ok('--port', 'LPT%d' % n, '--model', '16', '--pbm', win(pbm))
            self.assertEqual(3, pmsend('--port', 'LPT1', '--model', '32', '--pbm', win(pbm)).rc)
            self.assertTrue(wait_for(lambda: all(os.path.getsize(out[n]) for n in (2, 3, 4)), 20),
                            'a port printed nothing')
        finally:
            m.close()
            for link in links:
                os.unlink(link)

    def test_a_job_no_queue_file_can_be_made_for_is_refused_and_told(self):
        # Every queue file's name is taken by a folder: the job is refused
        # (its sender says so) and the program's box says why.
        remove_queue_files()
        for slot in range(4):
            os.mkdir(os.path.join(temp_folder(), 'QUEUE%d.ORV' % slot))
        self.addCleanup(remove_queue_files)
        m = Manager(idle_timeout=0)
        try:
            pbm, stream, rows_ = make_job('nofile', h=16)
            self.assertEqual(3, pmsend('--port', 'COM19', '--model', '16', '--pbm', win(pbm)).rc)
            said = wait_for(lambda: ' '.join(t for t in box_texts() if 'queue file' in t), 20, 0.2)
            self.assertIn('QUEUE0.ORV', said or box_texts())
            self.assertIn('QUEUE3.ORV', said)
            self.assertEqual(0, pmsend('--press-box', '1').rc)
        finally:
            m.close()

    def test_a_long_label_type_in_the_configuration_is_taken(self):
        # A configuration edited by hand may give a queue's printer a label
        # type of any length the store takes: the queue reads it whole, cut
        # to its own size, and the job's own label type is noticed as new.
        long_type = 'Label ' + 'x' * 1000
        send_ok('--set-string', 'Orvane Printer\\Installed Printers\\Orvane Printer A2, COM24', 'Label Type',
                long_type)
        with PrinterSim(16, com=24, prefix=orvrig.PREFIX, baud=9600) as sim:
            m = Manager(idle_timeout=0)
            try:
                pbm, stream, rows = make_job('longtype', h=30)
                send_ok('--port', 'COM24', '--model', '16', '--pbm', win(pbm))
                want = resource_string(8010, 'Test label 62 x 29 mm')
                self.assertTrue(want)
                self.assertEqual(want, wait_for(lambda: (lambda t: t if t == want else '')(box_text()), 30, 0.1),
                                 'no label-type notice')
                self.assertEqual(0, pmsend('--press-box', '1').rc)
                labels = wait_printed(sim, 1, 60)
                self.assertEqual(1, len(labels))
                self.assertLabel(labels[0], rows)
            finally:
                m.close()

    def test_network_printer_that_cannot_open_is_reported(self):
        # Wine's spooler cannot open \\server\share printers, so the network
        # port's failure path is what can be driven here.
        m = Manager(idle_timeout=0)
        try:
            pbm, stream, rows = make_job('net', h=16)
            send_ok('--port', '\\\\labelsrv\\Labels', '--model', '16', '--pbm', win(pbm))
            want = resource_string(8036, '\\\\LABELSRV\\LABELS')
            text = wait_for(lambda: (lambda t: t if t == want else '')(box_text()), 30, 0.1)
            self.assertTrue(want)
            self.assertEqual(want, text, 'the error box')
            self.assertEqual(0, pmsend('--press-box', '1').rc)
        finally:
            m.close()

    def test_the_job_being_printed_can_be_cancelled(self):
        # A long run of copies prints; the user picks its row and Queue >
        # Cancel Job: the copy on its way ends at the printer, no further
        # copy goes out, and the job behind it prints.
        with PrinterSim(16, com=15, prefix=orvrig.PREFIX, baud=57600) as sim:
            m = Manager(idle_timeout=0)
            try:
                long_pbm, long_bin, long_rows = make_job('long', h=240)
                next_pbm, next_bin, next_rows = make_job('next', h=40)
                send_ok('--port', 'COM15', '--model', '16', '--speed', '3', '--copies', '40',
                        '--name', 'Long run', '--pbm', win(long_pbm), '--stream-out', win(long_bin))
                send_ok('--port', 'COM15', '--model', '16', '--speed', '3', '--name', 'Next',
                        '--pbm', win(next_pbm), '--stream-out', win(next_bin))
                self.assertLessEqual(1, len(wait_printed(sim, 1, 60)), 'nothing printed')
                self.assertEqual(0, pmsend('--show').rc)
                self.assertEqual(['Long run', 'Next'], [r[0] for r in rows()])
                self.assertEqual('Printing', rows()[0][2])
                self.assertEqual(0, pmsend('--click-row', '0').rc)
                self.assertEqual(0, pmsend('--menu', 'C').rc, 'Cancel Job was not chosen')
                self.assertTrue(wait_for(lambda: [r[0] for r in rows()] == ['Next'], 10),
                                'the cancelled row stayed: %s' % rows())
                # The job behind it prints, and nothing more of the long run.
                self.assertTrue(wait_for(lambda: any(label_mismatch(l, next_rows) is None for l in sim.labels), 30),
                                'the next job did not print')
                self.assertTrue(wait_for(lambda: not m.holds(sim), 20), 'the port stayed open')
                done = host_bytes(sim).count(open(long_bin, 'rb').read())
                self.assertLess(done, 10, 'the cancelled job went on printing')
                self.assertEqual(1, host_bytes(sim).count(open(next_bin, 'rb').read()))
                self.assertEqual('Printed', rows()[0][2])
            finally:
                m.close()

    def test_cancelling_a_job_of_many_copies_checks_the_printer_no_more(self):
        # The copy after the one cut at the printer was already handed to the
        # I/O thread: it is given up there, without opening the port and
        # checking the printer again for a job the user cancelled.
        with PrinterSim(16, com=23, prefix=orvrig.PREFIX, baud=57600) as sim:
            m = Manager(idle_timeout=0)
            try:
                pbm, stream, rows_ = make_job('many', h=240)
                send_ok('--port', 'COM23', '--model', '16', '--speed', '3', '--copies', '20',
                        '--name', 'Many copies', '--pbm', win(pbm), '--stream-out', win(stream))
                self.assertLessEqual(1, len(wait_printed(sim, 1, 60)), 'nothing printed')
                self.assertEqual(0, pmsend('--show').rc)
                self.assertEqual(0, pmsend('--click-row', '0').rc)
                checks = len(printer_checks(sim))
                self.assertEqual(1, checks, 'checked more than once before the cancel')
                self.assertEqual(0, pmsend('--menu', 'C').rc, 'Cancel Job was not chosen')
                self.assertTrue(wait_for(lambda: rows() == [], 10), 'the row stayed: %s' % rows())
                self.assertTrue(wait_for(lambda: not m.holds(sim), 20), 'the port stayed open')
                # The I/O thread had the next copy: it has given it up by the
                # time the port is closed for good (2 s without a buffer).
                self.assertTrue(sim.wait_idle(quiet=3, timeout=30))
                self.assertFalse(m.holds(sim), 'the port was opened again')
                self.assertEqual(checks, len(printer_checks(sim)),
                                 'the printer was checked again for the cancelled job')
                self.assertLess(host_bytes(sim).count(open(stream, 'rb').read()), 20)
            finally:
                m.close()

    def test_a_job_held_by_a_printer_error_can_be_cancelled(self):
        # The printer runs out of labels in the middle of a job: the user
        # cancels it while the error shows. Once labels are loaded the next
        # job prints whole (the cut label's abort packet resets the printer,
        # which falls back to its own speed: the port is checked again).
        with PrinterSim(0x8000, com=17, prefix=orvrig.PREFIX, baud=38400, label_timeout=30) as sim:
            m = Manager(idle_timeout=0)
            try:
                long_pbm, long_bin, long_rows = make_job('held', h=400)
                next_pbm, next_bin, next_rows = make_job('resumed', h=40)
                sim.paper_out(after_rows=120)
                send_ok('--port', 'COM17', '--model', '32768', '--speed', '3', '--copies', '3',
                        '--name', 'Held', '--pbm', win(long_pbm), '--stream-out', win(long_bin))
                send_ok('--port', 'COM17', '--model', '32768', '--speed', '3', '--name', 'Next',
                        '--pbm', win(next_pbm), '--stream-out', win(next_bin))
                want = resource_string(8030, 'Test label 62 x 29 mm')
                # The printer is on: a check's box from a loaded machine is
                # answered Retry meanwhile, before and after the cancel.
                wait_printed(sim, 10 ** 6, 20, stop=lambda: box_text() == want)
                self.assertEqual(want, box_text())
                self.assertEqual(0, pmsend('--show').rc)
                self.assertEqual(0, pmsend('--click-row', '0').rc)
                self.assertEqual(0, pmsend('--menu', 'C').rc, 'Cancel Job was not chosen')
                self.assertTrue(wait_for(lambda: [r[0] for r in (rows() or [])] == ['Next'], 10),
                                'the cancelled row stayed: %s' % rows())
                sim.clear_error(ST_PAPER_OUT)
                printed = lambda: any(label_mismatch(l, next_rows) is None for l in sim.labels)
                wait_printed(sim, 10 ** 6, 40, stop=printed)
                self.assertTrue(printed(), 'the next job did not print: %d labels, boxes %s'
                                % (len(sim.labels), box_texts()))
                self.assertEqual(0, host_bytes(sim).count(open(long_bin, 'rb').read()), 'a whole copy went out')
                self.assertTrue(wait_for(lambda: rows() == [('Next', '1/1', 'Printed')], 10), rows())
            finally:
                m.close()

    def test_reset_queue_asks_first(self):
        with PrinterSim(16, com=16, prefix=orvrig.PREFIX, baud=57600) as sim:
            m = Manager(idle_timeout=0)
            try:
                pbm, stream, rows_ = make_job('reset', h=240)
                send_ok('--port', 'COM16', '--model', '16', '--speed', '3', '--copies', '40',
                        '--name', 'Many', '--pbm', win(pbm), '--stream-out', win(stream))
                self.assertLessEqual(1, len(wait_printed(sim, 1, 60)), 'nothing printed')
                self.assertEqual(0, pmsend('--show').rc)
                question = resource_string(8004, '')
                self.assertTrue(question)
                # No keeps the queue and the job printing.
                self.assertEqual(0, pmsend('--menu', 'R').rc)
                self.assertEqual(question, wait_for(lambda: (lambda t: t if t == question else '')(box_text()),
                                                    10, 0.1), 'no question before the reset')
                self.assertEqual(0, pmsend('--press-box', '7').rc)
                printed = len(sim.labels)
                self.assertGreater(len(wait_printed(sim, printed + 1, 30)), printed, 'printing stopped')
                self.assertEqual(['Many'], [r[0] for r in rows()])
                # Yes drops every job.
                self.assertEqual(0, pmsend('--menu', 'R').rc)
                self.assertEqual(question, wait_for(lambda: (lambda t: t if t == question else '')(box_text()),
                                                    10, 0.1))
                self.assertEqual(0, pmsend('--press-box', '6').rc)
                self.assertTrue(wait_for(lambda: rows() == [], 10), 'rows stayed: %s' % rows())
                self.assertTrue(wait_for(lambda: not m.holds(sim), 20), 'the port stayed open')
                self.assertLess(host_bytes(sim).count(open(stream, 'rb').read()), 10)
            finally:
                m.close()

    def test_a_printer_that_holds_the_line_gets_every_copy_whole(self):
        # The printer stops reading for 2.5 s after every 3,000 bytes of a
        # label, holding the line by hardware handshake (which a pty does not
        # carry: what is written waits in the line, as in a port's buffer).
        # The port's speed was left at 38,400 by another program and the job
        # runs at 9,600. A copy is shown printed only once the printer has it
        # whole, and the program (its idle exit as installed) stays until
        # every copy has.
        copies = 6
        with PrinterSim(16, com=26, prefix=orvrig.PREFIX, baud=9600, pace=(3000, 2.5)) as sim:
            sim.set_line_speed(38400)
            m = Manager()
            pbm, stream, rows_ = make_job('paced', h=120)
            send_ok('--port', 'COM26', '--model', '16', '--copies', str(copies),
                    '--name', 'Paced', '--pbm', win(pbm), '--stream-out', win(stream))
            seen = []

            def shown_printed_arrived():
                if m.proc.poll() is not None:
                    return True
                shown = rows() or []
                printed = int(shown[0][1].split('/')[0]) if shown else 0
                arrived = whole(sim, rows_)
                seen.append((printed, arrived))
                self.assertLessEqual(printed, arrived, 'shown printed before it arrived whole: %s %s' % (seen[-5:], [label_mismatch(l, rows_) for l in sim.labels]))
                retry_missed_check(sim, ' '.join(box_texts()))
                return False
            wait_for(shown_printed_arrived, 120, 0.2)
            self.assertTrue(m.wait_exit(1), 'still running: %s, boxes %s' % (rows(), box_texts()))
            self.assertGreaterEqual(sim.pauses, 2, "the printer did not hold the line")
            self.assertEqual(copies, whole(sim, rows_), 'copies whole (the program had ended)')

    def test_a_job_sent_while_a_reset_waits_for_the_port_is_answered(self):
        # The printer on COM27 stops reading in the middle of a long job: the
        # program's writes wait in the full line. Queue > Reset Queue, Yes:
        # the program waits for its I/O thread to give up the port. A job for
        # the printer on COM28 sent meanwhile is answered at once (not left
        # until the reset is over, past its sender's time-out) and prints.
        with PrinterSim(16, com=27, prefix=orvrig.PREFIX, baud=9600) as stalled, \
                PrinterSim(16, com=28, prefix=orvrig.PREFIX, baud=9600) as other:
            stalled.hold_after(1000)
            m = Manager(idle_timeout=0)
            try:
                pbm, stream, rows_ = make_job('stalled', h=240)
                send_ok('--port', 'COM27', '--model', '16', '--copies', '20', '--name', 'Stalled',
                        '--pbm', win(pbm))
                # Held: what is written waits in the line.
                self.assertTrue(wait_for(lambda: stalled.waiting() >= 3000, 60, 0.2), 'the printer read on')
                # Time for the writes to fill the line (a pty's 20 KB take
                # the program about 2 s), so that a write waits on it.
                time.sleep(3)
                question = resource_string(8004, '')
                self.assertEqual(0, pmsend('--show').rc)
                self.assertEqual(0, pmsend('--menu', 'R').rc)
                self.assertEqual(question, wait_for(lambda: (lambda t: t if t == question else '')(box_text()),
                                                    10, 0.1), 'no question before the reset')
                self.assertEqual(0, pmsend('--press-box', '6').rc)
                o_pbm, o_stream, o_rows = make_job('meanwhile', h=30)
                r = pmsend('--port', 'COM28', '--model', '16', '--name', 'Meanwhile', '--pbm', win(o_pbm))
                self.assertEqual(0, r.rc, 'the job sent during the reset was not taken: %s' % r)
                labels = wait_printed(other, 1, 60)
                self.assertEqual(1, len(labels))
                self.assertLabel(labels[0], o_rows)
            finally:
                stalled.release()
                m.close()

    def test_a_print_while_the_last_sessions_jobs_are_filed_again_is_taken(self):
        # 3,000 jobs wait for a switched-off printer when the session ends.
        # The designer prints (its print path starts the print manager),
        # and the start files the kept jobs before any new one: the print is
        # answered busy meanwhile and sent again, never left past its
        # time-out (a print that may have been taken is said to have failed
        # otherwise). It says nothing and is filed behind the kept jobs.
        with PrinterSim(128, com=29, prefix=orvrig.PREFIX, baud=9600, powered=False):
            remove_queue_files()
            m = Manager()
            pbm, stream, rows_ = make_job('keptmany', h=30)
            send_ok('--port', 'COM29', '--model', '128', '--name', 'Kept', '--pbm', win(pbm), '--count', '3000')
            self.assertTrue(wait_for(lambda: SILENT in box_text(), 30, 0.2), 'no box')
            self.assertEqual('agreed', pmsend('--end-session').out.strip())
            self.assertTrue(m.wait_exit(10), 'still running after the session ended')
            delivered, messages = printjob_told('--port', 'COM29', '--model', '128', '--label', 'New')
            try:
                self.assertEqual((1, []), (delivered, messages), 'the print while kept jobs were filed')
                self.assertEqual(3001, row_count())
            finally:
                # The print path started it: closed as a user would.
                pmsend('--close')
                self.assertTrue(answered_until_gone(), 'the print manager did not end')

    # ---------------------------------------------------- the idle exit on
    def test_a_silent_printer_holds_its_job_until_it_is_switched_on(self):
        # As installed, the program ends by itself once nothing is left to
        # print. A job whose printer does not answer is not nothing: its box
        # stays up as long as the user needs to switch the printer on.
        with PrinterSim(16, com=20, prefix=orvrig.PREFIX, baud=9600, powered=False) as sim:
            m = Manager()
            pbm, stream, rows = make_job('held', h=60)
            send_ok('--port', 'COM20', '--model', '16', '--name', 'Held', '--pbm', win(pbm))
            silent = lambda: 'Printer does not respond' in box_text()
            self.assertTrue(wait_for(silent, 30, 0.2), 'no box for the silent printer')
            # Its absence of an end cannot be polled for: 15 s of the box up
            # and the program running stand for "held".
            end = time.monotonic() + 15
            while time.monotonic() < end:
                self.assertIsNone(m.proc.poll(), 'ended with the job held')
                time.sleep(0.5)
            self.assertTrue(silent(), 'the box went')
            sim.switch_on()
            self.assertEqual(0, pmsend('--press-box', '4').rc, 'Retry not pressed')  # IDRETRY
            labels = wait_printed(sim, 1, 60)
            self.assertEqual(1, len(labels))
            self.assertLabel(labels[0], rows)
            self.assertTrue(m.wait_exit(30), 'did not end once the job was printed')

    def test_a_job_held_when_the_session_ends_prints_at_the_next_start(self):
        # Log-off while a job waits for its printer: the program ends without
        # asking, and the job (both copies, and the job behind it) prints
        # when the program is started again.
        with PrinterSim(16, com=21, prefix=orvrig.PREFIX, baud=9600, powered=False) as sim:
            m = Manager()
            a_pbm, a_bin, a_rows = make_job('kept', h=60)
            b_pbm, b_bin, b_rows = make_job('behind', h=30)
            send_ok('--port', 'COM21', '--model', '16', '--copies', '2', '--name', 'Kept', '--pbm', win(a_pbm))
            send_ok('--port', 'COM21', '--model', '16', '--name', 'Behind', '--pbm', win(b_pbm))
            self.assertTrue(wait_for(lambda: 'Printer does not respond' in box_text(), 30, 0.2), 'no box')
            # As the system ends a session: asked, then told; the program is
            # ended once it has been told, if it has not ended by then.
            self.assertEqual('agreed', pmsend('--end-session').out.strip(), 'the session end was refused')
            self.assertTrue(m.wait_exit(10), 'still running after the session ended')
            self.assertEqual([], sim.labels)
            sim.switch_on()
            m = Manager()
            labels = wait_printed(sim, 3, 60)
            self.assertEqual(3, len(labels))
            self.assertLabel(labels[0], a_rows)
            self.assertLabel(labels[1], a_rows)
            self.assertLabel(labels[2], b_rows)
            self.assertTrue(m.wait_exit(30), 'did not end once the jobs were printed')

    def test_prints_from_the_print_path_around_the_idle_exit_all_come_out(self):
        # The designer's print path hands jobs over at moments around the
        # program's idle exit (it starts the program when it is gone): every
        # job it handed over prints, once.
        with PrinterSim(128, com=22, prefix=orvrig.PREFIX, baud=9600) as sim:
            as_installed()
            rnd = random.Random(48)
            # ctest runs the ten bursts as two entries side by side
            # (ORV_BURSTS=FIRST-LAST); by hand, all of them.
            first, last = (int(n) for n in os.environ.get('ORV_BURSTS', '0-9').split('-'))
            delivered = 0
            for n in range(10):
                # Each burst keeps its pause, whichever entry runs it.
                pause = rnd.uniform(1.5, 4.5)
                if not first <= n <= last:
                    continue
                delivered += printjob('--port', 'COM22', '--model', '128', '--label', 'Burst %d' % n)
                # The port closes 2 s after a job and the queue looks again
                # every 2 s: the next job comes before, during or after that.
                wait_printed(sim, delivered, 60)
                time.sleep(pause)
            try:
                # The print path hands every job over (it sends again
                # while the print manager is busy or ending).
                self.assertEqual(last - first + 1, delivered, 'jobs refused')
                self.assertEqual(delivered, len(wait_printed(sim, delivered, 60)))
                self.assertTrue(sim.wait_idle(quiet=3, timeout=30))
                self.assertEqual(delivered, len(sim.labels), 'a job printed twice')
            finally:
                # The print path started it, not this test: it ends by itself.
                self.assertTrue(wait_for(lambda: not manager_runs(), 60, 0.5),
                                'the print manager stayed')

    # ------------------------------------ kept, asked or printed: never twice
    def test_a_job_kept_in_the_second_queue_prints_once_over_three_starts(self):
        # Two printers: X prints on A; Y waits for B, which is switched off,
        # in the second queue (file QUEUE1.ORV) when the session ends. The
        # next start files Y into its first queue; the list of the second
        # file is done with then, so later starts find it once at most.
        with PrinterSim(128, com=31, prefix=orvrig.PREFIX, baud=9600) as a, \
                PrinterSim(128, com=32, prefix=orvrig.PREFIX, baud=9600, powered=False) as b:
            for path in queue_files():
                os.unlink(path)
            m = Manager()
            x_pbm, x_bin, x_rows = make_job('x2', h=40)
            y_pbm, y_bin, y_rows = make_job('y2', h=40)
            send_ok('--port', 'COM31', '--model', '128', '--name', 'X', '--pbm', win(x_pbm))
            self.assertLessEqual(1, len(wait_printed(a, 1, 60)), 'X did not print')
            send_ok('--port', 'COM32', '--model', '128', '--name', 'Y', '--pbm', win(y_pbm))
            if not wait_for(lambda: SILENT in box_text(), 30, 0.2):
                self.fail('no box for B: ' + shown())
            self.assertEqual('agreed', pmsend('--end-session').out.strip())
            self.assertTrue(m.wait_exit(10), 'still running after the session ended')
            kept = [kept_list(p) for p in queue_files()]
            self.assertIn((1, 128, 'COM32', [(1, 1)]), kept, 'Y not kept in its queue file')
            # B still off: the next start holds Y again, and the session ends
            # again. Only one file names it then.
            m = Manager()
            if not wait_for(lambda: SILENT in box_text(), 30, 0.2):
                self.fail('Y not held again: ' + shown())
            self.assertEqual('agreed', pmsend('--end-session').out.strip())
            self.assertTrue(m.wait_exit(10), 'still running after the session ended')
            kept = [k for k in (kept_list(p) for p in queue_files()) if k]
            self.assertEqual([(1, 128, 'COM32', [(1, 1)])], kept, 'Y kept more than once')
            b.switch_on()
            for start in (1, 2, 3):
                m = Manager()
                if start == 1:
                    self.assertLessEqual(1, len(wait_printed(b, 1, 60)), 'the kept job did not print')
                    self.assertTrue(m.wait_exit(30), 'did not end once the kept job was printed')
                else:
                    # Whatever a start files again is filed before its service
                    # answers: no queue, no job.
                    self.assertIsNone(rows(), 'start %d filed a job again' % start)
                    m.close()
            self.assertEqual((1, 1), (whole(a, x_rows), whole(b, y_rows)))
            self.assertEqual((1, 1), (len(a.labels), len(b.labels)), 'printed again')

    def test_a_copy_that_went_out_whole_as_the_session_ends_prints_once(self):
        # The session ends the moment the printer has the whole of a copy:
        # the program may not have counted it yet. It is printed, so it is
        # not kept too; a copy half sent then is cut and kept. Over the
        # next start every copy prints once.
        copies = 4
        pbm, _, label_rows = make_job('whole', h=60)
        for trial, at in enumerate((1, 2, 3)):
            with PrinterSim(16, com=33, prefix=orvrig.PREFIX, baud=9600) as sim:
                for path in queue_files():
                    os.unlink(path)
                m = Manager()
                # Started beforehand, so that the end follows the copy at once.
                ender = orvrig.start('PMSEND.EXE', '--end-session-on-line', stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE)
                self.assertEqual(b'ready\n', ender.stdout.readline(), 'PMSEND found no print manager')
                send_ok('--port', 'COM33', '--model', '16', '--name', 'W', '--copies', str(copies), '--pbm', win(pbm))
                if len(wait_printed(sim, at, 60, at_once=True)) < at:
                    self.fail('trial %d: copy %d did not print: %s' % (trial, at, shown()))
                ender.stdin.write(b'\n')
                ender.stdin.flush()
                self.assertEqual(0, ender.wait(30), 'trial %d: the session did not end' % trial)
                self.assertTrue(m.wait_exit(10), 'trial %d: still running after the session ended' % trial)
                sim.wait_idle(quiet=1.0, timeout=20)
                before = whole(sim, label_rows)
                m = Manager()
                if rows() is not None:
                    wait_printed(sim, copies, 60)
                    self.assertTrue(m.wait_exit(30), 'trial %d: did not end once the kept copies printed' % trial)
                m.close()
                self.assertEqual(copies, whole(sim, label_rows),
                                 'trial %d: %d copies printed before the end at copy %d, %d after' %
                                 (trial, before, at, whole(sim, label_rows) - before))

    def test_a_session_that_ends_within_its_grace_time_keeps_every_queues_jobs(self):
        # The printer on LPT2 takes no more data in the middle of a long job
        # (a pipe nobody empties: the I/O thread sits in its write); the
        # printer on COM39 is switched off with a job behind its box. The
        # system ends the program 1.5 s after it told it that the session
        # ends: both queues' lists are in their files by then, and the next
        # start prints every copy kept.
        fifo = os.path.join(WORK, 'lpt2.fifo')
        if os.path.exists(fifo):
            os.unlink(fifo)
        os.mkfifo(fifo)
        held_open = os.open(fifo, os.O_RDONLY | os.O_NONBLOCK)
        link = link_port('lpt2', fifo)
        out = os.path.join(WORK, 'lpt2.out')
        try:
            with PrinterSim(16, com=39, prefix=orvrig.PREFIX, baud=9600, powered=False) as b:
                for path in queue_files():
                    os.unlink(path)
                m = Manager()
                long_pbm, long_bin, long_rows = make_job('stalled', h=240)
                held_pbm, held_bin, held_rows = make_job('behind', h=30)
                send_ok('--port', 'LPT2', '--model', '16', '--copies', '20', '--name', 'Long',
                        '--pbm', win(long_pbm), '--stream-out', win(long_bin))
                in_pipe = lambda: struct.unpack('i', fcntl.ioctl(held_open, termios.FIONREAD, b'\0' * 4))[0]
                self.assertTrue(wait_for(lambda: in_pipe() > 60000, 30, 0.1), 'the pipe did not fill')
                send_ok('--port', 'COM39', '--model', '16', '--name', 'Held', '--pbm', win(held_pbm))
                self.assertTrue(wait_for(lambda: SILENT in box_text(), 30, 0.2), 'no box for COM39')
                ran = pmsend('--end-session-within', '1500')
                said = ran.out.split()
                self.assertEqual('agreed', (said or [''])[0], ran)
                self.assertTrue(m.wait_exit(10), 'still running after the session ended')
                kept = sorted(k for k in (kept_list(p) for p in queue_files()) if k)
                self.assertEqual(['COM39', 'LPT2'], [k[2] for k in kept],
                                 'lists lost when the program was ended (%s)' % ' '.join(said[1:]))
                copies = dict((k[2], k[3][0][1]) for k in kept)
                self.assertEqual(1, copies['COM39'])
                self.assertLess(copies['LPT2'], 20)
                # The next start prints what was kept, the printers taking it.
                os.unlink(link)
                open(out, 'wb').close()
                link = link_port('lpt2', out)
                b.switch_on()
                m = Manager()
                data = open(long_bin, 'rb').read()
                # A busy machine can keep the printer from answering the
                # check in time: its box is answered Retry, as a user would.
                wait_printed(b, 1, 60)
                ended = m.wait_exit(60)
                printed, held = open(out, 'rb').read().count(data), whole(b, held_rows)
                boxes = [] if ended else box_texts()
                self.assertTrue(ended, 'did not end once the kept jobs were printed: %d of %d long copies out, '
                                '%d of 1 held, boxes %r' % (printed, copies['LPT2'], held, boxes))
                self.assertEqual(copies['LPT2'], printed)
                self.assertEqual(1, held)
        finally:
            orvrig.end_started()
            os.close(held_open)
            os.unlink(link)

    def test_a_conversation_open_across_the_idle_tick_keeps_the_program(self):
        # One conversation, a job, a pause longer than the program takes to
        # end when idle, then the next job: both are taken and both print.
        with PrinterSim(128, com=33, prefix=orvrig.PREFIX, baud=9600) as sim:
            m = Manager()
            pbm, stream, rows_ = make_job('open', h=40)
            r = pmsend('--port', 'COM33', '--model', '128', '--pbm', win(pbm), '--count', '2', '--vary',
                       '--pace', '8000')
            self.assertEqual(2, len(re.findall(r'^poke \d+ status 0x\w+ ack', r.out, re.M)), r.out)
            labels = wait_printed(sim, 2, 60)
            self.assertEqual(2, len(labels))
            self.assertLabel(labels[0], numbered(rows_, 1))
            self.assertLabel(labels[1], numbered(rows_, 2))
            # Once the conversation is over, the program ends by itself.
            self.assertTrue(m.wait_exit(30), 'did not end once the client was gone')
            # A client that dies with its conversation open keeps nothing.
            m = Manager()
            said = os.path.join(WORK, 'open-client.txt')
            with open(said, 'wb') as out:
                client = orvrig.start('PMSEND.EXE', '--port', 'COM33', '--model', '128', '--pbm', win(pbm),
                                      '--count', '2', '--pace', '120000', stdout=out)
            if len(wait_printed(sim, 3, 60)) < 3:
                self.fail('the job did not print: the client %s and said %r; %s; boxes %r' % (
                    'runs' if client.poll() is None else 'ended with code %d' % client.poll(),
                    open(said, 'rb').read(), Manager.state(), box_texts()))
            self.assertFalse(m.wait_exit(5), 'ended under an open conversation')
            client.kill()
            self.assertTrue(m.wait_exit(30), 'a dead client kept the program')

    def test_closing_with_a_job_held_asks_and_no_keeps_it(self):
        # A 2-copy job waits for a switched-off printer (its box up): closing
        # asks. No keeps the program and the job, which prints whole once
        # the printer is on; Yes drops the jobs and nothing of them prints
        # later.
        with PrinterSim(16, com=34, prefix=orvrig.PREFIX, baud=9600, powered=False) as sim:
            m = Manager()
            pbm, stream, rows_ = make_job('asked', h=60)
            send_ok('--port', 'COM34', '--model', '16', '--copies', '2', '--name', 'Asked', '--pbm', win(pbm))
            self.assertTrue(wait_for(lambda: SILENT in box_text(), 30, 0.2), 'no box')
            question = resource_string(8003, '')
            self.assertTrue(question)
            # The user's Queue > Exit (the window takes the keys with the
            # check's box up), and a click on No.
            self.assertEqual(0, pmsend('--show').rc)
            self.assertEqual(0, pmsend('--menu', 'X').rc, 'Exit was not chosen')
            self.assertTrue(wait_for(lambda: question in box_texts(), 20, 0.2), 'not asked: %s' % box_texts())
            # The question stands in front of the check's box (which that
            # box's thread keeps above the window), and the window waits for
            # the answer, over the thread's next looks: a click on No never
            # lands on the box's Cancel.
            def in_front():
                return question in box_text() and pmsend('--box-place').out.strip().endswith(' disabled')
            self.assertTrue(wait_for(in_front, 5, 0.2) and all(in_front() for _ in range(5)),
                            'in front: %r, the window %s' % (box_text(), pmsend('--box-place').out.strip()))
            self.assertEqual(0, pmsend('--click-box', '7').rc)  # No
            self.assertIsNone(m.proc.poll(), 'ended although No was answered')
            # The job is still held: the check's box is up (polled for, the
            # question has only just gone).
            self.assertTrue(wait_for(lambda: SILENT in ' '.join(box_texts()), 10, 0.2),
                            'the job is no longer held: %s' % box_texts())
            sim.switch_on()
            self.assertEqual(0, pmsend('--click-box', '4').rc, 'Retry not pressed')
            self.assertEqual(2, len(wait_printed(sim, 2, 60)))
            self.assertEqual(2, whole(sim, rows_))
            # Nothing left: closing asks nothing now.
            self.assertTrue(wait_for(lambda: not m.holds(sim), 20), 'the port stayed open')
            pmsend('--close')
            self.assertTrue(m.wait_exit(30), 'did not end once the job was printed')
            # Again, and Yes: the job goes.
            sim.switch_off()
            m = Manager()
            send_ok('--port', 'COM34', '--model', '16', '--copies', '2', '--name', 'Dropped', '--pbm', win(pbm))
            self.assertTrue(wait_for(lambda: SILENT in box_text(), 30, 0.2), 'no box')
            pmsend('--close')
            self.assertTrue(wait_for(lambda: question in box_texts(), 20, 0.2), 'not asked: %s' % box_texts())
            # A job sent while the question is up is refused as busy (its
            # sender sends it again), never taken and then dropped by Yes.
            late = pmsend('--port', 'COM34', '--model', '16', '--name', 'Asked meanwhile', '--pbm', win(pbm),
                          '--count', '2')
            self.assertEqual(2, len(re.findall(r'^poke \d+ status 0x4000 refused', late.out, re.M)), late)
            self.assertEqual(0, pmsend('--press-box', '6').rc)  # Yes
            self.assertTrue(m.wait_exit(30), 'did not end after Yes')
            sim.switch_on()
            m = Manager()
            self.assertIsNone(rows(), 'a dropped job was filed again')
            m.close()
            self.assertEqual(2, whole(sim, rows_))

    def test_a_list_naming_a_job_twice_prints_it_once(self):
        # A damaged list of unfinished jobs: the first job twice, the second
        # with more copies than it holds. The first prints once, the second
        # with its own copies, the third (no longer named) not at all.
        with PrinterSim(16, com=35, prefix=orvrig.PREFIX, baud=9600, powered=False) as sim:
            for path in queue_files():
                os.unlink(path)
            m = Manager()
            jobs = [make_job(tag, h=30) for tag in ('first', 'second', 'third')]
            for n, (pbm, stream, rows_) in enumerate(jobs, 1):
                send_ok('--port', 'COM35', '--model', '16', '--name', 'Job %d' % n, '--pbm', win(pbm))
            self.assertTrue(wait_for(lambda: SILENT in box_text(), 30, 0.2), 'no box')
            self.assertEqual('agreed', pmsend('--end-session').out.strip())
            self.assertTrue(m.wait_exit(10), 'still running after the session ended')
            path = next(p for p in queue_files() if kept_list(p))
            self.assertEqual([(1, 1), (2, 1), (3, 1)], kept_list(path)[3])
            write_kept_list(path, [(1, 1), (1, 1), (2, 500)])
            sim.switch_on()
            m = Manager()
            self.assertLessEqual(2, len(wait_printed(sim, 2, 60)), 'the kept jobs did not print')
            self.assertTrue(m.wait_exit(60), 'did not end: printing on')
            self.assertEqual([1, 1, 0], [whole(sim, j[2]) for j in jobs])
            self.assertEqual(2, len(sim.labels))

    def test_the_label_type_notice_goes_by_the_type_in_the_printers_language(self):
        # The designer prints in English, then in German, then in English:
        # one label type, so no notice holds a print. A job of another type
        # from the German designer shows the notice in German.
        with PrinterSim(128, com=36, prefix=orvrig.PREFIX, baud=9600) as sim:
            m = Manager()
            self.assertEqual(1, printjob('--port', 'COM36', '--model', '128', '--label', 'English'))
            self.assertLessEqual(1, len(wait_printed(sim, 1, 60)))
            for n, lang in enumerate(['DEU', None], 2):
                args = ['--port', 'COM36', '--model', '128', '--label', 'Print %d' % n]
                self.assertEqual(1, printjob(*(args + (['--lang', lang] if lang else []))))
                wait_printed(sim, n, 60, stop=lambda: 'label type' in ' '.join(box_texts()))
                self.assertEqual(n, len(sim.labels), 'not printed: %s' % box_texts())
            pbm, stream, rows_ = make_job('other', h=30)
            send_ok('--port', 'COM36', '--model', '128', '--code', 'B102', '--desc', 'Adressetikett 89 x 28 mm',
                    '--lang', 'DEU', '--pbm', win(pbm))
            want = german_string(8010, 'Adressetikett 89 x 28 mm')
            self.assertTrue(wait_for(lambda: want in box_texts(), 30, 0.2), 'the notice: %s' % box_texts())
            self.assertEqual(3, len(sim.labels), 'printed before the notice was answered')
            self.assertEqual(0, pmsend('--press-box', '1').rc)
            self.assertLessEqual(4, len(wait_printed(sim, 4, 60)))
            self.assertLabel(sim.labels[3], rows_)
            m.close()

    def test_the_silent_printers_box_stays_with_the_window(self):
        # The printer check's box belongs to the print manager's window: the
        # window brought forward brings the box with it, above it, and the
        # window still takes the user's commands.
        with PrinterSim(16, com=37, prefix=orvrig.PREFIX, baud=9600, powered=False) as sim:
            m = Manager(idle_timeout=0)
            try:
                pbm, stream, rows_ = make_job('owned', h=30)
                send_ok('--port', 'COM37', '--model', '16', '--pbm', win(pbm))
                self.assertTrue(wait_for(lambda: SILENT in box_text(), 30, 0.2), 'no box')
                self.assertEqual(0, pmsend('--show').rc)
                # The box is put above the window by its own thread, when it
                # gets to it.
                place = wait_for(lambda: (lambda p: p if p == 'owned above enabled' else '')(
                    pmsend('--box-place').out.strip()), 10, 0.2)
                self.assertEqual('owned above enabled', place or pmsend('--box-place').out.strip())
                sim.switch_on()
                self.assertEqual(0, pmsend('--press-box', '4').rc)
                self.assertLessEqual(1, len(wait_printed(sim, 1, 60)))
            finally:
                m.close()

    def test_second_start_ends_at_once(self):
        m = Manager(idle_timeout=0)
        try:
            self.assertIn(pmsend('--error-box').rc, (0, 5))  # waits for the window
            second = orvrig.start('ORVPM.EXE')
            second.wait(20)
            self.assertIsNone(m.proc.poll())
        finally:
            m.close()

    def test_stopping_with_a_silent_printer_ends_cleanly(self):
        # A COM port whose far end never answers: the check waits in its box.
        master, slave = os.openpty()
        link = link_port('com11', os.ttyname(slave))
        try:
            m = Manager(idle_timeout=0)
            pbm, stream, rows = make_job('silent', h=16)
            send_ok('--port', 'COM11', '--model', '16', '--pbm', win(pbm))
            text = wait_for(lambda: (lambda t: t if 'Printer does not respond' in t else '')(box_text()),
                            30, 0.1)
            self.assertIn('Printer does not respond', text, 'no check box')
            # The job is not printed: closing asks, and Yes ends the program.
            pmsend('--close')
            question = resource_string(8003, '')
            self.assertTrue(wait_for(lambda: question in box_texts(), 20, 0.2), 'not asked: %s' % box_texts())
            self.assertEqual(0, pmsend('--press-box', '6').rc)
            self.assertTrue(m.wait_exit(30), 'the print manager hangs on a silent printer')
        finally:
            os.unlink(link)
            os.close(master)
            os.close(slave)


# How the print manager ends against what it holds, and what became of the
# jobs after the next two starts. Holdings: nothing; a waiting job (its
# printer switched off, the check's box up; 2 copies); a job held by a box
# (the label-type notice); a job being printed (20 copies, some seconds of
# printing); a copy still in the line's buffer (the printer stopped reading
# in the middle of the first of 2 copies, the port's speed left at 38,400 by
# another program: its settings put back under bytes still in the line would
# garble them); 3,000 jobs waiting for a switched-off printer; a job waiting
# for its printer (switched off) in a queue whose first file cannot be made
# (a folder has its name): the next slot's file keeps it. Numbered jobs (each
# label its own, JOB_HOLDINGS): 12 jobs acknowledged for a switched-off
# printer ("acknowledged"); the queue folder on a small file system that
# fills while jobs come and is freed ("disk full"); jobs kept at a session's
# end whose file is then cut in half ("kept list cut"). Their oracle: every
# job acknowledged prints once, no refused one prints.
# With two queues the first printer prints a job before, and the holding is
# the second queue's. Outcomes:
#   ends          nothing held: the program ends; no start prints anything
#   printed once  the program stays until the job is released, prints it
#                 whole once and then ends by itself; no start prints it again
#   asked         closing asks (answered Yes): the program ends, the job goes;
#                 no start prints it
#   kept          the program ends without asking; the first start prints the
#                 job whole, the second nothing
#   told          the kept jobs cannot be read at the next start: a box says
#                 so, the file is set aside, no job prints twice
#   kept all      the program, ended by the system 5 s after it was told,
#                 has listed every job in its file; the next start files
#                 them all again (the printer still off), and once they are
#                 dropped on closing, the start after that has none
ENDINGS = [
    # ending     holding     queues outcome
    ('idle', 'nothing', 1, 'ends'),
    ('idle', 'waiting', 1, 'printed once'),
    ('idle', 'notice', 1, 'printed once'),
    ('idle', 'printing', 1, 'printed once'),
    ('idle', 'nothing', 2, 'ends'),
    ('idle', 'waiting', 2, 'printed once'),
    ('idle', 'notice', 2, 'printed once'),
    ('idle', 'printing', 2, 'printed once'),
    ('close', 'nothing', 1, 'ends'),
    ('close', 'waiting', 1, 'asked'),
    ('close', 'notice', 1, 'asked'),
    ('close', 'printing', 1, 'asked'),
    ('close', 'nothing', 2, 'ends'),
    ('close', 'waiting', 2, 'asked'),
    ('close', 'notice', 2, 'asked'),
    ('close', 'printing', 2, 'asked'),
    ('session', 'nothing', 1, 'ends'),
    ('session', 'waiting', 1, 'kept'),
    ('session', 'notice', 1, 'kept'),
    ('session', 'printing', 1, 'kept'),
    ('session', 'nothing', 2, 'ends'),
    ('session', 'waiting', 2, 'kept'),
    ('session', 'notice', 2, 'kept'),
    ('session', 'printing', 2, 'kept'),
    ('kill', 'waiting', 1, 'kept'),
    ('idle', 'line', 1, 'printed once'),
    ('close', 'line', 1, 'asked'),
    ('session', 'line', 1, 'kept'),
    ('session', 'jobs', 1, 'kept all'),
    ('close', 'jobs', 1, 'asked'),
    ('idle', 'no file', 1, 'printed once'),
    ('close', 'no file', 1, 'asked'),
    ('session', 'no file', 1, 'kept'),
    ('kill', 'acknowledged', 1, 'kept'),
    ('idle', 'disk full', 1, 'printed once'),
    ('session', 'disk full', 1, 'kept'),
    ('session', 'kept list cut', 1, 'told'),
]
COPIES = {'nothing': 1, 'waiting': 2, 'notice': 1, 'printing': 20, 'line': 2, 'jobs': 1, 'no file': 2}
MANY_JOBS = 3000
JOB_HOLDINGS = ('acknowledged', 'disk full', 'kept list cut')
NOTICE = 'The label type has changed'
NOT_TAKEN = 'The printer has not taken the whole label'


class PrintManagerEndings(unittest.TestCase):
    """Each ending of ENDINGS in turn, every cell on printers of its own (so
    no label type or queue file of one cell meets the next)."""

    def tearDown(self):
        orvrig.end_started()

    def release(self, m, sim, deadline=90):
        """Lets a print manager print what it holds, answering the notice (OK)
        and a missed printer check (Retry), until it ends by itself."""
        def step():
            if m.proc.poll() is not None:
                return True
            texts = ' '.join(box_texts())
            if NOTICE in texts:
                pmsend('--press-box', '1')
            else:
                retry_missed_check(sim, texts)
            return False
        return wait_for(step, deadline, 0.3)

    def cell(self, number, ending, holding, queues, outcome):
        com = 40 + 2 * number
        remove_queue_files()
        if holding == 'no file':
            os.mkdir(os.path.join(temp_folder(), 'QUEUE0.ORV'))
            self.addCleanup(remove_queue_files)
        with PrinterSim(16, com=com, prefix=orvrig.PREFIX, baud=9600) as a, \
                PrinterSim(16, com=com + 1, prefix=orvrig.PREFIX, baud=9600,
                           powered=holding not in ('waiting', 'jobs', 'no file')) as b:
            x_pbm, x_bin, x_rows = make_job('x%d' % number, h=30)
            y_pbm, y_bin, y_rows = make_job('y%d' % number, h=240 if holding in ('printing', 'line') else 30)
            port_b = 'COM%d' % (com + 1)
            if holding == 'line':
                # Held after the first 1,000 bytes of the label: the rest of
                # the copy (over 5 KB) waits in the line, more than the 4 KB a
                # pty keeps of what the port purges (a real port keeps none).
                b.set_line_speed(38400)
                b.hold_after(1000)
            m = Manager()
            if queues == 2:
                send_ok('--port', 'COM%d' % com, '--model', '16', '--name', 'X', '--pbm', win(x_pbm))
                self.assertLessEqual(1, len(wait_printed(a, 1, 60)), 'X did not print')
            if holding == 'notice':
                # A job of one label type prints; the next, of another, waits
                # behind the notice.
                send_ok('--port', port_b, '--model', '16', '--name', 'Z', '--pbm', win(x_pbm))
                self.assertLessEqual(1, len(wait_printed(b, 1, 60)), 'Z did not print: %s' % box_texts())
            copies = COPIES[holding]
            send_ok('--port', port_b, '--model', '16', '--name', 'Y', '--copies', str(copies), '--pbm', win(y_pbm),
                    *(['--code', 'B102', '--desc', 'Other label'] if holding == 'notice' else []),
                    *(['--count', str(MANY_JOBS)] if holding == 'jobs' else []))
            held = {
                'nothing': lambda: whole(b, y_rows) == 1,
                'waiting': lambda: SILENT in ' '.join(box_texts()),
                'jobs': lambda: SILENT in ' '.join(box_texts()),
                'no file': lambda: SILENT in ' '.join(box_texts()),
                'notice': lambda: NOTICE in ' '.join(box_texts()),
                'printing': lambda: len(b.wire) > 0 and (rows() or [('', '', '')])[-1][2] == 'Printing',
                # The printer holds the line and the program wrote the whole
                # copy: it says the printer has not taken it.
                'line': lambda: b.waiting() >= 4095 and NOT_TAKEN in ' '.join(box_texts()),
            }[holding]
            if holding in ('waiting', 'jobs', 'no file'):
                self.assertTrue(wait_for(held, 60, 0.2), 'not %s' % holding)
            elif holding == 'line':
                # Held with the copy in the line: never shown printed before
                # the printer has it.
                self.assertTrue(wait_for(held, 60, 0.2), 'not %s: %s' % (holding, box_texts()))
                self.assertEqual('0', (rows() or [('', '?/', '')])[-1][1].split('/')[0], 'shown printed')
            else:
                # The printer is on: a check's box from a loaded machine is
                # answered Retry meanwhile.
                wait_printed(b, 10 ** 6, 60, stop=held)
                self.assertTrue(held(), 'not %s: %s' % (holding, box_texts()))
            # Nothing else keeps it: every port closed but the held one.
            others = [a] if queues == 2 else []
            if holding == 'nothing':
                others.append(b)
            self.assertTrue(wait_for(lambda: not any(m.holds(s) for s in others), 20), 'a port stayed open')

            if ending == 'idle':
                if outcome == 'ends':
                    self.assertTrue(m.wait_exit(30), 'did not end by itself')
                else:
                    # Two idle ticks at least; its absence cannot be polled for.
                    self.assertFalse(m.wait_exit(5), 'ended with a job %s' % holding)
                    if not b.powered:
                        b.switch_on()
                    if holding == 'line':
                        # The notice only tells: its OK keeps the job, which
                        # prints once the printer reads again.
                        self.assertEqual(0, pmsend('--press-box', '1').rc, 'OK not pressed')
                        self.assertTrue(wait_for(lambda: NOT_TAKEN not in ' '.join(box_texts()), 10, 0.1))
                        self.assertNotIn('Cancelled', [r[2] for r in rows() or []], 'OK cancelled the job')
                    b.release()
                    self.assertTrue(self.release(m, b), 'did not end once the job was printed')
                    self.assertEqual(copies, whole(b, y_rows), 'not printed whole once')
            elif ending == 'close':
                question = resource_string(8003, '')
                pmsend('--close')
                if outcome == 'asked':
                    self.assertTrue(wait_for(lambda: question in box_texts(), 20, 0.2), 'not asked: %s' % box_texts())
                    self.assertEqual(0, pmsend('--press-box', '6').rc)
                self.assertTrue(m.wait_exit(30), 'did not end on WM_CLOSE')
            elif ending == 'session' and outcome == 'kept all':
                # The system ends the program 5 s after it told it.
                said = pmsend('--end-session-within', '5000').out.split()
                self.assertEqual('agreed', (said or [''])[0])
                self.assertTrue(m.wait_exit(10), 'still running after the session ended')
                self.check_kept_all(port_b, ' '.join(said[1:]))
                return
            elif ending == 'session':
                said = pmsend('--end-session')
                self.assertEqual('agreed', said.out.strip(), said)
                self.assertTrue(m.wait_exit(10), 'still running after the session ended')
            elif ending == 'kill':
                m.proc.kill()
                m.proc.wait(10)
            # What the program wrote before it ended may still be on its way
            # through the line: the printer counts it once it went quiet.
            b.release()
            b.wait_idle(quiet=1.5, timeout=20)
            before = whole(b, y_rows)
            if not b.powered:
                b.switch_on()

            # Kept: every copy not printed whole before the end (one cut at
            # the printer too) prints at the first start.
            want = [copies - before, 0] if outcome == 'kept' else [0, 0]
            self.assertEqual(want, self.next_two_starts(b, y_rows), 'after the next two starts (%s)' % outcome)
            if queues == 2:
                self.assertEqual(1, whole(a, x_rows), 'X printed again')

    def numbered_cell(self, number, ending, holding, queues, outcome):
        """A cell of numbered jobs: each acknowledged job prints once, and
        none refused prints."""
        com = 40 + 2 * number
        remove_queue_files()
        self.addCleanup(remove_queue_files)
        filler = None
        if holding == 'disk full':
            # The queue folder on a file system of a few hundred KB, filled
            # up to a few KB by another file; freed by removing that file.
            folder = temp_folder()
            if subprocess.run(['mount', '-t', 'tmpfs', '-o', 'size=256k', 'tmpfs', folder],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
                self.skipTest('this machine cannot mount a small file system here (not root, or no tmpfs)')

            def unmount():
                orvrig.end_started()
                subprocess.run(['umount', '-l', folder])
            self.addCleanup(unmount)
            filler = os.path.join(folder, 'filler.bin')
            st = os.statvfs(folder)
            with open(filler, 'wb') as f:
                f.write(bytes(st.f_bavail * st.f_frsize - 12 * 1024))
        with PrinterSim(16, com=com, prefix=orvrig.PREFIX, baud=9600, powered=False) as b:
            port = 'COM%d' % com
            first_pbm, _, first_rows = make_job('n%d' % number, h=12)
            second_pbm, _, second_rows = make_job('m%d' % number, h=12)
            m = Manager()

            def send(pbm, count):
                r = pmsend('--port', port, '--model', '16', '--name', 'N', '--pbm', win(pbm), '--vary',
                           '--count', str(count), timeout=None)
                self.assertIn(r.rc, (0, 3), 'PMSEND: %s' % (r,))
                return [int(k) for k in re.findall(r'^poke (\d+) status \S+ ack', r.out, re.M)]

            count = {'acknowledged': 12, 'disk full': 24, 'kept list cut': 6}[holding]
            acked = send(first_pbm, count)
            jobs = [numbered(first_rows, k) for k in range(1, count + 1)]
            wanted = [1 if k in acked else 0 for k in range(1, count + 1)]
            if holding == 'disk full':
                self.assertTrue(acked and len(acked) < count, 'the disk did not fill: %s of %d' % (acked, count))
                told = resource_string(8040, '\x01').split('\x01')[1]
                self.assertTrue(wait_for(lambda: told in ' '.join(box_texts()), 20, 0.2),
                                'not told: %s' % box_texts())
                self.assertEqual(1, sum(t.count(told) for t in box_texts()), 'told more than once')
                pmsend('--press-box', '1')
            else:
                self.assertEqual(list(range(1, count + 1)), acked, 'refused')
            self.assertTrue(wait_for(lambda: SILENT in ' '.join(box_texts()), 60, 0.2), 'no box for the printer')
            if holding == 'disk full' and ending == 'idle':
                # Freed: new jobs are taken again, behind the others.
                os.unlink(filler)
                again = send(second_pbm, 4)
                self.assertEqual([1, 2, 3, 4], again, 'not taken once there was space')
                jobs += [numbered(second_rows, k) for k in range(1, 5)]
                wanted += [1] * 4
                b.switch_on()
                self.assertEqual(0, pmsend('--press-box', '4').rc, 'Retry not pressed')  # the user's, once on
                self.assertTrue(self.release(m, b), 'did not end once the jobs were printed')
            else:
                if ending == 'kill':
                    m.proc.kill()
                    m.proc.wait(10)
                else:
                    said = pmsend('--end-session')
                    self.assertEqual('agreed', said.out.strip(), said)
                    self.assertTrue(m.wait_exit(10), 'still running after the session ended')
                if filler:
                    os.unlink(filler)
                b.switch_on()
                if holding == 'kept list cut':
                    path = next(p for p in queue_files() if os.path.getsize(p) > 0)
                    with open(path, 'r+b') as f:
                        f.truncate(os.path.getsize(path) // 2)
                    m = Manager()
                    told = resource_string(8038, '\x01').split('\x01')[1]
                    self.assertTrue(wait_for(lambda: any(told in t for t in box_texts()), 30, 0.2),
                                    'no box at the start: %s' % shown())
                    self.assertTrue(os.path.exists(path + '.unreadable'), 'the file was not set aside')
                    pmsend('--press-box', '1')
                    # What could be read prints once; nothing prints twice.
                    wanted = None
                else:
                    m = Manager()
                if rows() is None:
                    # Nothing could be read: no queue, nothing to end for.
                    m.close()
                else:
                    self.assertTrue(self.release(m, b), 'the start did not end by itself')
            b.wait_idle(quiet=1.5, timeout=20)
            printed = [sum(1 for label in list(b.labels) if label_mismatch(label, rows_) is None) for rows_ in jobs]
            if wanted is None:
                self.assertLessEqual(max(printed), 1, 'a job printed twice: %s' % printed)
            else:
                self.assertEqual(wanted, printed, 'jobs printed (acknowledged: %s)' % acked)
            self.assertEqual(sum(printed), len(b.labels), 'labels of no job')
            # And the next start prints none of them again.
            m = Manager()
            if rows():
                self.assertTrue(self.release(m, b), 'the next start did not end by itself')
            else:
                m.close()
            self.assertEqual(sum(printed), len(b.labels), 'printed again at the next start')

    def next_two_starts(self, sim, rows_):
        """The labels printed whole as rows_ at each of the next two starts."""
        printed = []
        for start in (1, 2):
            count = whole(sim, rows_)
            m = Manager()
            if rows() is None:
                m.close()
            else:
                self.assertTrue(self.release(m, sim), 'start %d did not end by itself' % start)
            printed.append(whole(sim, rows_) - count)
        return printed

    def test_the_sessions_end_while_the_printer_answers_for_a_copy(self):
        # The printer has the first copy whole and answers for it only once
        # the label is out, which is after the session ended: its answer
        # comes behind the cut that ends the program's copy in hand. The copy
        # is printed, so the next start prints the two others, once.
        copies = 3
        remove_queue_files()
        with PrinterSim(16, com=38, prefix=orvrig.PREFIX, baud=9600, hold_label_answers=True) as b:
            pbm, stream, rows_ = make_job('answered', h=30)
            m = Manager()
            send_ok('--port', 'COM38', '--model', '16', '--name', 'Answered', '--copies', str(copies),
                    '--pbm', win(pbm))
            # The label, then the request behind it, whose answer is held.
            wait_printed(b, 1, 60, stop=lambda: b.held_answers() > 0)
            wait_for(lambda: b.held_answers() > 0, 10, 0.05)
            self.assertEqual((1, 1), (whole(b, rows_), b.held_answers()), 'the first copy was not held')
            # The printer answers once the program has cut its copy in hand
            # (an empty label there), while the program ends.
            b.hold_label_answers = False
            self.assertEqual('agreed', pmsend('--end-session').out.strip())
            self.assertTrue(wait_for(lambda: len(b.labels) > 1, 30, 0.1), 'the copy in hand was not cut')
            self.assertTrue(m.wait_exit(10), 'still running after the session ended')
            b.wait_idle(quiet=1.5, timeout=20)
            self.assertEqual(1, whole(b, rows_))
            self.assertEqual([copies - 1, 0], self.next_two_starts(b, rows_))

    def check_kept_all(self, port, how):
        lists = [k for k in (kept_list(p) for p in queue_files()) if k and k[2] == port]
        self.assertEqual(1, len(lists), 'no list of the jobs kept (the program %s)' % (how or 'ended by itself'))
        self.assertEqual([(n, 1) for n in range(1, MANY_JOBS + 1)], lists[0][3], 'not every job kept')
        # The printer is still off: the next start holds them all again.
        m = Manager()
        self.assertTrue(wait_for(lambda: row_count() == MANY_JOBS, 60, 0.5),
                        'filed again: %s of %d' % (row_count(), MANY_JOBS))
        m.close()
        m = Manager()
        self.assertIsNone(rows(), 'jobs dropped on closing came back')
        m.close()

    def run_ending(self, ending, holdings=('nothing', 'waiting', 'notice', 'printing')):
        # ctest runs a long ending's rows in entries of a few holdings each
        # (ORV_ENDINGS_HOLDINGS, comma-separated), the longest holdings one
        # queue count an entry (ORV_ENDINGS_QUEUES); by hand, all of them.
        named = os.environ.get('ORV_ENDINGS_HOLDINGS')
        if named:
            holdings = [h for h in holdings if h in named.split(',')]
            self.assertTrue(holdings, 'ORV_ENDINGS_HOLDINGS=%s names no holding of the %s' % (named, ending))
        queues = os.environ.get('ORV_ENDINGS_QUEUES')
        counts = [int(q) for q in queues.split(',')] if queues else [1, 2]
        ran = 0
        for number, row in enumerate(ENDINGS):
            if row[0] != ending or row[1] not in holdings or row[2] not in counts:
                continue
            ran += 1
            with self.subTest(ending=row[0], holding=row[1], queues=row[2], outcome=row[3]):
                if row[1] in JOB_HOLDINGS:
                    self.numbered_cell(number, *row)
                else:
                    self.cell(number, *row)
        self.assertTrue(ran, 'no row of the %s for %s with %s queues' % (ending, holdings, counts))

    def test_the_idle_exit(self):
        self.run_ending('idle')

    def test_closing(self):
        self.run_ending('close')

    def test_the_sessions_end(self):
        self.run_ending('session')

    def test_a_kill(self):
        self.run_ending('kill', ('waiting',))

    def test_a_kill_after_the_acknowledgement(self):
        self.run_ending('kill', ('acknowledged',))

    def test_the_disk_full_then_freed(self):
        self.run_ending('idle', ('disk full',))

    def test_the_sessions_end_with_the_disk_full(self):
        self.run_ending('session', ('disk full',))

    def test_the_kept_list_unreadable(self):
        self.run_ending('session', ('kept list cut',))

    def test_the_idle_exit_with_a_copy_in_the_line(self):
        self.run_ending('idle', ('line',))

    def test_closing_with_a_copy_in_the_line(self):
        self.run_ending('close', ('line',))

    def test_the_sessions_end_with_a_copy_in_the_line(self):
        self.run_ending('session', ('line',))

    def test_the_sessions_end_with_many_jobs(self):
        self.run_ending('session', ('jobs',))

    def test_closing_with_many_jobs(self):
        self.run_ending('close', ('jobs',))

    def test_every_ending_when_a_queue_file_cannot_be_made(self):
        for ending in ('idle', 'close', 'session'):
            self.run_ending(ending, ('no file',))


if __name__ == '__main__':
    # One print manager runs per prefix: these cases get a prefix of their
    # own and run beside the rest of the tests.
    orvrig.own_rig()
    try:
        orvrig.main()
    finally:
        pmsend.close()

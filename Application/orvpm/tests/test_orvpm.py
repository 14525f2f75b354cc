#!/usr/bin/python3
"""The print manager end to end: ORVPM.EXE runs under Wine as the designer
starts it, jobs arrive by DDE and WM_COPYDATA from PMSEND.EXE, and simulated
printers sit behind COM ports on ptys (tools/printersim)."""
import glob
import os
import random
import struct
import subprocess
import sys
import tempfile
import time
import traceback

SOURCE = os.environ.get('ORV_SOURCE', os.path.join(os.path.dirname(__file__), '../../..'))
sys.path.insert(0, os.path.join(SOURCE, 'tools', 'printersim'))
from printersim.sim import PrinterSim  # noqa: E402

WINE = os.environ['ORV_WINE']
BIN = os.environ['ORV_BIN']
PREFIX = os.environ['WINEPREFIX']
WORK = tempfile.mkdtemp(prefix='orvpm_')


def win(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def run(args, timeout=60):
    p = subprocess.run([WINE, os.path.join(BIN, args[0])] + args[1:], cwd=BIN, timeout=timeout,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return p.returncode, p.stdout.decode('utf-8', 'replace')


def pmsend(*args, timeout=60):
    return run(['PMSEND.EXE'] + list(args), timeout)[0]


def send_ok(*args):
    rc = pmsend(*args)
    assert rc == 0, 'PMSEND %s answered %d' % (' '.join(args[:4]), rc)


class Manager:
    """ORVPM.EXE started as the designer starts it."""

    def __init__(self, idle_timeout=None):
        kill_managers()
        if idle_timeout is not None:
            send_ok('--set-int', 'ORV32', 'ORVPM Idle Timeout', str(idle_timeout))
        self.proc = subprocess.Popen([WINE, os.path.join(BIN, 'ORVPM.EXE')], cwd=BIN,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        STARTED.append(self.proc)

    def wait_exit(self, timeout):
        try:
            self.proc.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def close(self):
        if self.proc.poll() is None:
            # A port stays open (busy) for two seconds after its last job, and
            # closing a busy queue asks first (answered Yes here).
            time.sleep(3)
            for _ in range(3):
                pmsend('--close')
                if self.wait_exit(10):
                    return
                pmsend('--press-box', '6')
                if self.wait_exit(5):
                    return
            kill_managers()
            raise AssertionError('the print manager did not end after WM_CLOSE')


# Every print manager this run started; only these are ever ended, so other
# builds' test runs on the same machine keep theirs.
STARTED = []


def kill_managers():
    for proc in STARTED:
        if proc.poll() is None:
            proc.kill()
            proc.wait(10)
    STARTED.clear()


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


def label_matches(label, rows):
    """The printed label holds the bitmap's rows at the left edge, nothing else."""
    ink = [r for r in label.rows if '1' in r]
    want = [r for r in rows if '1' in r]
    if len(ink) != len(want):
        print('label has %d inked rows, bitmap %d (label %dx%d)' % (
            len(ink), len(want), label.width, len(label.rows)))
        return False
    for i, (got, exp) in enumerate(zip(ink, want)):
        if got[:len(exp)] != exp or '1' in got[len(exp):]:
            col = next((k for k in range(len(got)) if k >= len(exp) or got[k] != exp[k]), -1)
            print('row %d differs at column %d of %d (bitmap %d wide)' % (i, col, len(got), len(exp)))
            return False
    return True


def host_bytes(sim):
    """Every byte the printer accepted, in order."""
    with sim._lock:
        return b''.join(rec[4] for rec in sim.wire if rec[3] == 'in')


def make_job(tag, w=192, h=120):
    pbm = os.path.join(WORK, tag + '.pbm')
    stream = os.path.join(WORK, tag + '.bin')
    rows = write_pbm(pbm, w, h, tag)
    return pbm, stream, rows


def queue_files():
    return glob.glob(os.path.join(PREFIX, 'drive_c', 'users', '*', '*', 'Local', 'Temp', 'QUEUE*.ORV')) + \
        glob.glob(os.path.join(PREFIX, 'drive_c', 'users', '*', 'Temp', 'QUEUE*.ORV'))


# ---------------------------------------------------------------- scenarios

def test_dde_and_copydata_jobs_print_byte_exact():
    with PrinterSim(16, com=11, prefix=PREFIX, baud=9600) as sim:
        m = Manager(idle_timeout=1)
        a_pbm, a_bin, a_rows = make_job('a')
        b_pbm, b_bin, b_rows = make_job('b', h=80)
        send_ok('--port', 'COM11', '--model', '16', '--speed', '0', '--copies', '2',
                      '--name', 'Job A', '--pbm', win(a_pbm), '--stream-out', win(a_bin))
        send_ok('--copydata', '--port', 'com11', '--model', '16', '--speed', '0',
                      '--name', 'Job B', '--pbm', win(b_pbm), '--stream-out', win(b_bin))
        labels = sim.wait_labels(3, timeout=60)
        assert len(labels) == 3, 'printed %d labels' % len(labels)
        assert label_matches(labels[0], a_rows) and label_matches(labels[1], a_rows)
        assert label_matches(labels[2], b_rows)
        got = host_bytes(sim)
        a, b = open(a_bin, 'rb').read(), open(b_bin, 'rb').read()
        assert b'\x01\x00\x00' in got, 'no status request'
        assert got.count(a) == 2 and got.count(b) == 1
        assert got.index(a) < got.rindex(a) < got.index(b)
        # The queue ends idle and the program closes itself: visible, minimised.
        assert m.wait_exit(30), 'the idle print manager did not end'
    files = queue_files()
    assert files, 'no queue file'
    check_queue_file(sorted(files, key=os.path.getmtime)[-1],
                     [('Job A', 2, a), ('Job B', 1, b)])


def check_queue_file(path, jobs):
    import olefile
    ole = olefile.OleFileIO(path)
    try:
        for i, (name, copies, data) in enumerate(jobs, 1):
            raw = ole.openstream('%04d' % i).read()
            header = raw[:288]
            text = lambda off, n: header[off:off + 2 * n].decode('utf-16-le').split('\0')[0]
            speed, handshake, ncopies, size = struct.unpack_from('<iiiI', header, 272)
            assert text(0, 52) == name, text(0, 52)
            assert text(104, 20) == 'S62029'
            assert text(144, 64) == 'Test label 62 x 29 mm'
            assert (speed, handshake, ncopies, size) == (9600, 1, copies, len(data)), (speed, handshake, ncopies, size)
            assert raw[288:] == data
    finally:
        ole.close()


def test_speed_search_finds_and_switches_the_printer():
    with PrinterSim(16, com=12, prefix=PREFIX, baud=19200) as sim:
        m = Manager(idle_timeout=1)
        pbm, stream, rows = make_job('fast')
        send_ok('--port', 'COM12', '--model', '16', '--speed', '3', '--pbm', win(pbm),
                      '--stream-out', win(stream))
        labels = sim.wait_labels(1, timeout=60)
        assert labels and label_matches(labels[0], rows)
        assert sim.baud == 57600, 'printer left at %d' % sim.baud
        m.wait_exit(30)
        m.close()


def test_paper_out_mid_job_pauses_and_resumes():
    with PrinterSim(16, com=13, prefix=PREFIX, baud=9600, label_timeout=30) as sim:
        m = Manager(idle_timeout=0)
        pbm, stream, rows = make_job('paper', h=400)
        sim.paper_out(after_rows=120, recover_after=4)
        send_ok('--port', 'COM13', '--model', '16', '--pbm', win(pbm), '--stream-out', win(stream))
        text = ''
        end = time.time() + 20
        while time.time() < end and not text:
            rc, out = run(['PMSEND.EXE', '--error-box'])
            text = out if rc == 0 else ''
            time.sleep(0.3)
        want = run(['PMSEND.EXE', '--string', '8030', 'Test label 62 x 29 mm'])[1]
        assert want and text == want, 'error box showed %r, not %r' % (text, want)
        labels = sim.wait_labels(1, timeout=60)
        assert labels and label_matches(labels[0], rows)
        data = open(stream, 'rb').read()
        assert host_bytes(sim).count(data) == 1, 'bytes lost or doubled'
        m.close()


def test_two_jobs_in_quick_succession_share_one_port_opening():
    with PrinterSim(16, com=14, prefix=PREFIX, baud=9600) as sim:
        m = Manager(idle_timeout=0)
        p1, s1, r1 = make_job('q1', h=40)
        p2, s2, r2 = make_job('q2', h=40)
        send_ok('--port', 'COM14', '--model', '16', '--pbm', win(p1))
        send_ok('--port', 'COM14', '--model', '16', '--pbm', win(p2))
        labels = sim.wait_labels(2, timeout=60)
        assert len(labels) == 2 and label_matches(labels[0], r1) and label_matches(labels[1], r2)
        # With the idle exit switched off the program stays when idle.
        time.sleep(4)
        assert m.proc.poll() is None, 'ended although its idle exit is off'
        probes = [c for c in sim.commands() if c[2] == 0xA5]
        opened = sum(1 for c in sim.commands(accepted=True) if c[2] == 0x01)
        assert opened == 1, 'port opened %d times' % opened
        assert probes, 'no printer check'
        m.close()


def test_malformed_blocks_are_refused_and_the_program_survives():
    m = Manager(idle_timeout=0)
    pbm, stream, rows = make_job('bad', h=16)
    good = ['--port', 'LPT1', '--model', '16', '--pbm', win(pbm)]
    links = []
    for n in (1, 2, 3, 4):
        out = os.path.join(WORK, 'lpt%d.out' % n)
        link = os.path.join(PREFIX, 'dosdevices', 'lpt%d' % n)
        if os.path.lexists(link):
            os.unlink(link)
        open(out, 'wb').close()
        os.symlink(out, link)
        links.append(link)
    lpt = os.path.join(WORK, 'lpt1.out')
    try:
        cases = [
            ('short block', good + ['--cut', '600']),
            ('cbData beyond the data', good + ['--cbdata', '999999']),
            ('wrong size field', good + ['--nsize', '576']),
            ('unterminated name', good + ['--fill-name']),
            ('a path, not a port', ['--port', 'C:\\windows\\win.ini', '--model', '16', '--pbm', win(pbm)]),
        ]
        for what, args in cases:
            rc = pmsend(*args)
            assert rc == 3, '%s: answered %d' % (what, rc)
        # Still alive and still printing.
        send_ok('--stream-out', win(stream), *good)
        end = time.time() + 20
        want = open(stream, 'rb').read()
        while time.time() < end and open(lpt, 'rb').read() != want:
            time.sleep(0.2)
        assert open(lpt, 'rb').read() == want, 'LPT output differs'
        # Four queues at most: three more ports, then a fifth queue refused.
        for n in (2, 3, 4):
            send_ok('--port', 'LPT%d' % n, '--model', '16', '--pbm', win(pbm))
        assert pmsend('--port', 'LPT1', '--model', '32', '--pbm', win(pbm)) == 3
        end = time.time() + 20
        while time.time() < end and not all(os.path.getsize(os.path.join(WORK, 'lpt%d.out' % n)) for n in (2, 3, 4)):
            time.sleep(0.2)
        time.sleep(3)  # the ports close two seconds after their last job
    finally:
        m.close()
        for link in links:
            os.unlink(link)


def test_network_printer_that_cannot_open_is_reported():
    # Wine's spooler cannot open \\server\share printers, so the network
    # port's failure path is what can be driven here.
    m = Manager(idle_timeout=0)
    try:
        pbm, stream, rows = make_job('net', h=16)
        send_ok('--port', '\\\\labelsrv\\Labels', '--model', '16', '--pbm', win(pbm))
        want = run(['PMSEND.EXE', '--string', '8036', '\\\\LABELSRV\\LABELS'])[1]
        end = time.time() + 30
        text = ''
        while time.time() < end and text != want:
            rc, text = run(['PMSEND.EXE', '--error-box'])
            time.sleep(0.3)
        assert want and text == want, 'box showed %r, not %r' % (text, want)
        assert pmsend('--press-box', '1') == 0
    finally:
        m.close()


def test_second_start_ends_at_once():
    m = Manager(idle_timeout=0)
    try:
        assert pmsend('--error-box') in (0, 5)  # waits for the window
        second = subprocess.Popen([WINE, os.path.join(BIN, 'ORVPM.EXE')], cwd=BIN,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        STARTED.append(second)
        second.wait(20)
        assert m.proc.poll() is None
    finally:
        m.close()


def test_stopping_with_a_silent_printer_ends_cleanly():
    # A COM port whose far end never answers: the check waits in its box.
    master, slave = os.openpty()
    link = os.path.join(PREFIX, 'dosdevices', 'com11')
    if os.path.lexists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)
    try:
        m = Manager(idle_timeout=0)
        pbm, stream, rows = make_job('silent', h=16)
        send_ok('--port', 'COM11', '--model', '16', '--pbm', win(pbm))
        end = time.time() + 30
        text = ''
        while time.time() < end and 'Printer does not respond' not in text:
            rc, text = run(['PMSEND.EXE', '--error-box'])
            time.sleep(0.3)
        assert 'Printer does not respond' in text, 'no check box: %r' % text
        pmsend('--close')
        assert m.wait_exit(30), 'the print manager hangs on a silent printer'
    finally:
        os.unlink(link)
        os.close(master)
        os.close(slave)


def main():
    tests = [(n, f) for n, f in sorted(globals().items()) if n.startswith('test_')]
    only = sys.argv[1:]
    passed = failed = 0
    for name, fn in tests:
        if only and not any(o in name for o in only):
            continue
        t0 = time.time()
        try:
            fn()
            passed += 1
            print('PASS %s (%.1fs)' % (name, time.time() - t0), flush=True)
        except Exception:
            failed += 1
            print('FAIL %s (%.1fs)' % (name, time.time() - t0), flush=True)
            traceback.print_exc()
            kill_managers()
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())

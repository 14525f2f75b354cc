"""The print manager seen from outside: ORVPM.EXE under Wine as the designer
starts it, a file-backed LPT port, and PMSEND.EXE as the DDE client. Used by
the burst test and by the print manager benchmark.

Only processes started here are stopped here: by WM_CLOSE, and when that
fails by their own pid."""
import contextlib
import os
import re
import subprocess
import tempfile
import time

from orvrig import win

WINE = os.environ['ORV_WINE']
BIN = os.environ['ORV_BIN']
PREFIX = os.environ['WINEPREFIX']
LOG_DIR = os.path.join(PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer')
DESC = 'Test label 62 x 29 mm'


def run(args, timeout=60):
    p = subprocess.run([WINE, os.path.join(BIN, args[0])] + list(args[1:]), cwd=BIN, timeout=timeout,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return p.returncode, p.stdout.decode('utf-8', 'replace')


def pmsend(*args, timeout=60):
    return run(('PMSEND.EXE',) + args, timeout)


def write_pbm(path, w, h):
    """A label bitmap with ink on most rows."""
    stride = (w + 7) // 8
    rows = []
    for y in range(h):
        rows.append(bytes(((x * 37 + y * 11) & 0xFF) if y % 5 else 0 for x in range(stride)))
    with open(path, 'wb') as f:
        f.write(b'P4\n%d %d\n' % (w, h) + b''.join(rows))


class LptPort:
    """LPTn of the Wine prefix written into a file."""

    def __init__(self, n, work):
        self.name = 'LPT%d' % n
        self.path = os.path.join(work, 'lpt%d.out' % n)
        self.link = os.path.join(PREFIX, 'dosdevices', 'lpt%d' % n)
        if os.path.lexists(self.link):
            os.unlink(self.link)
        open(self.path, 'wb').close()
        os.symlink(self.path, self.link)

    def data(self):
        with open(self.path, 'rb') as f:
            return f.read()

    def clear(self):
        open(self.path, 'wb').close()

    def remove(self):
        if os.path.lexists(self.link):
            os.unlink(self.link)


@contextlib.contextmanager
def lpt_port(n, work):
    """LPTn written into a file for the time of a run. The shared
    configuration file, which the run changes (the idle exit, the queues'
    label types), is put back as it was: other tests read it afterwards."""
    config = os.path.join(LOG_DIR, 'OrvConfig.xml')
    try:
        with open(config, 'rb') as f:
            saved = f.read()
    except FileNotFoundError:
        saved = None
    port = LptPort(n, work)
    try:
        yield port
    finally:
        port.remove()
        if saved is None:
            if os.path.exists(config):
                os.unlink(config)
        else:
            with open(config, 'wb') as f:
                f.write(saved)


class ErrorLog:
    """The lines the suite appends to OrvError.log from now on."""

    def __init__(self):
        self.path = os.path.join(LOG_DIR, 'OrvError.log')
        self.start = os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def lines(self):
        if not os.path.exists(self.path):
            return []
        with open(self.path, 'rb') as f:
            f.seek(self.start)
            text = f.read().decode('latin-1')
        return [ln.strip() for ln in text.splitlines() if 'ORVPM' in ln]


class Manager:
    """ORVPM.EXE started as the designer starts it; idle exit off."""

    def __init__(self):
        assert pmsend('--set-int', 'ORV32', 'ORVPM Idle Timeout', '0')[0] == 0
        self.proc = subprocess.Popen([WINE, os.path.join(BIN, 'ORVPM.EXE')], cwd=BIN,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Jobs go out once its DDE service answers: on a busy machine the
        # program takes longer to start than a sender waits for a server.
        end = time.monotonic() + 60
        while self.running() and time.monotonic() < end:
            if pmsend('--wait-service', '5')[0] == 0:
                break

    def running(self):
        return self.proc.poll() is None

    def box_text(self):
        rc, text = pmsend('--error-box')
        return text if rc == 0 else ''

    def close(self, timeout=20):
        """WM_CLOSE; True when the program ended by it."""
        if not self.running():
            return True
        pmsend('--close')
        try:
            self.proc.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def kill(self):
        if self.running():
            self.proc.kill()
            self.proc.wait(10)


def parse_pokes(text):
    """{job number: 'ack' | 'refused' | 'failed'} from PMSEND's poke lines."""
    pokes = {}
    for m in re.finditer(r'^poke (\d+) status (0x[0-9a-f]+) (\w+) (\d+)', text, re.M):
        pokes[int(m.group(1))] = m.group(3)
    return pokes


class BurstResult:
    def __init__(self):
        self.sent = self.acked = self.refused = self.unanswered = 0
        self.printed = 0
        self.exact = False
        self.closed = False
        self.box = ''
        self.log = []
        self.problems = []
        self.seconds = 0.0
        self.poke_ms = 0         # all pokes, as PMSEND timed them
        self.last_byte_s = None  # from the first poke to the last expected byte
        self.port_bytes = 0
        self.killed = 0  # the signal that ended ORVPM.EXE from outside

    def ok(self):
        return not self.problems

    def __str__(self):
        s = '%d sent, %d acknowledged, %d refused, %d unanswered, %d printed, %s, %s, %.1f s' % (
            self.sent, self.acked, self.refused, self.unanswered, self.printed,
            'bytes exact' if self.exact else 'BYTES DIFFER', 'ended on WM_CLOSE' if self.closed else 'DID NOT END',
            self.seconds)
        if self.box:
            s += ', box %r' % self.box
        return s


def count_printed(got, streams):
    """How many of the jobs, in order, stand whole at the start of the port's bytes."""
    pos = n = 0
    for data in streams:
        if got[pos:pos + len(data)] != data:
            break
        pos += len(data)
        n += 1
    return n


def burst(port, jobs, pbm, work, pace_ms=0, settle=8.0):
    """Sends `jobs` distinct jobs on one DDE conversation to a new print
    manager, waits until the port has every acknowledged job or stops
    growing, then closes the program with WM_CLOSE."""
    r = BurstResult()
    log = ErrorLog()
    port.clear()
    streams_dir = tempfile.mkdtemp(prefix='burst_', dir=work)
    m = Manager()
    t0 = time.time()
    try:
        args = ['--port', port.name, '--model', '16', '--desc', DESC, '--pbm', win(pbm), '--count', str(jobs),
                '--vary', '--stream-dir', win(streams_dir)]
        if pace_ms:
            args += ['--pace', str(pace_ms)]
        t_pokes = time.time()
        rc, out = pmsend(*args, timeout=jobs * 10 + 120)
        pokes = parse_pokes(out)
        m_ms = re.search(r'^(\d+) pokes in (\d+) ms', out, re.M)
        r.poke_ms = int(m_ms.group(2)) if m_ms else 0
        r.sent = len(pokes)
        if r.sent == 0:
            r.problems.append('no poke went out (PMSEND %d)' % rc)
        acked = [k for k in sorted(pokes) if pokes[k] == 'ack']
        r.acked = len(acked)
        r.refused = sum(1 for v in pokes.values() if v == 'refused')
        r.unanswered = sum(1 for v in pokes.values() if v == 'failed')
        streams = []
        for k in acked:
            with open(os.path.join(streams_dir, 'job%04d.bin' % k), 'rb') as f:
                streams.append(f.read())
        want = b''.join(streams)
        # Wait for every acknowledged byte, or until the port stops growing.
        last, still = -1, time.time()
        while True:
            got = port.data()
            if len(got) >= len(want):
                r.last_byte_s = time.time() - t_pokes
                break
            if len(got) != last:
                last, still = len(got), time.time()
            elif time.time() - still > settle:
                break
            time.sleep(0.2)
        time.sleep(0.5)
        got = port.data()
        r.port_bytes = len(got)
        r.exact = got == want
        r.printed = count_printed(got, streams)
        if not r.exact:
            r.problems.append('%d of %d acknowledged jobs reached the port whole (%d of %d bytes)' % (
                r.printed, r.acked, len(got), len(want)))
            r.box = m.box_text()
        if r.unanswered:
            r.problems.append('%d pokes not answered' % r.unanswered)
        r.log = log.lines()
        # Every refusal is named in the log.
        refusals = [ln for ln in r.log if 'not filed' in ln or 'refused' in ln]
        if r.refused and len(refusals) < r.refused:
            r.problems.append('%d refused, %d named in the log' % (r.refused, len(refusals)))
        # The port closes two seconds after its last job; then WM_CLOSE ends
        # the program without asking.
        time.sleep(3)
        was_running = m.running()
        r.closed = was_running and m.close()
        if not was_running:
            r.problems.append('had ended before WM_CLOSE (exit code %s)' % m.proc.returncode)
        elif not r.closed:
            r.problems.append('did not end on WM_CLOSE')
        elif m.proc.returncode > 0:
            r.problems.append('ended with exit code %d' % m.proc.returncode)
            if not r.box:
                r.box = m.box_text()
    finally:
        # Another program's clean-up that ends processes by name shows as a
        # signal: say so, it is not the print manager's doing.
        if m.proc.poll() is not None and m.proc.returncode < 0:
            r.killed = -m.proc.returncode
            r.problems.append('ORVPM.EXE was ended from outside (signal %d)' % r.killed)
        m.kill()
        r.seconds = time.time() - t0
    return r

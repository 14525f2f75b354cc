#!/usr/bin/python3
"""Benchmark (not a test) of the print manager seen from outside: ORVPM.EXE
behind a file-backed LPT port, jobs poked by PMSEND.EXE on one DDE
conversation. Only acknowledged pokes count (the status word says so), and
every byte at the port is checked: a job is printed when its whole stream
stands at the port in the order the jobs were acknowledged.

Figures: acknowledged jobs per second at the DDE intake, the time from the
first poke to the last byte at the port, and the time from a poke to the
first byte on an idle port.

With --filing 4000,16500 it times the filing instead, for each count: that
many jobs poked on one conversation to a queue whose printer (simulated on a
COM port) is switched off, so that every job stays in the queue file; jobs
filed per second for the first and the last 500 (as PMSEND times each poke);
then the session's end, timed from the end's message until the program has
handled it, and the list of kept jobs read back from the file (olefile);
then the next start: the time from starting it to the first new job
acknowledged, and its memory meanwhile (resident, and its peak, from the
process's status) and once the new job was taken.

Run inside the test rig (a prefix, a display, the programs installed):
  bash -c 'source tests/rig/rig.sh && rig_start $PWD/build && trap rig_stop EXIT &&
      rig_install $PWD/build && ORV_BIN=$PWD/build/bin ORV_WINE=$PWD/tests/rig/wine-run.sh
      python3 Application/orvpm/tests/pm_bench.py [--jobs 200] [--bursts 3] [--rows 24]
      [--filing 4000,16500]'
"""
import argparse
import os
import re
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'tests', 'system'))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'tests', 'rig'))
import pmrig  # noqa: E402


def first_byte_ms(port, pbm, samples):
    """Poke to first byte on an idle port (includes starting PMSEND)."""
    m = pmrig.Manager()
    times = []
    try:
        rc, _ = pmrig.pmsend('--port', port.name, '--model', '16', '--pbm', pmrig.win(pbm))  # warm up
        time.sleep(3)
        for _ in range(samples):
            port.clear()  # the port is closed again: start from an empty file
            t0 = time.time()
            rc, _ = pmrig.pmsend('--port', port.name, '--model', '16', '--pbm', pmrig.win(pbm))
            if rc != 0:
                times.append(None)
                continue
            while os.path.getsize(port.path) == 0 and time.time() - t0 < 30:
                time.sleep(0.001)
            times.append((time.time() - t0) * 1000)
            time.sleep(3)  # the port closes two seconds after its last job
    finally:
        if not m.close():
            m.kill()
    return times


def queue_files():
    import glob
    return glob.glob(os.path.join(pmrig.PREFIX, 'drive_c', 'users', '*', 'Temp', 'QUEUE*.ORV')) + \
        glob.glob(os.path.join(pmrig.PREFIX, 'drive_c', 'users', '*', '*', 'Local', 'Temp', 'QUEUE*.ORV'))


def kept_jobs(port):
    """The jobs the "Unfinished" list of the queue file of port names."""
    import olefile
    import struct
    for path in queue_files():
        with olefile.OleFileIO(path) as ole:
            if not ole.exists('Unfinished'):
                continue
            raw = ole.openstream('Unfinished').read()
        if raw[8:264].decode('utf-16-le').split('\0')[0] == port:
            return struct.unpack_from('<I', raw, 264)[0]
    return 0


def memory_mb(pid):
    """The process's resident memory and its peak so far, in MB."""
    try:
        status = open('/proc/%d/status' % pid).read()
    except OSError:
        return 0.0, 0.0
    field = lambda name: int(re.search(r'^%s:\s+(\d+) kB' % name, status, re.M).group(1)) / 1024.0
    return field('VmRSS'), field('VmHWM')


def filing(counts, rows, com):
    """Jobs filed per second as the queue grows, and the session's end."""
    sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'tools', 'printersim'))
    from printersim import PrinterSim
    work = tempfile.mkdtemp(prefix='pmfiling_')
    pbm = os.path.join(work, 'label.pbm')
    pmrig.write_pbm(pbm, 192, rows)
    port = 'COM%d' % com
    for n in counts:
        # Each count starts from no queue file: nothing of the last is filed again.
        for path in queue_files():
            os.unlink(path)
        with PrinterSim(16, com=com, prefix=pmrig.PREFIX, baud=9600, powered=False):
            m = pmrig.Manager()
            try:
                rc, out = pmrig.pmsend('--port', port, '--model', '16', '--pbm', pmrig.win(pbm),
                                       '--count', str(n), timeout=n + 300)
                ms = [int(x.group(2)) for x in re.finditer(r'^poke (\d+) status 0x\w+ ack (\d+)', out, re.M)]
                first, last = ms[:500], ms[-500:]
                rate = lambda part: len(part) * 1000.0 / max(1, sum(part))
                t0 = time.time()
                _, said = pmrig.pmsend('--end-session', timeout=120)
                ended = time.time() - t0
                m.proc.wait(30)
                kept = kept_jobs(port)
                # The next start files them again before it takes a new job
                # (it answers busy meanwhile): until a job is taken.
                t0 = time.time()
                m = pmrig.Manager()
                rss = []
                while time.time() - t0 < 300 and pmrig.pmsend('--port', port, '--model', '16', '--pbm',
                                                              pmrig.win(pbm))[0] != 0:
                    rss.append(memory_mb(m.proc.pid)[0])
                    time.sleep(0.1)
                refiled = time.time() - t0
                after, peak = memory_mb(m.proc.pid)
                print('%d jobs: %d acknowledged; filed per second: first 500 %.0f, last 500 %.0f (%.2f of the '
                      'first); session end handled in %.2f s (%s); the list names %d jobs; the next start '
                      'takes a new job %.1f s after it was started (memory: %.0f MB resident then, peak %.0f '
                      'MB, %.0f MB at most while it was refused)' % (
                          n, len(ms), rate(first), rate(last), rate(last) / rate(first), ended,
                          said.strip() or 'no answer', kept, refiled, after, peak, max(rss or [0])), flush=True)
            finally:
                m.kill()
                # Nothing of the bench is left for the next start of the prefix.
                for path in queue_files():
                    os.unlink(path)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--jobs', type=int, default=200, help='jobs per burst')
    ap.add_argument('--bursts', type=int, default=3)
    ap.add_argument('--rows', type=int, default=24, help='dot rows of each label (192 dots wide)')
    ap.add_argument('--samples', type=int, default=5, help='first-byte samples')
    ap.add_argument('--port', type=int, default=6, help='LPT port number')
    ap.add_argument('--filing', help='times filing these counts of held jobs and the session end, e.g. 4000,16500')
    ap.add_argument('--com', type=int, default=9, help='COM port number of the switched-off printer (--filing)')
    a = ap.parse_args()
    if a.filing:
        filing([int(n) for n in a.filing.split(',')], a.rows, a.com)
        return 0
    work = tempfile.mkdtemp(prefix='pmbench_')
    pbm = os.path.join(work, 'label.pbm')
    pmrig.write_pbm(pbm, 192, a.rows)
    lost_total = 0
    with pmrig.lpt_port(a.port, work) as port:
        for i in range(1, a.bursts + 1):
            r = pmrig.burst(port, a.jobs, pbm, work)
            lost = r.acked - r.printed
            lost_total += lost + r.unanswered
            rate = r.acked * 1000.0 / r.poke_ms if r.poke_ms else 0.0
            done = '%.2f s' % r.last_byte_s if r.last_byte_s is not None else 'never'
            print('burst %d: %d pokes, %d acknowledged (%.1f per second at the intake), %d refused, '
                  '%d unanswered; %d printed byte for byte, %d lost; last byte %s after the first poke '
                  '(%.1f jobs/s to the port); %d bytes; %s' % (
                      i, r.sent, r.acked, rate, r.refused, r.unanswered, r.printed, lost, done,
                      r.printed / r.last_byte_s if r.last_byte_s else 0.0, r.port_bytes,
                      'ended on WM_CLOSE' if r.closed else 'DID NOT END ON WM_CLOSE'), flush=True)
            for p in r.problems:
                print('  problem: %s' % p)
            if r.box:
                print('  box: %r' % r.box)
        times = first_byte_ms(port, pbm, a.samples)
        shown = ', '.join('%.0f' % t if t is not None else 'refused' for t in times)
        print('poke to first byte on an idle port: %s ms (includes starting PMSEND under Wine)' % shown)
    print('jobs lost or unanswered in all bursts: %d' % lost_total)
    return 1 if lost_total else 0


if __name__ == '__main__':
    sys.exit(main())

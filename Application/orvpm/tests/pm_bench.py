#!/usr/bin/python3
"""Benchmark (not a test) of the print manager seen from outside: ORVPM.EXE
behind a file-backed LPT port, jobs poked by PMSEND.EXE on one DDE
conversation. Only acknowledged pokes count (the status word says so), and
every byte at the port is checked: a job is printed when its whole stream
stands at the port in the order the jobs were acknowledged.

Figures: acknowledged jobs per second at the DDE intake, the time from the
first poke to the last byte at the port, and the time from a poke to the
first byte on an idle port.

Run inside the test rig (a prefix, a display, the programs installed):
  bash -c 'source tests/rig/rig.sh && rig_start build && trap rig_stop EXIT &&
      rig_install build && ORV_BIN=$PWD/build/bin ORV_WINE=$PWD/tests/rig/wine-run.sh
      python3 Application/orvpm/tests/pm_bench.py [--jobs 200] [--bursts 3] [--rows 24]'
"""
import argparse
import os
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, '..', '..', '..', 'tests', 'system'))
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


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--jobs', type=int, default=200, help='jobs per burst')
    ap.add_argument('--bursts', type=int, default=3)
    ap.add_argument('--rows', type=int, default=24, help='dot rows of each label (192 dots wide)')
    ap.add_argument('--samples', type=int, default=5, help='first-byte samples')
    ap.add_argument('--port', type=int, default=6, help='LPT port number')
    a = ap.parse_args()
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

#!/usr/bin/python3
"""Bursts of print jobs on one DDE conversation: every job the print manager
acknowledges reaches the port byte for byte, and the program ends on
WM_CLOSE after each burst.

  pm_burst.py [--bursts N] [--jobs N] [--pace MS]

CI runs a few bursts; a long run is e.g. --bursts 25."""
import argparse
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, '..', 'rig'))
import orvrig  # noqa: E402

# One print manager runs per prefix: the bursts get a rig of their own (a
# copy of the run's prefix, its own Wine server and display), so they need
# no locks and leave the run's shared files as they were.
orvrig.own_rig()
import pmrig  # noqa: E402  (takes the prefix own_rig set)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--bursts', type=int, default=3)
    ap.add_argument('--jobs', type=int, default=200)
    ap.add_argument('--pace', type=int, default=0, help='milliseconds between pokes')
    ap.add_argument('--port', type=int, default=5, help='LPT port number')
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix='pm_burst_')
    pbm = os.path.join(work, 'label.pbm')
    pmrig.write_pbm(pbm, 192, 24)
    failed = 0
    with pmrig.lpt_port(a.port, work) as port:
        for i in range(1, a.bursts + 1):
            r = pmrig.burst(port, a.jobs, pbm, work, pace_ms=a.pace)
            # A signal from outside (another program ending processes by
            # name) says nothing of the print manager: that burst runs again.
            for _ in range(2):
                if not r.killed:
                    break
                print('burst %d: %s; ended from outside by signal %d, run again' % (i, r, r.killed), flush=True)
                r = pmrig.burst(port, a.jobs, pbm, work, pace_ms=a.pace)
            if r.sent != a.jobs or r.acked != r.sent:
                r.problems.append('%d of %d jobs acknowledged' % (r.acked, a.jobs))
            print('burst %d: %s' % (i, r), flush=True)
            if not r.ok():
                failed += 1
                for p in r.problems:
                    print('  problem: %s' % p)
                for ln in r.log[-12:]:
                    print('  log: %s' % ln)
    print('%d of %d bursts failed' % (failed, a.bursts))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())

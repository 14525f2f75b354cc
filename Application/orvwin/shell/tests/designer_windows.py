#!/usr/bin/python3
"""ORVWIN.EXE's windows worked with real input (orvwin_windows_test.exe, a
GoogleTest program) in a rig of its own. A simulated printer stands behind
COM9 as the designer's printer, so that Print's OK prints through ORVPM.EXE
as it does for a user; what reaches the printer is counted.

    designer_windows.py [GoogleTest arguments ...]
"""
import os
import subprocess
import sys

import orvrig

orvrig.own_rig()

from printersim import PrinterSim  # noqa: E402

MODEL, COM = 0x8000, 9


def wait_printed(sim, count, timeout):
    """The printer's labels once count have printed, or when the deadline
    passed. A loaded machine can keep the simulated printer from answering
    the print manager's check within its 50 ms: its "Printer does not
    respond" box (or "Printer communications error", an answer missed at
    the job's speed) holds the job (nothing of the test waits for the last
    print) and is answered Retry, as its user would."""
    def enough():
        if len(sim.labels) >= count:
            return True
        boxes = orvrig.run('PMSEND.EXE', '--error-boxes').out
        if 'Printer does not respond' in boxes or 'Printer communications error' in boxes:
            print('the printer check missed its answer: Retry')
            orvrig.run('PMSEND.EXE', '--press-box', '4')
        return False
    orvrig.wait_for(enough, timeout, 0.5)
    return list(sim.labels)


def main(args):
    with PrinterSim(MODEL, com=COM, prefix=orvrig.PREFIX) as sim:
        rc = subprocess.run([orvrig.WINE, orvrig.exe('orvwin_windows_test.exe')] + args, cwd=orvrig.BIN).returncode
        # The keys case's Print OK printed two labels and its print button
        # one, when the run holds that case.
        filters = [a[len('--gtest_filter='):] for a in args if a.startswith('--gtest_filter=')]
        prints = not args or any(not f.startswith('-') and 'TheKeysComeBack' in f for f in filters)
        if rc == 0 and prints and len(wait_printed(sim, 3, 60)) < 3:
            print('FAIL: %d of 3 labels reached the printer; the print manager shows: %r'
                  % (len(sim.labels), orvrig.run('PMSEND.EXE', '--error-boxes').out))
            rc = 1
    return rc


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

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


def main(args):
    with PrinterSim(MODEL, com=COM, prefix=orvrig.PREFIX) as sim:
        rc = subprocess.run([orvrig.WINE, orvrig.exe('orvwin_windows_test.exe')] + args, cwd=orvrig.BIN).returncode
        # Print's OK printed two labels and the print button one, unless
        # the run was narrowed.
        if rc == 0 and not args and len(sim.wait_labels(3, timeout=60)) < 3:
            print('FAIL: the labels did not reach the printer')
            rc = 1
    return rc


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))

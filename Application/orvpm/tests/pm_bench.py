#!/usr/bin/python3
"""Benchmark (not a test): how many jobs per second the print manager's DDE
intake accepts, and the time from a poke to the first byte at the port.
Run inside the test rig, e.g.:
  ORV_BUILD_DIR=build ORV_NO_BUILD=1 bash scripts/test.sh -N  (to set up), then
  WINEPREFIX=build/wineprefix ORV_WINE=tests/rig/wine-run.sh ORV_BIN=build/bin \
      python3 Application/orvpm/tests/pm_bench.py
"""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import test_orvpm as T  # noqa: E402


def main():
    work = tempfile.mkdtemp(prefix='pmbench_')
    out = os.path.join(work, 'lpt1.out')
    link = os.path.join(T.PREFIX, 'dosdevices', 'lpt1')
    if os.path.lexists(link):
        os.unlink(link)
    open(out, 'wb').close()
    os.symlink(out, link)
    pbm, _, _ = T.make_job('bench', w=192, h=200)
    m = T.Manager(idle_timeout=0)
    try:
        T.send_ok('--port', 'LPT1', '--model', '16', '--pbm', T.win(pbm))  # warm up
        time.sleep(3)
        for i in range(5):
            open(out, 'wb').close()  # the port is closed again: start from an empty file
            t0 = time.time()
            T.send_ok('--port', 'LPT1', '--model', '16', '--pbm', T.win(pbm))
            while os.path.getsize(out) == 0 and time.time() - t0 < 30:
                time.sleep(0.001)
            print('poke to first byte: %.0f ms (includes starting PMSEND under Wine)'
                  % ((time.time() - t0) * 1000))
            time.sleep(3)
        rc, text = T.run(['PMSEND.EXE', '--port', 'LPT1', '--model', '16', '--pbm', T.win(pbm),
                          '--count', '200'], timeout=300)
        print(text.strip())
        time.sleep(3)
    finally:
        m.close()
        os.unlink(link)


if __name__ == '__main__':
    main()

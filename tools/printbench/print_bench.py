#!/usr/bin/python3
"""Print benchmark (a program, not a test): a typical address label with a
bar code printed through the designer's print path at 203 and 300 dpi. For
each print it gives the time from the Print command to the job's hand-over
(the print manager acknowledged the poke) and to the first byte at the
printer's port, beside the stream's wire time at 115,200 baud; then the
render-and-convert figures of print_bench.exe.

Inside a build (it starts a rig of its own):
    PYTHONPATH=tests/rig /usr/bin/python3 tools/printbench/print_bench.py [prints]
The first print of each printer includes starting the print manager."""
import os
import statistics
import subprocess
import sys
import tempfile
import time

import orvrig

orvrig.own_rig()

from printersim import PrinterSim  # noqa: E402

PRINTERS = [('203 dpi', 32, 7), ('300 dpi', 0x8000, 8)]


def first_input_after(sim, t0):
    with sim._lock:
        return next((rec[0] for rec in sim.wire if rec[3] == 'in' and rec[0] >= t0), None)


def bench_printer(name, model, com, prints, work):
    rows = []
    with PrinterSim(model, com=com, prefix=orvrig.PREFIX, out_dir=os.path.join(work, name.replace(' ', '')),
                    log_path=os.path.join(work, '%s.log' % com)) as sim:
        proc = orvrig.start('print_bench.exe', '--print', '0x%X' % model, 'COM%d' % com, str(prints),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        for n in range(prints):
            before = len(sim.labels)
            proc.stdin.write(b'\n')
            proc.stdin.flush()
            line = proc.stdout.readline().decode().split()
            if len(line) != 4 or line[0] != 'print':
                print('%s: print %d gave %r' % (name, n, line))
                break
            t0, t1, size = int(line[1]) / 1e6, int(line[2]) / 1e6, int(line[3])
            labels = sim.wait_labels(before + 1, timeout=60)
            if len(labels) <= before:
                print('%s: print %d never reached the printer' % (name, n))
                break
            first = first_input_after(sim, t0)
            rows.append((t1 - t0, (first - t0) if first else float('nan'), size * 10 / 115200))
        proc.stdin.close()
        proc.wait(30)
        orvrig.end_started()
    return rows


def main():
    prints = int(sys.argv[1]) if len(sys.argv) > 1 else 10
    work = tempfile.mkdtemp(prefix='print_bench_')
    print('%-8s %-6s %14s %14s %14s' % ('printer', 'print', 'to hand-over', 'to 1st byte', 'wire 115200'))
    for name, model, com in PRINTERS:
        rows = bench_printer(name, model, com, prints, work)
        for i, (handover, first, wire) in enumerate(rows):
            if i == 0 or i == len(rows) - 1:
                print('%-8s %-6s %11.1f ms %11.1f ms %11.1f ms' % (name, 'cold' if i == 0 else 'last',
                                                                   handover * 1000, first * 1000, wire * 1000))
        warm = rows[1:]
        if warm:
            print('%-8s %-6s %11.1f ms %11.1f ms %11.1f ms' % (
                name, 'median', statistics.median(r[0] for r in warm) * 1000,
                statistics.median(r[1] for r in warm) * 1000, warm[0][2] * 1000))
    print()
    r = orvrig.run('print_bench.exe', '50', timeout=600)
    print(r.out, end='')
    orvrig.end_started()


if __name__ == '__main__':
    main()

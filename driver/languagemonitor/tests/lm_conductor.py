#!/usr/bin/python3
"""Runs the language monitor's harness (orvlm_sim_test.exe) under Wine and
serves its printers. Each line '@sim <request>' the harness prints is a
request, answered with one line on the harness's standard input:

  start N            a printer simulator (model 16, 9600 baud) behind COM N
  silent N           a printer behind COM N that takes every byte and answers none
  stop N             takes the printer away (its pty closes)
  error N BITS       the printer shows these error bits; clear N clears them
  paper-out N ROWS T runs out of paper after ROWS printed rows, back T s later
  labels N           the decoded labels: "<count> <ended>:<rows> ..."
  received N         every byte the printer took from the line, in hex

Other lines are the harness's own output and pass through. Extra arguments
go to the harness; by hand, inside a started rig:
PYTHONPATH=tests/rig /usr/bin/python3 lm_conductor.py --gtest_filter=SimTest.*

Runs in a rig of its own: its COM41 to COM43 meet no other test's, and
several of these run side by side on parts of the cases."""
import os
import subprocess
import sys
import tempfile

import orvrig
from printersim import PrinterSim

WORK = tempfile.mkdtemp(prefix='orvlm_')
PORTS = (41, 42, 43)

printers = {}


def stop(com):
    printer = printers.pop(com, None)
    if printer is not None:
        printer.stop()


def request(words):
    cmd, com = words[0], int(words[1])
    if com not in PORTS:
        return 'error: COM%d is not one of the harness ports' % com
    if cmd in ('start', 'silent'):
        stop(com)
        # Labels end at their end command only: a label the harness writes in
        # parts must not be cut by a pause between the parts.
        printers[com] = PrinterSim(16, com=com, prefix=orvrig.PREFIX, baud=9600, label_timeout=30.0,
                                   silent_after=0 if cmd == 'silent' else None,
                                   log_path=os.path.join(WORK, 'com%d.log' % com)).start()
        return 'ok'
    if cmd == 'stop':
        stop(com)
        return 'ok'
    sim = printers.get(com)
    if sim is None:
        return 'error: no printer on COM%d' % com
    if cmd == 'error':
        sim.set_error(int(words[2], 0))
        return 'ok'
    if cmd == 'clear':
        sim.clear_error()
        return 'ok'
    if cmd == 'paper-out':
        sim.paper_out(after_rows=int(words[2]), recover_after=float(words[3]))
        return 'ok'
    if cmd == 'labels':
        labels = sim.wait_labels(0)
        return ' '.join(['%d' % len(labels)] + ['%s:%d' % (l.ended, len(l.rows)) for l in labels])
    if cmd == 'received':
        return b''.join(rec[4] for rec in list(sim.wire) if rec[3] == 'in').hex()
    return 'error: unknown request %s' % cmd


def main():
    orvrig.own_rig()
    proc = orvrig.start('orvlm_sim_test.exe', '--conductor', *sys.argv[1:], stdin=subprocess.PIPE,
                        stdout=subprocess.PIPE, text=True, bufsize=1)
    try:
        for line in proc.stdout:
            line = line.rstrip('\r\n')
            if not line.startswith('@sim '):
                if line:
                    print(line, flush=True)
                continue
            try:
                answer = request(line[5:].split())
            except Exception as e:  # the harness sees the failure as its answer
                answer = 'error: %s' % e
            proc.stdin.write(answer + '\n')
            proc.stdin.flush()
        return proc.wait()
    finally:
        for com in list(printers):
            stop(com)
        orvrig.end_started()
        print('printer logs in %s' % WORK)


if __name__ == '__main__':
    sys.exit(main())

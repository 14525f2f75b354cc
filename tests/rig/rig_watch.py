#!/usr/bin/python3
"""Ends what a test started once the test itself is gone, however it ended.

ctest ends a test at its time-out with SIGKILL, and only the test's own
process tree: Wine's server and services, and every program Wine starts,
have left that tree (Wine detaches them), so they would run on. The test
starts this watcher detached from itself (its own session, no parent in the
test's tree) and holds the write end of a pipe that is the watcher's input;
when the test's process ends, by any signal or none, the input ends.

    rig_watch.py MARK=VALUE [--prefix P] [--remove DIR] [--unless-told]

The processes to end carry MARK=VALUE in their environment (the test sets
it before it starts anything, and every process inherits it, Wine's too);
watchers are started without the marks, so none ends another.
--prefix: that prefix's Wine server is ended first (with it every Windows
program of the prefix). --remove: a folder to delete last. --unless-told:
a line "done" on the input means the test ended by itself and cleaned up
what it meant to; nothing is ended then.
"""
import os
import signal
import subprocess
import sys
import time

WINESERVER = os.environ.get('WINESERVER', '/usr/lib/wine/wineserver')


def marked(mark):
    """Pids of the processes (not this one) whose environment holds mark."""
    want = mark.encode()
    found = []
    for name in os.listdir('/proc'):
        if not name.isdigit() or int(name) == os.getpid():
            continue
        try:
            with open('/proc/%s/environ' % name, 'rb') as f:
                if want in f.read().split(b'\0'):
                    found.append(int(name))
        except OSError:
            pass
    return found


def end_marked(mark, timeout=20):
    """SIGKILLs every marked process until none is left (a dying Wine
    program may still start one); whether none is left."""
    end = time.monotonic() + timeout
    while True:
        pids = marked(mark)
        if not pids:
            return True
        if time.monotonic() >= end:
            return False
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        time.sleep(0.1)


def clean(mark, prefix, remove):
    if prefix and os.path.isdir(prefix):
        try:
            subprocess.run([WINESERVER, '-k'], env=dict(os.environ, WINEPREFIX=prefix), timeout=30,
                           stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        except subprocess.TimeoutExpired:
            pass
    end_marked(mark)
    if remove:
        subprocess.run(['rm', '-rf', remove])


def main(argv):
    mark, prefix, remove, unless_told = argv[0], None, None, False
    rest = argv[1:]
    while rest:
        opt = rest.pop(0)
        if opt == '--prefix':
            prefix = rest.pop(0)
        elif opt == '--remove':
            remove = rest.pop(0)
        elif opt == '--unless-told':
            unless_told = True
        else:
            sys.exit('rig_watch: unknown argument %s' % opt)
    # A broken terminal or a Ctrl+C at the test's console is not the test
    # ending: only the end of the input is.
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    signal.signal(signal.SIGHUP, signal.SIG_IGN)
    told = b''
    while True:
        chunk = os.read(0, 64)
        if not chunk:
            break
        told += chunk
    if unless_told and told.strip() == b'done':
        return
    clean(mark, prefix, remove)


if __name__ == '__main__':
    main(sys.argv[1:])

#!/usr/bin/python3
"""Runs a Windows test program of the build in a rig of its own: a copy of
the run's prefix with its own Wine server and display. A test whose programs
change what every program of a prefix sees (an administrator file, the
diagnostic switch) then needs no locks against the rest of the run, and its
many short programs do not queue at the run's Wine server.

    in_own_rig.py PROGRAM.exe [ARGS...]  -> the program's exit code
"""
import subprocess
import sys

import orvrig

if __name__ == '__main__':
    orvrig.own_rig()
    sys.exit(subprocess.run([orvrig.WINE] + sys.argv[1:], cwd=orvrig.BIN, stdin=subprocess.DEVNULL).returncode)

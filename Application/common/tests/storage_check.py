#!/usr/bin/python3
"""Host check of the core's compound-file helpers: a file written under Wine
is read with olefile (names, kinds, sizes, bytes); a stream olefile rewrites
in place is read back by the program."""
import os
import subprocess
import sys
import tempfile

import olefile

BIN = os.environ["ORV_BIN"]
WINE = os.environ["ORV_WINE"]
TOOL = os.path.join(BIN, "orvcore_storage_tool.exe")
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    r = subprocess.run([WINE, TOOL] + list(args), cwd=BIN, timeout=120,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0:
        sys.exit("tool %s failed (%d): %s" % (args[0], r.returncode, r.stderr.decode(errors="replace")))
    return r.stdout.decode("utf-8")


def pattern(n, seed):
    return bytes((((i * 31 + seed) ^ (i >> 8)) & 0xFF) for i in range(n))


def win(path):
    return "Z:" + path.replace("/", "\\")


EXPECTED = {
    "Version": b"ORVL\x01\x00\x00\x00",
    "Labels/00001 A B": pattern(100, 1),
    "Labels/\u00dcber gro\u00df": pattern(5000, 2),
    "Labels/Empty": b"",
}

with tempfile.TemporaryDirectory() as tmp:
    path = os.path.join(tmp, "core.ovl")
    run("write", win(path))
    check(olefile.isOleFile(path), "a compound file")
    with olefile.OleFileIO(path) as ole:
        streams = {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}
        storages = ["/".join(p) for p in ole.listdir(streams=False, storages=True)]
        check(storages == ["Labels"], "storages: %r" % storages)
        check(set(streams) == set(EXPECTED), "streams: %r" % sorted(streams))
        for name, data in EXPECTED.items():
            check(streams.get(name) == data, "bytes of %s" % name)
            if name in streams:
                check(ole.get_size(name) == len(data), "size of %s" % name)

    # olefile rewrites one stream in place (same size); the program reads it.
    new = bytes(reversed(pattern(5000, 2)))
    with olefile.OleFileIO(path, write_mode=True) as ole:
        ole.write_stream("Labels/\u00dcber gro\u00df", new)
    lines = [ln.split("\t") for ln in run("dump", win(path)).splitlines()]
    dumped = {p: bytes.fromhex(h) for p, n, h in lines}
    sizes = {p: int(n) for p, n, h in lines}
    EXPECTED["Labels/\u00dcber gro\u00df"] = new
    check(dumped == EXPECTED, "program reads what olefile wrote: %r" % sorted(dumped))
    check(all(sizes[p] == len(d) for p, d in dumped.items()), "sizes in the dump")

if failures:
    sys.exit("%d failure(s)" % len(failures))
print("storage check passed")

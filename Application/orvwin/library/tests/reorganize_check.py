#!/usr/bin/python3
"""Host check of reorganising a label library, driven through library_tool.exe
under Wine and read back with olefile:
 - the deleted labels' elements are gone, their entries free, the file smaller;
 - a library that another process holds, and one on a disk that fills up
   while the copy is written, stay byte for byte as they were and leave no
   temporary file behind."""
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import orvrig  # noqa: E402
from library_check import (boxes, check, element, entries_of, failures, read_all, sha, tool,  # noqa: E402
                           tool_out)
from orvrig import BIN, WINE, win  # noqa: E402

TOOL = orvrig.exe("library_tool.exe")

TEMP = "[_temp_].OVL"


def make(path, n, deleted):
    check(tool("labels", path, str(n)) == 0, "library of %d labels made" % n)
    if deleted:
        check(tool("delete", path, *["Label %d" % i for i in deleted]) == 0, "labels marked deleted")


def result(text):
    lines = [line for line in text.splitlines() if not line.startswith("box ")]
    return lines[-1] if lines else ""


def check_purge(tmp):
    path = os.path.join(tmp, "purge.ovl")
    make(path, 6, [2, 3, 5])
    before = os.path.getsize(path)
    code, out = tool_out(tmp, "reorganize", path)
    check(code == 0 and result(out) == "done" and not boxes(out), "reorganize done without a message: %r" % out)
    check(os.path.getsize(path) < before, "the file is smaller (%d -> %d)" % (before, os.path.getsize(path)))
    check(not os.path.exists(os.path.join(tmp, TEMP)), "no temporary file left")
    streams, storages = read_all(path)
    n, entries = entries_of(streams["Index"])
    kept = {e[0] for e in entries if e[3] & 0x200000}
    check(kept == {"Label 1", "Label 4", "Label 6"}, "labels in use: %r" % kept)
    check(sum(1 for e in entries if e == ("", 0, 0, 0, 0)) == 3, "three entries free: %r" % entries)
    elements = {s.split("/")[1] for s in storages if s.startswith("Labels/")}
    live = {element(e[1], e[0]) for e in entries if e[3] & 0x200000}
    check(elements == live, "only the live labels' elements stay: %r" % elements)


def check_held(tmp):
    path = os.path.join(tmp, "held.ovl")
    make(path, 4, [1])
    digest = sha(path)
    event = "orv_reorg_%d" % os.getpid()
    holder = subprocess.Popen([WINE, TOOL, "hold", win(path), "ro", event], cwd=BIN,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # The holder is a Wine process of its own; give it time to open.
        time.sleep(5)
        check(holder.poll() is None, "the holder runs")
        code, out = tool_out(tmp, "reorganize", path)
        check(result(out) == "failed", "a library held by another process is not reorganised: %r" % out)
        check(sha(path) == digest, "the held library is byte for byte as it was")
        check(not os.path.exists(os.path.join(tmp, TEMP)), "no temporary file beside the held library")
    finally:
        holder.kill()
        holder.wait(timeout=30)


def check_disk_full(tmp):
    mount = os.path.join(tmp, "small")
    os.makedirs(mount)
    source = os.path.join(tmp, "big.ovl")
    make(source, 60, [1])
    size = os.path.getsize(source)
    # Room for the library and a little more, not for a second copy.
    pages = size // 4096 + 4
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % (pages * 4), "tmpfs", mount],
                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
        print("SKIP: a small file system cannot be mounted here; the full-disk case is not checked")
        return
    try:
        path = os.path.join(mount, "full.ovl")
        with open(source, "rb") as f, open(path, "wb") as g:
            g.write(f.read())
        digest = sha(path)
        code, out = tool_out(tmp, "reorganize", path)
        print("full disk:", out.replace("\n", " "))
        check(result(out) == "failed", "a full disk fails the reorganise: %r" % out)
        check(sha(path) == digest, "the library on the full disk is byte for byte as it was")
        check(not os.path.exists(os.path.join(mount, TEMP)), "no temporary file on the full disk")
    finally:
        subprocess.run(["umount", mount])


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as tmp:
        check_purge(tmp)
        check_held(tmp)
        check_disk_full(tmp)
    if failures:
        sys.exit("%d failure(s)" % len(failures))
    print("reorganise host check passed")

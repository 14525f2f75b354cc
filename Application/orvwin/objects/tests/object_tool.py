"""What the objects' host checks share: the Windows tool run under Wine, the
checks list and the EAN/UPC arithmetic of the bar-code engine's own checks."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "barcode", "tests"))
from bc1d_common import Checks, work_dir  # noqa: E402,F401
from bc1d_decode import ean_check, upce_expand  # noqa: E402,F401


def run_tool(*args, timeout=900):
    """orvwin_object_tool.exe with these arguments; its standard output."""
    wine = os.environ.get("ORV_WINE")
    exe = os.path.join(os.environ.get("ORV_BIN", "."), "orvwin_object_tool.exe")
    cmd = ([wine] if wine else []) + [exe] + list(args)
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    if proc.returncode != 0:
        sys.stderr.write(proc.stderr.decode("utf-8", "replace"))
        raise SystemExit("orvwin_object_tool.exe %s failed with %d" % (args[0], proc.returncode))
    return proc.stdout.decode("utf-8").replace("\r\n", "\n")

"""What the objects' host checks share: the Windows tool run in the rig's
prefix, the checks list and the EAN/UPC arithmetic of the bar-code engine's
own checks."""
import os
import sys

import orvrig

sys.path.insert(0, os.path.join(orvrig.SOURCE, "Application", "orvwin", "barcode", "tests"))
from bc1d_common import Checks, work_dir  # noqa: E402,F401
from bc1d_decode import ean_check, upce_expand  # noqa: E402,F401


def run_tool(*args, timeout=900):
    """orvwin_object_tool.exe with these arguments (host paths passed as
    their Windows names); its standard output."""
    return orvrig.tool("orvwin_object_tool.exe", *args, timeout=timeout)

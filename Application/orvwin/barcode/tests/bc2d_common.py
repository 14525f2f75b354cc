"""Helpers of the host checks of the two-dimensional bar-code engine: the
symbols are drawn by BCDRAW.EXE (one Windows process for a whole list) and
read back here: sampled at module centres, or decoded by ZXingReader."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bc1d_common import Checks, load, padded, run_bcdraw, work_dir  # noqa: E402,F401


def pdf417_modules(im, f):
    """Rows of '0'/'1' sampled at the centre of every module and row."""
    across, rows = int(f["across"]), int(f["rows"])
    ext_x, ext_y = int(f["width"]), int(f["height"])
    d = ext_x // across
    out = []
    for i in range(rows):
        y = int((i + 0.5) * ext_y / rows)
        out.append("".join("1" if im.getpixel((int((j + 0.5) * d), y)) == 0 else "0"
                           for j in range(across)))
    return out


def matrix_modules(im, f):
    cols, rows = int(f["cols"]), int(f["rows"])
    dx, dy = int(f["width"]) // cols, int(f["height"]) // rows
    return ["".join("1" if im.getpixel((int((j + 0.5) * dx), int((i + 0.5) * dy))) == 0 else "0"
                    for j in range(cols)) for i in range(rows)]


def maxicode_modules(im, f, border=0):
    """The 33 x 30 hexagon grid sampled at the hexagon centres of the
    one-inch picture (window 2550 + 2q by 2436 + 2q). Cells under the
    bullseye hold no module and read as '0'."""
    q = max(border, 50)
    w, h = 2550 + 2 * q, 2436 + 2 * q
    sx, sy = int(f["width"]) / w, int(f["height"]) / h
    cx, cy = w // 2 - 44, h // 2
    out = []
    for i in range(33):
        row = ""
        for j in range(30):
            x = cx + 88 * (j - 14) + (44 if i % 2 else 0)
            y = cy + 76 * (i - 16)
            if (i % 2 and j == 29) or (x - cx) ** 2 + (y - cy) ** 2 < 400 ** 2:
                row += "0"
                continue
            row += "1" if im.getpixel((int(x * sx), int(y * sy))) == 0 else "0"
        out.append(row)
    return out


def zint_dump(args, data):
    """zint --dump rows as '0'/'1' strings (zint prints them as hex)."""
    proc = subprocess.run(["zint", "--dump", "-d", data] + args,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    rows = []
    for line in proc.stdout.decode("ascii", "replace").splitlines():
        parts = line.split()
        if not parts:
            continue
        rows.append("".join(format(int(x, 16), "0%db" % (4 * len(x))) for x in parts))
    return rows


def same_rows(ours, theirs):
    return len(ours) == len(theirs) and all(t[:len(o)] == o for o, t in zip(ours, theirs))


def zxing(paths, pure=False):
    """{path: (format, bytes)} for every image ZXingReader reads."""
    result = {}
    for k in range(0, len(paths), 200):
        cmd = ["ZXingReader"] + (["-ispure"] if pure else []) + paths[k:k + 200]
        proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
        cur, fmt, data = None, None, None
        lines = proc.stdout.decode("latin-1").splitlines()
        if len(paths[k:k + 200]) == 1:
            lines = ["File:       " + paths[k]] + lines
        for line in lines + ["File: "]:
            if line.startswith("File:"):
                if cur is not None and data is not None:
                    result[cur] = (fmt, data)
                cur, fmt, data = line[5:].strip(), None, None
            elif line.startswith("Bytes:") and data is None:
                data = bytes(int(x, 16) for x in line[6:].split())
            elif line.startswith("Format:"):
                fmt = line[7:].strip()
    return result

"""Helpers of the host checks of the linear bar-code engine: run BCDRAW.EXE
over a list of symbols in one process and read its PBM files back."""
import os
import subprocess
import sys
import tempfile

from PIL import Image


def work_dir(tag):
    base = os.environ.get("ORV_BIN") or tempfile.gettempdir()
    d = tempfile.mkdtemp(prefix=tag + "-", dir=base)
    return d


def escape(data):
    out = []
    for ch in data:
        c = ord(ch)
        if ch == "\\":
            out.append("\\\\")
        elif c < 32 or c >= 127:
            out.append("\\x%02X" % c)
        else:
            out.append(ch)
    return "".join(out)


def run_bcdraw(folder, items):
    """items: list of (name, kind, data, {opt: value}). Returns {name: fields}."""
    lines = []
    for name, kind, data, opts in items:
        path = "Z:" + os.path.join(folder, name + ".pbm")
        fields = [path, kind, escape(data)] + ["%s=%s" % kv for kv in sorted(opts.items())]
        lines.append("\t".join(fields))
    listfile = os.path.join(folder, "list.txt")
    with open(listfile, "w", encoding="latin-1", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    wine = os.environ.get("ORV_WINE")
    exe = os.path.join(os.environ.get("ORV_BIN", "."), "BCDRAW.EXE")
    cmd = ([wine] if wine else []) + [exe, "-list", "Z:" + listfile]
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=600)
    if proc.returncode != 0:
        sys.stderr.write(proc.stderr.decode("latin-1", "replace"))
        raise SystemExit("BCDRAW.EXE failed with %d" % proc.returncode)
    results = {}
    for line in proc.stdout.decode("latin-1").splitlines():
        parts = line.strip().split(" ")
        if not parts or not parts[0].startswith("Z:"):
            continue
        name = os.path.splitext(os.path.basename(parts[0][2:]))[0]
        fields = {}
        for p in parts[1:]:
            if "=" in p:
                k, v = p.split("=", 1)
                fields[k] = v
        fields["pbm"] = parts[0][2:]
        results[name] = fields
    missing = [i[0] for i in items if i[0] not in results]
    if missing:
        raise SystemExit("BCDRAW.EXE gave no result for %s" % missing[:5])
    return results


def load(path):
    return Image.open(path).convert("1")


def dark(im, x, y):
    return im.getpixel((x, y)) == 0


def row(im, x0, y, count):
    return "".join("1" if dark(im, x, y) else "0" for x in range(x0, x0 + count))


def origin(fields, dpi):
    return dpi * int(fields["left"]) // 2540, dpi * int(fields["top"]) // 2540


def padded(im, quiet_x, quiet_y):
    """The image with white quiet zones added around it (the drawing itself
    is left as it is)."""
    out = Image.new("1", (im.size[0] + 2 * quiet_x, im.size[1] + 2 * quiet_y), 1)
    out.paste(im, (quiet_x, quiet_y))
    return out


class Checks:
    def __init__(self):
        self.failures = []
        self.count = 0

    def check(self, ok, message):
        self.count += 1
        if not ok:
            self.failures.append(message)

    def finish(self, what):
        if self.failures:
            for f in self.failures[:40]:
                print("FAIL:", f)
            print("%d of %d %s checks failed" % (len(self.failures), self.count, what))
            sys.exit(1)
        print("%d %s checks passed" % (self.count, what))

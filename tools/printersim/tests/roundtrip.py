#!/usr/bin/python3
"""Checks the random labels written by orvwin_printstream_cases: every stream
is decoded by the simulator's decoder and compared with the label that the
bitmap and the job settings say is printed.

usage: roundtrip.py CASE_FOLDER PART PARTS
"""
import os
import struct
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
from printersim.decoder import decode_stream  # noqa: E402

HEADER = struct.Struct('<iiIiiiiIHHHBBiiiI')
BAD_MODEL = 1103


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def indent_dots(model, head, setup_flags, dpm, margin, indent_mm, n):
    """Where the printer starts a row, in its own dots."""
    m = margin + 8 * indent_mm
    if m < 0:
        m = 0
    if not setup_flags & 0x200:
        m -= 96
    if m > 0 and m + 8 * n > head - 1:
        m = max(head - 1 - 8 * n, 0)
    if model == 8:
        return max(m, 0)              # 8 x millimetres + dot remainder
    if model in (16, 64, 0x800):
        return min(max(m, 0), 191)
    if model in (0x4000, 0x8000):
        scale = f32(f32(f32(f32(dpm) / f32(1000.0)) * f32(25.4)) / f32(203.2))
        return min(int(f32(max(m, 0) * scale)), 255)
    return min(max(m, 0), 255)


def feed_rows(model, dpm, mm):
    """Blank dot rows for mm millimetres of paper at the model's resolution:
    8 a millimetre at 203 dpi, dots per metre / 1000 on the 300-dpi models."""
    per_metre = (dpm or 11811) if model in (0x4000, 0x8000) else 8000
    return (mm * per_metre + 500) // 1000


def printer_rows(bits, w, h, turn, turned):
    """The printer rows of the bitmap, as '0'/'1' strings with '1' = dot."""
    stride = (w + 7) // 8
    full = (1 << (8 * stride)) - 1
    rows = []
    for y in range(h):
        v = int.from_bytes(bits[y * stride:(y + 1) * stride], 'big') ^ full
        rows.append(format(v, '0%db' % (8 * stride))[:w])
    if turn:
        rows = [r[::-1] for r in reversed(rows)]
    if not turned:
        w8 = 8 * (w // 8)
        return [r[:w8] for r in rows], w // 8
    n = h // 8
    h8 = 8 * n
    w8 = 8 * (w // 8)
    if n == 0:
        return ['' for _ in range(w8)], 0
    bottom_up = rows[h8 - 1::-1] if h8 else []
    cols = [''.join(c) for c in zip(*[r[:w8] for r in bottom_up])]
    return cols, n


def expected_rows(hd, bits):
    (model, head, setup_flags, dpm, darkness, margin, lead_margin, job_flags,
     offset_y, indent, label_flags, lpt, _pad, w, h, rc, slen) = hd
    portrait = bool(job_flags & 1)
    rotate = bool(label_flags & 2)
    rows, n = printer_rows(bits, w, h, bool(label_flags & 0x100), portrait == rotate)
    x = indent_dots(model, head, setup_flags, dpm, margin, indent, n)
    out = ['0' * head] * feed_rows(model, dpm, offset_y + lead_margin)
    overrun = False
    placed = []
    for r in rows:
        line = '0' * x + r
        if len(line) > head:
            if '1' in line[head:]:
                overrun = True
            line = line[:head]
        placed.append(line + '0' * (head - len(line)))
    last = max((i for i, r in enumerate(rows) if '1' in r), default=-1)
    if label_flags & 0x400:
        out += placed + ['0' * head] * feed_rows(model, dpm, 8)
    else:
        out += placed[:last + 1]
    return out, overrun


def check_case(hd, bits, stream):
    (model, head, setup_flags, dpm, darkness, margin, lead_margin, job_flags,
     offset_y, indent, label_flags, lpt, _pad, w, h, rc, slen) = hd
    if model not in (8, 16, 32, 64, 128, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000):
        if rc != BAD_MODEL or slen:
            return 'old model %d: rc %d, %d stream bytes' % (model, rc, slen)
        return None
    if rc:
        return 'conversion failed with %d' % rc
    if bool(lpt) != (stream[:10] == bytes(10)):
        return 'LPT lead-in is %r for lpt=%d' % (stream[:10], lpt)
    labels = decode_stream(stream, model, head)
    if len(labels) != 1:
        return '%d labels decoded' % len(labels)
    lab = labels[0]
    want_end = 'eof' if label_flags & 0x1C00 else 'end'
    if lab.ended != want_end:
        return 'label ended %s, expected %s' % (lab.ended, want_end)
    want_density = None if model == 0x400 else max(-5, min(5, darkness))
    if lab.density != want_density:
        return 'density %r, expected %r' % (lab.density, want_density)
    want_fine = [True, False] if (job_flags & 2) and model > 8 else []
    if lab.fine != want_fine:
        return 'fine mode %r, expected %r' % (lab.fine, want_fine)
    want, overrun = expected_rows(hd, bits)
    if lab.overrun != overrun:
        return 'overrun %s, expected %s' % (lab.overrun, overrun)
    if lab.rows != want:
        for i, (a, b) in enumerate(zip(lab.rows, want)):
            if a != b:
                return 'row %d differs:\n got  %s\n want %s' % (i, a, b)
        return '%d rows decoded, %d expected' % (len(lab.rows), len(want))
    return None


def main():
    folder, part, parts = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    path = os.path.join(folder, 'part%d.bin' % part)
    data = open(path, 'rb').read()
    t0 = time.time()
    pos = count = failed = 0
    while pos < len(data):
        hd = HEADER.unpack_from(data, pos)
        pos += HEADER.size
        w, h, slen = hd[13], hd[14], hd[16]
        nb = ((w + 7) // 8) * h
        bits = data[pos:pos + nb]
        pos += nb
        stream = data[pos:pos + slen]
        pos += slen
        err = check_case(hd, bits, stream)
        if err:
            failed += 1
            if failed <= 5:
                print('case %d (model 0x%X, %dx%d, job flags %d, label flags 0x%X, margin %d): %s'
                      % (count * parts + part, hd[0], w, h, hd[7], hd[10], hd[5], err))
        count += 1
    print('%d streams decoded in %.1f s' % (count, time.time() - t0))
    print('%d passed, %d failed' % (count - failed, failed))
    return 1 if failed or count == 0 else 0


if __name__ == '__main__':
    sys.exit(main())

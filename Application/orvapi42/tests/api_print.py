#!/usr/bin/python3
"""The label printing API end to end: APIDEMO.EXE, a C program that includes
only orvapi42.h, prints through ORVAPI42 and the real ORVLIB, ORVBC32 and
ORVPRINT (installed in the prefix's C:\\windows\\Kalto) to a simulated printer
behind a COM port (tools/printersim) and to a parallel port that is a file.
The label the printer receives must equal the program's own plain-GDI
drawing of it outside the bar codes, and every bar code in it must decode."""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import traceback

SOURCE = os.environ.get('ORV_SOURCE', os.path.join(os.path.dirname(__file__), '../../..'))
sys.path.insert(0, os.path.join(SOURCE, 'tools', 'printersim'))
from printersim import PrinterSim, decode_stream  # noqa: E402

import zxingcpp  # noqa: E402
from PIL import Image, ImageOps  # noqa: E402

WINE = os.environ['ORV_WINE']
BIN = os.environ['ORV_BIN']
PREFIX = os.environ['WINEPREFIX']
WORK = tempfile.mkdtemp(prefix='orvapi42_')
KALTO = os.path.join(PREFIX, 'drive_c', 'windows', 'Kalto')
CATALOGUE = os.path.join(PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer', 'OrvLabels.xml')
COM_PRINTER, COM_SILENT = 46, 47
MODEL = 32
LABEL = 60  # 50 x 38 mm: print area 48 x 30 mm -> 240 x 384 dots at orientation 0

ZXING = {'Code39': zxingcpp.BarcodeFormat.Code39, 'Code128': zxingcpp.BarcodeFormat.Code128,
         'EAN13': zxingcpp.BarcodeFormat.EAN13, 'DataMatrix': zxingcpp.BarcodeFormat.DataMatrix,
         'Codabar': zxingcpp.BarcodeFormat.Codabar}


def win(path):
    return 'Z:' + os.path.abspath(path).replace('/', '\\')


def label_code(first, second, option=False):
    """A label-type code group, from its definition: four symbols of a
    32-letter alphabet, the second one checking the other three."""
    alphabet = '0123456789ABCDFGHJKLMNPQRSTVWXYZ'
    v = first | (second << 6) | ((1 << 14) if option else 0)
    s0, s2, s3 = (v >> 10) & 31, (v >> 5) & 31, v & 31
    return alphabet[s0] + alphabet[(s0 + s2 + s3) % 10] + alphabet[s2] + alphabet[s3]


def write_catalogue():
    os.makedirs(os.path.dirname(CATALOGUE), exist_ok=True)
    text = ('\ufeff<?xml version="1.0"?>\r\n<ORV_Config version="1.0">\r\n'
            '   <LabelTypes locale="ENU">\r\n'
            '      <Type%04d>%s;0;API demo</Type%04d>\r\n'
            '   </LabelTypes>\r\n</ORV_Config>\r\n') % (LABEL, label_code(50, 38), LABEL)
    with open(CATALOGUE, 'wb') as f:
        f.write(text.encode('utf-16-le'))


def install_modules():
    os.makedirs(KALTO, exist_ok=True)
    for name in ('ORVLIB.DLL', 'ORVBC32.DLL', 'ORVPRINT.DLL', 'ORVUTIL.DLL'):
        shutil.copyfile(os.path.join(BIN, name), os.path.join(KALTO, name))


def run_demo(port, folder):
    os.makedirs(folder, exist_ok=True)
    p = subprocess.run([WINE, os.path.join(BIN, 'APIDEMO.EXE'), str(MODEL), port, str(LABEL), win(folder)],
                       cwd=BIN, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)
    out = p.stdout.decode('latin-1')
    assert p.returncode == 0, 'APIDEMO ended with %d: %s' % (p.returncode, out)
    # Lines "print=1 error=0": {'print': {'print': '1', 'error': '0'}, ...}
    fields = {}
    for line in out.splitlines():
        if '=' in line:
            fields[line.split('=', 1)[0]] = dict(p.split('=', 1) for p in line.split() if '=' in p)
    return fields, out


def outcome(fields, what):
    """(result, error code) of one call the program reports."""
    f = fields.get(what, {})
    return int(f.get(what, -999)), int(f.get('error', -999))


def read_pbm(path):
    img = Image.open(path).convert('1')
    w, h = img.size
    px = img.load()
    return [[px[x, y] == 0 for x in range(w)] for y in range(h)]


def label_bitmap(label, width, height):
    """The label bitmap the printer saw: at orientation 0 each printed row is
    one bitmap column, its dots the bitmap's rows from the bottom up."""
    rows = label.rows
    assert len(rows) <= width, 'the label has %d rows, the bitmap %d columns' % (len(rows), width)
    img = [[False] * width for _ in range(height)]
    for x, row in enumerate(rows):
        assert '1' not in row[:label.indent] and '1' not in row[label.indent + height:], \
            'dots outside the bitmap in row %d' % x
        for d in range(height):
            if row[label.indent + d] == '1':
                img[height - 1 - d][x] = True
    return img


def barcodes(folder):
    out = []
    for line in open(os.path.join(folder, 'barcodes.txt'), encoding='latin-1').read().splitlines():
        x, y, w, h, kind, data = line.split('\t')
        out.append((int(x), int(y), int(w), int(h), kind, data))
    return out


def check_label(img, folder):
    ref = read_pbm(os.path.join(folder, 'reference.pbm'))
    assert len(ref) == len(img) and len(ref[0]) == len(img[0]), 'reference and label differ in size'
    codes = barcodes(folder)
    masked = set()
    for x, y, w, h, _, _ in codes:
        masked.update((cx, cy) for cx in range(x, x + w) for cy in range(y, y + h))
    diff = [(x, y) for y in range(len(ref)) for x in range(len(ref[0]))
            if (x, y) not in masked and ref[y][x] != img[y][x]]
    assert not diff, '%d dots differ from the reference, first at %s' % (len(diff), diff[:5])
    assert sum(map(sum, ref)) > 500, 'the reference is nearly empty'
    image = Image.new('L', (len(img[0]), len(img)), 255)
    px = image.load()
    for y, row in enumerate(img):
        for x, dark in enumerate(row):
            if dark:
                px[x, y] = 0
    for x, y, w, h, kind, data in codes:
        crop = ImageOps.expand(image.crop((x, y, x + w, y + h)), border=30, fill=255)
        found = zxingcpp.read_barcodes(crop, formats=ZXING[kind])
        texts = [r.text for r in found]
        want = {'EAN13': {data + '7'}, 'Codabar': {data, data[1:-1]}}.get(kind, {data})
        assert len(texts) == 1 and texts[0] in want, '%s %r read as %r' % (kind, data, texts)
    image.save(os.path.join(folder, 'received.png'))


# ---------------------------------------------------------------- scenarios

def test_com_port_label_equals_the_drawing_and_decodes():
    folder = os.path.join(WORK, 'com')
    with PrinterSim(MODEL, com=COM_PRINTER, prefix=PREFIX, baud=9600, out_dir=folder,
                    log_path=os.path.join(folder, 'sim.log')) as sim:
        os.makedirs(folder, exist_ok=True)
        result, out = run_demo('COM%d' % COM_PRINTER, folder)
        assert outcome(result, 'print') == (1, 0), out
        assert outcome(result, 'text') == (1, 0), out
        assert result['getdc'] == {'getdc': 'null'}, out
        labels = sim.wait_labels(2, timeout=60)
        assert len(labels) == 2, 'the printer received %d labels' % len(labels)
        check_label(label_bitmap(labels[0], 240, 384), folder)
        assert labels[0].ended == 'end'
        # The text runs on continuous media, without an end-of-label command.
        text = labels[1]
        assert text.ended != 'end' and text.printed_rows > 10, (text.ended, text.printed_rows)
    return labels[0]


class FifoPort:
    """A parallel port that is a FIFO: every job written to it, in order."""

    def __init__(self, path):
        self.path = path
        self.data = bytearray()
        self.stop = False
        os.mkfifo(path)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while not self.stop:
            with open(self.path, 'rb') as f:  # waits for the next writer
                self.data += f.read()

    def close(self):
        self.stop = True
        with open(self.path, 'wb'):  # wakes the reader
            pass
        self.thread.join(10)
        os.remove(self.path)


def test_parallel_port_gets_the_same_label(com_label):
    folder = os.path.join(WORK, 'lpt')
    os.makedirs(folder, exist_ok=True)
    link = os.path.join(PREFIX, 'dosdevices', 'lpt7')
    if os.path.lexists(link):
        os.remove(link)
    port = FifoPort(os.path.join(folder, 'lpt7'))
    os.symlink(port.path, link)
    try:
        result, out = run_demo('LPT7', folder)
    finally:
        os.remove(link)
        port.close()
    assert outcome(result, 'print') == (1, 0), out
    data = bytes(port.data)
    assert data.startswith(b'\0' * 10), 'no leading zeros for the parallel port'
    labels = decode_stream(data, MODEL)
    assert len(labels) == 2 and labels[0].rows == com_label.rows, 'the parallel label differs'


def test_printer_errors_reach_the_caller():
    folder = os.path.join(WORK, 'errors')
    # Paper out: the status answer refuses the job before any label is sent.
    with PrinterSim(MODEL, com=COM_PRINTER, prefix=PREFIX, baud=9600) as sim:
        sim.set_error(0x01)
        result, out = run_demo('COM%d' % COM_PRINTER, folder)
        assert outcome(result, 'print') == (0, -109), out
        sim.wait_idle(quiet=0.5, timeout=10)
        assert not sim.labels, 'a label was printed while out of paper'
    # A printer at another speed does not answer at 9600 baud.
    with PrinterSim(MODEL, com=COM_SILENT, prefix=PREFIX, baud=38400) as sim:
        result, out = run_demo('COM%d' % COM_SILENT, folder)
        assert outcome(result, 'print') == (0, -108), out
    # No port behind the name.
    link = os.path.join(PREFIX, 'dosdevices', 'com%d' % COM_SILENT)
    if os.path.lexists(link):
        os.remove(link)
    result, out = run_demo('COM%d' % COM_SILENT, folder)
    assert outcome(result, 'print') == (0, -106), out


def main():
    saved = open(CATALOGUE, 'rb').read() if os.path.exists(CATALOGUE) else None
    failures = 0
    try:
        install_modules()
        write_catalogue()
        com_label = None
        for name, call in (('com', test_com_port_label_equals_the_drawing_and_decodes),
                           ('lpt', lambda: test_parallel_port_gets_the_same_label(com_label)),
                           ('errors', test_printer_errors_reach_the_caller)):
            try:
                got = call()
                if name == 'com':
                    com_label = got
                print('PASS', name)
            except Exception:
                failures += 1
                print('FAIL', name)
                traceback.print_exc()
                if name == 'com':
                    break
    finally:
        if saved is None:
            if os.path.exists(CATALOGUE):
                os.remove(CATALOGUE)
        else:
            with open(CATALOGUE, 'wb') as f:
                f.write(saved)
    if not failures:
        shutil.rmtree(WORK, ignore_errors=True)
    else:
        print('work folder kept:', WORK)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())

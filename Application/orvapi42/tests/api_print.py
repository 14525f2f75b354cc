#!/usr/bin/python3
"""The label printing API end to end: APIDEMO.EXE, a C program that includes
only orvapi42.h, prints through ORVAPI42 and the real ORVLIB, ORVBC32 and
ORVPRINT (installed in the prefix's C:\\windows\\Kalto) to a simulated printer
behind a COM port (tools/printersim) and to a parallel port that is a FIFO.
The label the printer receives must equal the program's own plain-GDI
drawing of it outside the bar codes, and every bar code in it must decode.

The check runs in a rig of its own (a copy of the run's prefix), so its
module folder, catalogue and ports are its own."""
import os
import shutil
import tempfile
import threading
import unittest

import orvrig
import zxingcpp
from PIL import Image, ImageOps
from printersim import PrinterSim, decode_stream

WORK = tempfile.mkdtemp(prefix='orvapi42_')
COM_PRINTER, COM_SILENT = 46, 47
MODEL = 32
LABEL = 60  # 50 x 38 mm: print area 48 x 30 mm -> 240 x 384 dots at orientation 0

ZXING = {'Code39': zxingcpp.BarcodeFormat.Code39, 'Code128': zxingcpp.BarcodeFormat.Code128,
         'EAN13': zxingcpp.BarcodeFormat.EAN13, 'DataMatrix': zxingcpp.BarcodeFormat.DataMatrix,
         'Codabar': zxingcpp.BarcodeFormat.Codabar}


def label_code(first, second, option=False):
    """A label-type code group, from its definition: four symbols of a
    32-letter alphabet, the second one checking the other three."""
    alphabet = '0123456789ABCDFGHJKLMNPQRSTVWXYZ'
    v = first | (second << 6) | ((1 << 14) if option else 0)
    s0, s2, s3 = (v >> 10) & 31, (v >> 5) & 31, v & 31
    return alphabet[s0] + alphabet[(s0 + s2 + s3) % 10] + alphabet[s2] + alphabet[s3]


def set_up_prefix():
    """The modules in the Kalto folder and the demo's label type in the
    suite's catalogue, written as the configuration store writes it."""
    kalto = os.path.join(orvrig.PREFIX, 'drive_c', 'windows', 'Kalto')
    os.makedirs(kalto, exist_ok=True)
    for name in ('ORVLIB.DLL', 'ORVBC32.DLL', 'ORVPRINT.DLL', 'ORVUTIL.DLL'):
        shutil.copyfile(orvrig.exe(name), os.path.join(kalto, name))
    catalogue = os.path.join(orvrig.PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer', 'OrvLabels.xml')
    os.makedirs(os.path.dirname(catalogue), exist_ok=True)
    text = ('\ufeff<?xml version="1.0"?>\r\n<ORV_Config version="1.0">\r\n'
            '   <LabelTypes locale="ENU">\r\n'
            '      <Type%04d>%s;0;API demo</Type%04d>\r\n'
            '   </LabelTypes>\r\n</ORV_Config>\r\n') % (LABEL, label_code(50, 38), LABEL)
    with open(catalogue, 'wb') as f:
        f.write(text.encode('utf-16-le'))


def link_port(name, target):
    link = os.path.join(orvrig.PREFIX, 'dosdevices', name)
    if os.path.lexists(link):
        os.unlink(link)
    if target:
        os.symlink(target, link)
    return link


def run_demo(port, folder, model=MODEL):
    """Runs the demo; {'print': (result, error), 'text': (...), 'getdc': ...}."""
    os.makedirs(folder, exist_ok=True)
    r = orvrig.run('APIDEMO.EXE', model, port, LABEL, folder)
    assert r.rc == 0, 'APIDEMO: %s' % r
    got = {}
    for line in r.out.splitlines():
        fields = dict(p.split('=', 1) for p in line.split() if '=' in p)
        if 'print' in fields or 'text' in fields:
            what = 'print' if 'print' in fields else 'text'
            got[what] = (int(fields[what]), int(fields['error']))
        elif 'getdc' in fields:
            got['getdc'] = fields['getdc']
    return got, r


def write_configuration(printers):
    """The suite's configuration with these installed printers: (name, port,
    model, speed index or None), as the configuration store writes it."""
    users = os.path.join(orvrig.PREFIX, 'drive_c', 'users')
    for user in os.listdir(users):
        private = os.path.join(users, user, 'AppData', 'Roaming', 'Orvane Printer', 'OrvConfig.xml')
        if os.path.exists(private):
            os.unlink(private)
    path = os.path.join(orvrig.PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer', 'OrvConfig.xml')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    text = '\ufeff<?xml version="1.0"?>\r\n<ORV_Config version="1.0">\r\n'
    for name, port, model, speed in printers:
        text += '   <InstalledPrinter name="%s">\r\n      <Port>%s</Port>\r\n' % (name, port)
        text += '      <PrinterType>%d</PrinterType>\r\n' % model
        if speed is not None:
            text += '      <Speed>%d</Speed>\r\n' % speed
        text += '   </InstalledPrinter>\r\n'
    text += '</ORV_Config>\r\n'
    with open(path, 'wb') as f:
        f.write(text.encode('utf-16-le'))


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


class ApiPrint(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        set_up_prefix()

    def assertLabelIsTheDrawing(self, img, folder):
        ref = read_pbm(os.path.join(folder, 'reference.pbm'))
        self.assertEqual((len(ref), len(ref[0])), (len(img), len(img[0])), 'reference and label differ in size')
        codes = barcodes(folder)
        masked = set()
        for x, y, w, h, _, _ in codes:
            masked.update((cx, cy) for cx in range(x, x + w) for cy in range(y, y + h))
        diff = [(x, y) for y in range(len(ref)) for x in range(len(ref[0]))
                if (x, y) not in masked and ref[y][x] != img[y][x]]
        self.assertFalse(diff, '%d dots differ from the reference, first at %s' % (len(diff), diff[:5]))
        self.assertGreater(sum(map(sum, ref)), 500, 'the reference is nearly empty')
        image = Image.new('L', (len(img[0]), len(img)), 255)
        px = image.load()
        for y, row in enumerate(img):
            for x, dark in enumerate(row):
                if dark:
                    px[x, y] = 0
        image.save(os.path.join(folder, 'received.png'))
        for x, y, w, h, kind, data in codes:
            crop = ImageOps.expand(image.crop((x, y, x + w, y + h)), border=30, fill=255)
            texts = [r.text for r in zxingcpp.read_barcodes(crop, formats=ZXING[kind])]
            want = {'EAN13': {data + '7'}, 'Codabar': {data, data[1:-1]}}.get(kind, {data})
            self.assertTrue(len(texts) == 1 and texts[0] in want, '%s %r read as %r' % (kind, data, texts))

    def print_to_the_simulator(self, folder):
        """The demo against the printer on COM46: both its labels, decoded."""
        with PrinterSim(MODEL, com=COM_PRINTER, prefix=orvrig.PREFIX, baud=9600, out_dir=folder,
                        log_path=os.path.join(folder, 'sim.log')) as sim:
            got, r = run_demo('COM%d' % COM_PRINTER, folder)
            self.assertEqual((1, 0), got.get('print'), r)
            self.assertEqual((1, 0), got.get('text'), r)
            self.assertEqual('null', got.get('getdc'), r)
            return sim.wait_labels(2, timeout=60)

    def test_com_port_label_equals_the_drawing_and_decodes(self):
        folder = os.path.join(WORK, 'com')
        labels = self.print_to_the_simulator(folder)
        self.assertEqual(2, len(labels), 'labels the printer received')
        self.assertEqual('end', labels[0].ended)
        self.assertLabelIsTheDrawing(label_bitmap(labels[0], 240, 384), folder)
        # The text runs on continuous media, without an end-of-label command.
        self.assertNotEqual('end', labels[1].ended)
        self.assertGreater(labels[1].printed_rows, 10)

    def test_parallel_port_gets_the_same_label(self):
        com = self.print_to_the_simulator(os.path.join(WORK, 'com-for-lpt'))
        folder = os.path.join(WORK, 'lpt')
        os.makedirs(folder, exist_ok=True)
        port = FifoPort(os.path.join(folder, 'lpt7'))
        link_port('lpt7', port.path)
        try:
            got, r = run_demo('LPT7', folder)
        finally:
            link_port('lpt7', None)
            port.close()
        self.assertEqual((1, 0), got.get('print'), r)
        data = bytes(port.data)
        self.assertTrue(data.startswith(b'\0' * 10), 'no leading zeros for the parallel port')
        labels = decode_stream(data, MODEL)
        self.assertEqual(2, len(labels))
        self.assertEqual(com[0].rows, labels[0].rows, 'the parallel label differs')

    def test_printer_runs_at_the_speed_the_configuration_records(self):
        """A model 128 printer at the speed the suite's configuration records
        for it on that port, or, with none recorded there, at its model's
        default speed (57600): both labels arrive."""
        folder = os.path.join(WORK, 'speed')
        os.makedirs(folder, exist_ok=True)
        port = 'COM%d' % COM_SILENT
        cases = [
            ([('Orvane Printer B1, ' + port, port, 128, 2), ('Other', 'COM3', 128, 4)], 38400),
            ([('On another port', 'COM3', 128, 2)], 57600),
        ]
        try:
            for printers, baud in cases:
                with self.subTest(baud=baud):
                    write_configuration(printers)
                    with PrinterSim(128, com=COM_SILENT, prefix=orvrig.PREFIX, baud=baud,
                                    log_path=os.path.join(folder, 'sim-%d.log' % baud)) as sim:
                        got, r = run_demo(port, folder, 128)
                        self.assertEqual((1, 0), got.get('print'), r)
                        self.assertEqual((1, 0), got.get('text'), r)
                        self.assertEqual(2, len(sim.wait_labels(2, timeout=60)))
        finally:
            write_configuration([])

    def test_printer_errors_reach_the_caller(self):
        folder = os.path.join(WORK, 'errors')
        # Paper out: the status answer refuses the job before any label is sent.
        with PrinterSim(MODEL, com=COM_PRINTER, prefix=orvrig.PREFIX, baud=9600) as sim:
            sim.set_error(0x01)
            got, r = run_demo('COM%d' % COM_PRINTER, folder)
            self.assertEqual((0, -109), got.get('print'), r)
            sim.wait_idle(quiet=0.5, timeout=10)
            self.assertFalse(sim.labels, 'a label was printed while out of paper')
        # A printer at another speed does not answer at 9600 baud.
        with PrinterSim(MODEL, com=COM_SILENT, prefix=orvrig.PREFIX, baud=38400):
            got, r = run_demo('COM%d' % COM_SILENT, folder)
            self.assertEqual((0, -108), got.get('print'), r)
        # No port behind the name.
        link_port('com%d' % COM_SILENT, None)
        got, r = run_demo('COM%d' % COM_SILENT, folder)
        self.assertEqual((0, -106), got.get('print'), r)


if __name__ == '__main__':
    orvrig.own_rig()
    try:
        orvrig.main()
    except SystemExit as done:
        if not done.code:
            shutil.rmtree(WORK, ignore_errors=True)  # kept for a look when a check fails
        raise

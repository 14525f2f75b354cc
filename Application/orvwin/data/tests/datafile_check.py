"""Data files against fixtures made here on the host: files written in
cp1252 and UTF-8 by Python's own codecs are read by the suite's readers, and
what the suite writes equals, byte for byte, what Python writes for the same
records (CSV: every field quoted, quotes doubled, CR LF; text: one line a
field, a blank line after each record)."""
import os
import shutil
import tempfile
import time
import unittest

import orvrig

CSV_UTF8, CSV_ANSI, TEXT_UTF8, TEXT_ANSI = 4, 5, 6, 7
CODEC = {CSV_UTF8: 'utf-8', CSV_ANSI: 'cp1252', TEXT_UTF8: 'utf-8', TEXT_ANSI: 'cp1252'}

RECORDS = [
    ['Zoë Müller', 'Straße 5', '€ 12,50', 'say "hi"'],
    ['François', '', 'Öl; Ärger', 'Œuvre – Š'],
    ['plain', 'x,y;z'],
]
TEXT_RECORDS = [[f for f in r if f] for r in RECORDS]  # a blank line ends a text record


def unescape(field):
    """A dump's field: CR, LF and the backslash are written \\r, \\n and \\\\."""
    out, i = [], 0
    while i < len(field):
        if field[i] == '\\' and i + 1 < len(field):
            out.append({'r': '\r', 'n': '\n'}.get(field[i + 1], field[i + 1]))
            i += 2
        else:
            out.append(field[i])
            i += 1
    return ''.join(out)


def csv_bytes(records, codec):
    lines = [','.join('"' + f.replace('"', '""') + '"' for f in r) for r in records]
    return ''.join(l + '\r\n' for l in lines).encode(codec)


def text_bytes(records, codec):
    return ''.join(''.join(f + '\r\n' for f in r) + '\r\n' for r in records).encode(codec)


class DataFiles(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='datafile-')
        self.addCleanup(shutil.rmtree, self.dir, True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, kind, data):
        records, boxes = self.read_told(kind, data)
        self.assertEqual(boxes, [])
        return records

    def read_told(self, kind, data):
        """The records read and the boxes that told what the reading met
        (id, text), as a road shows them."""
        src = self.path('in-%d' % kind)
        with open(src, 'wb') as f:
            f.write(data)
        dump = self.path('dump-%d' % kind)
        ran = orvrig.run('DATAFILE_TOOL.EXE', 'read', kind, src, dump)
        self.assertEqual(ran.rc, 0, ran)
        with open(dump, 'rb') as f:
            lines = f.read().decode('utf-8').split('\n')[:-1]
        boxes = [tuple(l[5:].split(' ', 1)) for l in lines if l.startswith('!box ')]
        records = [[unescape(f) for f in l.split('\x1f')] for l in lines if not l.startswith('!box ')]
        return records, [(int(i), t) for i, t in boxes]

    def write(self, kind, records):
        src = self.path('list-%d' % kind)
        with open(src, 'wb') as f:
            f.write('\n'.join('\x1f'.join(r) for r in records).encode('utf-8'))
        out = self.path('out-%d' % kind)
        ran = orvrig.run('DATAFILE_TOOL.EXE', 'write', kind, src, out)
        self.assertEqual(ran.rc, 0, ran)
        with open(out, 'rb') as f:
            return f.read()

    def test_csv_written_byte_exact(self):
        for kind in (CSV_UTF8, CSV_ANSI):
            with self.subTest(kind=kind):
                self.assertEqual(self.write(kind, RECORDS), csv_bytes(RECORDS, CODEC[kind]))

    def test_text_written_byte_exact(self):
        for kind in (TEXT_UTF8, TEXT_ANSI):
            with self.subTest(kind=kind):
                self.assertEqual(self.write(kind, TEXT_RECORDS), text_bytes(TEXT_RECORDS, CODEC[kind]))

    def test_csv_fixtures_read(self):
        for kind in (CSV_UTF8, CSV_ANSI):
            with self.subTest(kind=kind):
                got = self.read(kind, csv_bytes(RECORDS, CODEC[kind]))
                self.assertEqual([r[1:] for r in got], RECORDS)
        # A UTF-8 byte-order mark is not part of the first field, and LF alone ends a line.
        got = self.read(CSV_UTF8, '\ufeffZoë;"a;b"\nx;y\n'.encode('utf-8'))
        self.assertEqual([r[1:] for r in got], [['Zoë', 'a;b'], ['x', 'y']])

    def test_text_fixtures_read(self):
        for kind in (TEXT_UTF8, TEXT_ANSI):
            with self.subTest(kind=kind):
                got = self.read(kind, text_bytes(TEXT_RECORDS, CODEC[kind]))
                self.assertEqual([r[1:] for r in got], TEXT_RECORDS)
                self.assertEqual([r[0] for r in got], [r[0] for r in TEXT_RECORDS])
        fixture = '[swap on]\r\n>>Zoë Ann Müller\r\nStraße 5\r\n'.encode('cp1252')
        self.assertEqual(self.read(TEXT_ANSI, fixture), [['Müller, Zoë Ann', 'Müller, Zoë Ann', 'Straße 5']])
        # A byte-order mark makes a file chosen as ANSI read as UTF-8.
        bom = '\ufeffÉté\r\nx\r\n'.encode('utf-8')
        self.assertEqual(self.read(TEXT_ANSI, bom), [['Été', 'Été', 'x']])

    def test_a_stray_quote_closed_lines_later_is_told(self):
        # An address with an opening quote on line 4, an inch mark on line 11.
        lines = ['Name,City', 'Ann,Oslo', 'Bob,Rome', 'Smith,"Apt 5,Town', 'Cy,Bern', 'Dee,Gent', 'Ed,Linz',
                 'Flo,Graz', 'Gus,Wien', 'Hal,Kiel', 'Jones,TV 27",Oslo', 'Kim,Riga', 'Lou,Bonn', 'Mia,Lyon']
        records, boxes = self.read_told(CSV_ANSI, ''.join(l + '\r\n' for l in lines).encode('cp1252'))
        self.assertEqual([r[1] for r in records], ['Name', 'Ann', 'Bob', 'Smith', 'Kim', 'Lou', 'Mia'])
        joined = '\r\n'.join(lines[3:11])[len('Smith,"'):len('\r\n'.join(lines[3:11])) - len('",Oslo')]
        self.assertEqual(records[3][2:], [joined[:79], 'Oslo'])
        self.assertEqual([b[0] for b in boxes], [2140, 2141], boxes)
        self.assertIn('The lines: 4-11', boxes[0][1])
        self.assertIn('lines: 4', boxes[1][1])
        # Without the stray quote every line is a record; the inch mark alone
        # is asked about.
        lines[3] = 'Smith,Apt 5'
        records, boxes = self.read_told(CSV_ANSI, ''.join(l + '\r\n' for l in lines).encode('cp1252'))
        self.assertEqual(len(records), 14)
        self.assertEqual([b[0] for b in boxes], [2125], boxes)
        self.assertTrue(boxes[0][1].startswith('Line 11 '), boxes)

    def test_open_quotes_read_in_the_time_of_closed_ones(self):
        # Every row leaves a quote open: the reader looks for its end once,
        # not once a row. The fastest of three reads each, process start
        # included (a busy machine slows a run now and then).
        def rows(end):
            return ''.join('"Name %d","City %d%s\r\n' % (i, i, end) for i in range(8000)).encode('cp1252')

        def seconds(data):
            best = None
            for _ in range(3):
                start = time.monotonic()
                records, boxes = self.read_told(CSV_ANSI, data)
                took = time.monotonic() - start
                self.assertEqual(len(records), 8000)
                best = took if best is None else min(best, took)
            return best, boxes

        closed, closed_boxes = seconds(rows('"'))
        opened, open_boxes = seconds(rows(''))
        self.assertLessEqual(opened, 3 * closed, 'open quotes %.2f s, closed %.2f s' % (opened, closed))
        self.assertEqual(closed_boxes, [])
        self.assertEqual([b[0] for b in open_boxes], [2125])

    def test_exported_file_reimports_equal(self):
        for kind, records in ((CSV_UTF8, RECORDS), (TEXT_UTF8, TEXT_RECORDS), (CSV_ANSI, RECORDS)):
            with self.subTest(kind=kind):
                got = self.read(kind, self.write(kind, records))
                self.assertEqual([r[1:] for r in got], records)


if __name__ == '__main__':
    orvrig.main()

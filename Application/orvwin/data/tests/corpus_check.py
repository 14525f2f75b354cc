"""The reader against Python's csv module, over the whole corpus (corpus.py):
every variant read as a CSV file chosen as ANSI and as UTF-8, and as the
text a client sends, through DATAFILE_TOOL (the suite's reader and the
boxes its roads show). A variant holds when the records equal Python's, or
the reader told of each difference: a value cut, values past the 22nd, a
NUL left out (the box names the record's first line). Every record is
compared: a quotation mark asked about changes nothing Python reads but a
quote never closed (its line alone, as decided: corpus.py), and text asked
about as no UTF-8 is compared with that reading of its bytes. Each way of
reading shows the same records, and its boxes come in the one telling
order."""
import codecs
import os
import re
import shutil
import tempfile
import unittest

import orvrig
import corpus
from datafile_check import unescape

CSV_UTF8, CSV_ANSI, TEXT_UTF8, TEXT_ANSI = 4, 5, 6, 7

# What each box tells, by its string id, in the order the roads tell.
KIND = {2147: 'nottext', 2142: 'none', 2145: 'none', 2136: 'utf8', 2125: 'problem', 2150: 'problem',
        2126: 'encoding', 2156: 'encoding', 2135: 'long', 2143: 'long', 2140: 'joined', 2144: 'joined', 2141: 'cut', 2149: 'cut',
        2148: 'changed'}
ORDER = ['nottext', 'none', 'utf8', 'problem', 'encoding', 'long', 'joined', 'cut', 'changed']
NEED = {'c': 'cut', 'l': 'long', 'n': 'changed'}


def named_lines(text):
    """The first lines a box names ("lines: 2, 4-6, ... (12)"), and how many
    there were when the list was cut."""
    at = text.rfind(': ')
    items = text[at + 2:].split(', ') if at >= 0 else []
    lines, more = [], None
    for item in items:
        m = re.match(r'\.\.\. \((\d+)\)', item)
        if m:
            more = int(m.group(1))
        elif re.match(r'\d+', item):
            lines.append(int(re.match(r'\d+', item).group(0)))
    return lines, more


def judge(expected, records, boxes):
    """What is wrong with a reading: records (lists of values) and boxes (id,
    text) against the records Python reads (first, last, needs, values)."""
    faults = []
    kinds = [KIND.get(i, str(i)) for i, _ in boxes]
    order = [ORDER.index(k) if k in ORDER else -1 for k in kinds]
    if order != sorted(order) or -1 in order:
        faults.append('boxes out of the telling order: %s' % kinds)
    # A box tells of a difference; it never lets a record go unread: every
    # record is compared with the reading the boxes describe.
    compared = expected
    if len(records) != len(expected):
        faults.append('%d records, Python reads %d' % (len(records), len(expected)))
    for n, e in enumerate(compared):
        if n >= len(records) or records[n] != e[3]:
            faults.append('record of line %d: %r, Python %r' % (e[0], records[n] if n < len(records) else None, e[3]))
            break
    for letter, kind in NEED.items():
        needing = [e[0] for e in compared if letter in e[2]]
        if not needing:
            continue
        told = [named_lines(t) for i, t in boxes if KIND.get(i) == kind]
        for line in needing:
            if not any(line in lines or more == len([e for e in expected if letter in e[2]]) for lines, more in told):
                faults.append('the %s of the record of line %d is not told (%s)' % (kind, line, kinds))
    return faults


def as_utf8(data):
    """The text of bytes read as UTF-8 although they are not: what the box
    about it describes (each byte that is no UTF-8 read as U+FFFD)."""
    if data.startswith(codecs.BOM_UTF8):
        data = data[3:]
    return data.decode('utf-8', 'replace')


def told_of_encoding(boxes):
    return any(KIND.get(i) == 'encoding' for i, _ in boxes)


def shared(variants):
    """The variants of this entry's share: ctest reads the corpus in shares
    side by side (ORV_CORPUS_SHARE "index/count": every count-th variant
    from the index-th on); by hand, all of them."""
    share = os.environ.get('ORV_CORPUS_SHARE')
    if not share:
        return list(variants)
    index, count = map(int, share.split('/'))
    return [v for n, v in enumerate(variants) if n % count == index]


class Corpus(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix='corpus-')
        self.addCleanup(shutil.rmtree, self.dir, True)

    def dump(self, *args):
        out = os.path.join(self.dir, 'dump-%d' % len(os.listdir(self.dir)))
        ran = orvrig.run('DATAFILE_TOOL.EXE', *args, out)
        self.assertEqual(ran.rc, 0, ran)
        with open(out, 'rb') as f:
            lines = f.read().decode('utf-8').split('\n')[:-1]
        boxes = [l[5:].split(' ', 1) for l in lines if l.startswith('!box ')]
        # A record's name first, then its values.
        records = [[unescape(f) for f in l.split('\x1f')] for l in lines if not l.startswith('!box ')]
        return records, [(int(i), t) for i, t in boxes]

    def test_the_judge_finds_the_faults_of_before(self):
        # What the roads showed before the reader was one: each is found.
        def expected(text):
            return [r for r in corpus.told_records(text) if corpus.valued(r[3])]
        cases = [
            ('rows shifted', 'a,b\r\nc,d,e\r\nf,g\r\n', [['a', 'b'], ['c', 'd'], ['e', 'f'], ['g']], []),
            ('text after a quote split off', '"Smith"Jr,Paris\r\n', [['Smith', 'Jr', 'Paris']], []),
            ('a NUL cut the value', 'a\0b,c\r\n', [['a', 'c']], []),
            ('a NUL left out untold', 'a\0b,c\r\n', [['ab', 'c']], []),
            ('0x1A emptied', '\x1aa,b\r\n', [['a', 'b']], []),
            ('a cut untold', 'x' * 90 + '\r\n', [['x' * 79]], []),
            ('a cut told of another line', 'a\r\n' + 'x' * 90 + '\r\n', [['a'], ['x' * 79]],
             [(2141, 'The records begin on the lines: 1')]),
            ('lines joined, a line lost', 'a,"b\r\nc"\r\nd\r\n', [['a', 'b\r\nc']], [(2140, 'The lines: 1-2')]),
            ('boxes out of order', 'x' * 90 + '\r\n', [['x' * 79]],
             [(2141, 'lines: 1'), (2125, 'Line 1 of the file')]),
        ]
        for what, text, records, boxes in cases:
            with self.subTest(what):
                self.assertNotEqual(judge(expected(text), records, boxes), [])
        # And a reading that told of its cut holds.
        self.assertEqual(judge(expected('x' * 90 + '\r\n'), [['x' * 79]], [(2141, 'lines: 1')]), [])

    def test_every_variant_reads_as_python_reads_or_is_told(self):
        for name, data, text, enc, _ in shared(corpus.variants()):
            with self.subTest(variant=name):
                path = os.path.join(self.dir, name + '.csv')
                with open(path, 'wb') as f:
                    f.write(data)
                ways = {'ansi': self.dump('read', CSV_ANSI, path), 'utf8': self.dump('read', CSV_UTF8, path)}
                ways = {w: ([r[1:] for r in records], boxes) for w, (records, boxes) in ways.items()}
                if text is None:
                    for way, (records, boxes) in ways.items():
                        self.assertEqual((records, [i for i, _ in boxes]), ([], [2147]), way)
                    continue
                if '\0' not in text:
                    sent = os.path.join(self.dir, name + '.sent')
                    with open(sent, 'wb') as f:
                        f.write(text.encode('utf-16-le'))
                    records, boxes = self.dump('sent', sent)
                    ways['sent'] = ([r[1:] for r in records], boxes)
                expected = [r for r in corpus.told_records(text) if corpus.valued(r[3])]
                for way, (records, boxes) in ways.items():
                    # Text asked about as no UTF-8 is compared with that reading.
                    want = expected
                    if told_of_encoding(boxes):
                        want = [r for r in corpus.told_records(as_utf8(data)) if corpus.valued(r[3])]
                    self.assertEqual(judge(want, records, boxes), [], way)
                # Every way that read the text right shows the same records,
                # and tells the same (the sent text is never asked about its
                # encoding).
                right = {w: r for w, r in ways.items() if not any(KIND.get(i) == 'encoding' for i, _ in r[1])}
                told = {w: [KIND.get(i) for i, _ in r[1] if KIND.get(i) != 'utf8'] for w, r in right.items()}
                self.assertEqual(len(set(repr(r[0]) for r in right.values())), 1, list(right))
                self.assertEqual(len(set(repr(t) for t in told.values())), 1, told)

    def test_every_text_variant_reads_as_its_lines_or_is_told(self):
        for name, data, text, enc in shared(corpus.text_variants()):
            with self.subTest(variant=name):
                path = os.path.join(self.dir, name + '.txt')
                with open(path, 'wb') as f:
                    f.write(data)
                # A record is its name and its lines.
                def expected(text):
                    return [(first, first, needs, [record] + values)
                            for first, needs, record, values in corpus.text_records(text)]
                ways = {'ansi': self.dump('read', TEXT_ANSI, path), 'utf8': self.dump('read', TEXT_UTF8, path)}
                for way, (records, boxes) in ways.items():
                    want = expected(as_utf8(data) if told_of_encoding(boxes) else text)
                    self.assertEqual(judge(want, records, boxes), [], way)


if __name__ == '__main__':
    orvrig.main()

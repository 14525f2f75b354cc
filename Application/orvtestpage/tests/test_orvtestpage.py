#!/usr/bin/python3
"""The test page program end to end: spooler printers on the PostScript
driver print into host files, and the page that arrives there is read back:
its paper, its orientation, where the picture lies and how large it is, and
(where it is not scaled) the picture's dots themselves.

Runs in a rig of its own: the printers it adds never reach the run's prefix."""
import base64
import os
import re
import tempfile
import unittest

from PIL import Image

import orvrig

HERE = os.path.dirname(os.path.abspath(__file__))
PICTURE = os.path.join(HERE, '..', 'art', 'testpage.bmp')
WORK = tempfile.mkdtemp(prefix='orvtestpage_')


def rig(*args):
    return orvrig.run('orvtestpage_rig.exe', *args)


def testpage(*args):
    return orvrig.run('ORVTESTPAGE.EXE', *args)


def run_length_decode(data):
    out = bytearray()
    i = 0
    while i < len(data):
        n = data[i]
        if n == 128:
            break
        if n < 128:
            out += data[i + 1:i + 2 + n]
            i += n + 2
        else:
            out += data[i + 1:i + 2] * (257 - n)
            i += 2
    return bytes(out)


class Page:
    """The one page of a PostScript job as the checks need it."""

    def __init__(self, path):
        text = open(path, 'rb').read().decode('latin-1')
        self.text = text
        self.pages = re.findall(r'^%%Page: ', text, re.M)
        self.title = re.search(r'^%%Title: (.*)$', text, re.M).group(1)
        self.orientation = re.search(r'^%%Orientation: (.*)$', text, re.M).group(1)
        feature = re.search(r'^%%BeginFeature: \*PageSize (\S+)$', text, re.M)
        self.paper = feature.group(1) if feature else None
        images = re.findall(r'^(-?\d+) (-?\d+) translate\n(\d+) (\d+) scale\n<<\n(.*?)>>\nimagemask\n(.*?)~>',
                            text, re.M | re.S)
        self.images = [(int(x), int(y), int(w), int(h)) for x, y, w, h, _, _ in images]
        self.masks = [(dictionary, data) for _, _, _, _, dictionary, data in images]

    def mask_rows(self, index):
        """The rows of an image mask as strings of '1' (ink) and '0'."""
        dictionary, data = self.masks[index]
        width = int(re.search(r'/Width (\d+)', dictionary).group(1))
        height = int(re.search(r'/Height (\d+)', dictionary).group(1))
        assert '/Decode [0 1]' in dictionary, dictionary  # 0 bits take the ink
        raw = run_length_decode(base64.a85decode(re.sub(r'\s', '', data)))
        stride = (width + 7) // 8
        rows = []
        for y in range(height):
            bits = ''.join(format(b, '08b') for b in raw[y * stride:(y + 1) * stride])[:width]
            rows.append(bits.translate(str.maketrans('01', '10')))
        return rows


def picture_rows():
    im = Image.open(PICTURE).convert('1')
    w, h = im.size
    px = im.load()
    return [''.join('1' if px[x, y] == 0 else '0' for x in range(w)) for y in range(h)]


def first_difference(want, got):
    """Where the printed rows first differ from the picture's, or None."""
    if len(want) != len(got):
        return 'picture has %d rows, page %d' % (len(want), len(got))
    for y, (a, b) in enumerate(zip(want, got)):
        if a != b:
            x = next(i for i in range(min(len(a), len(b)) + 1) if i >= min(len(a), len(b)) or a[i] != b[i])
            return 'row %d differs from dot %d' % (y, x)
    return None


class TestPage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        orvrig.own_rig()
        cls.out = os.path.join(WORK, 'page.ps')
        r = rig('add', 'Orv Test Page', cls.out, orvrig.win(os.path.join(HERE, 'testpage.ppd')))
        assert r.rc == 0, r
        cls.papers = {}
        for line in rig('papers', 'Orv Test Page').out.splitlines():
            number, _, name = line.partition('\t')
            cls.papers[name] = number

    def setUp(self):
        if os.path.exists(self.out):
            os.unlink(self.out)

    def print_page(self, paper_name):
        r = testpage(self.papers[paper_name], 'Orv Test Page')
        self.assertEqual(0, r.rc, r)
        self.assertTrue(orvrig.wait_for(lambda: os.path.exists(self.out), 10), 'nothing printed')
        return Page(self.out)

    def test_picture_is_fitted_and_centred_on_one_landscape_page(self):
        # paper, its PPD name, the picture's place and size in dots
        cases = [
            ('Wide 4000 x 3000', 'Wide4000', (1680, 1404, 640, 192)),
            ('Narrow 320 x 1000', 'Narrow320', (0, 452, 320, 96)),
        ]
        for paper, ppd_name, placed in cases:
            with self.subTest(paper=paper):
                page = self.print_page(paper)
                self.assertEqual(1, len(page.pages))
                self.assertEqual('ORV Testpage', page.title)
                self.assertEqual('Landscape', page.orientation)
                self.assertEqual(ppd_name, page.paper)
                self.assertEqual([placed], page.images)
                if placed[2:] == (640, 192):
                    self.assertIsNone(first_difference(picture_rows(), page.mask_rows(0)))

    def test_unknown_printer_prints_nothing_and_fails(self):
        # The printer's own code: a program that never ran fails otherwise.
        r = testpage(self.papers['A4'], 'No Such Printer')
        self.assertEqual(1, r.rc, r)
        self.assertFalse(os.path.exists(self.out))

    def test_paper_size_that_is_no_whole_number_is_shown_and_nothing_printed(self):
        # 65545 cut to 16 bits would be 9, A4: no paper size is taken for another.
        for args, shown in [(['abc', 'Orv Test Page'], "'abc' is not a valid integer value"),
                            (['', 'Orv Test Page'], "'' is not a valid integer value"),
                            (['65545', 'Orv Test Page'], "'65545' is not a paper size number (1 to 32767)"),
                            (['0', 'Orv Test Page'], "'0' is not a paper size number (1 to 32767)")]:
            with self.subTest(args=args):
                r = rig('box', *args)
                self.assertIn('box=OrvTestPage|' + shown + '\n', r.out.replace('\r', ''))
                self.assertIn('rc=2', r.out)
                self.assertFalse(os.path.exists(self.out))

    def test_without_arguments_it_says_how_to_call_it(self):
        r = rig('box')
        box = r.out.replace('\r', '')
        self.assertIn('box=OrvTestPage|', box)
        self.assertIn('ORVTESTPAGE.EXE <paper size> <printer>', box)
        self.assertNotIn('valid integer', box)
        self.assertIn('rc=2', r.out)
        self.assertFalse(os.path.exists(self.out))

    def test_a_document_that_cannot_be_written_fails(self):
        # A port in a folder that does not exist: the job cannot end.
        lost = os.path.join(WORK, 'missing', 'page.ps')
        self.assertEqual(0, rig('add', 'Orv Lost Page', lost,
                                orvrig.win(os.path.join(HERE, 'testpage.ppd'))).rc)
        r = testpage(self.papers['A4'], 'Orv Lost Page')
        self.assertEqual(3, r.rc, r)


if __name__ == '__main__':
    orvrig.main()

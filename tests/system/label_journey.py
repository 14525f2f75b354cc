#!/usr/bin/python3
"""A user's way through the designer, with real keys and clicks
(print_scenario_driver.exe) on ORVWIN.EXE, printing through ORVPM.EXE to a
simulated printer: what the canvas shows against what prints, the object a
command acts on, a label turned and turned back.

Runs in a rig of its own."""
import os
import struct
import tempfile
import unittest

import orvrig
from orvrig import win

orvrig.own_rig()

import printcheck  # noqa: E402
from printcheck import driver, object_rects, start_printer  # noqa: E402

MODEL, COM = 0x8000, 9
# The printable area at 300 dpi, landscape.
WIDE = (1088, 568)
CODE128, EAN13, MATRIX = 'ORV-4711', '4006381333931', 'ORV 4711 0815'
ADDRESS = 'Mrs Jane Example|12 High Street|Springfield 12345'
# The shipping label's objects, slot by slot: the address text over the
# whole area, a picture, a Code 128, an EAN-13 and a Data Matrix.
SHIPPING = [(0, 0) + WIDE, (760, 10, 1060, 250), (0, 300, 540, 560), (580, 300, 900, 560), (940, 300, 1080, 440)]


def write_logo(path):
    """A black and white logo."""
    from PIL import Image, ImageDraw
    img = Image.new('RGB', (120, 90), (255, 255, 255))
    ImageDraw.Draw(img).rectangle((10, 10, 110, 80), outline=(0, 0, 0), width=8)
    img.save(path)


class Designer(unittest.TestCase):
    """The designer on a simulated printer, its library in a folder of the
    class's own."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='journey_', dir=os.path.join(orvrig.BIN, '..'))
        cls.library = os.path.join(cls.work, 'Labels.ovl')
        cls.sim = start_printer(MODEL, COM, cls.work, cls.library)
        cls.logo = os.path.join(cls.work, 'logo.bmp')
        write_logo(cls.logo)

    @classmethod
    def tearDownClass(cls):
        orvrig.end_started()
        cls.sim.__exit__(None, None, None)

    def drive(self, *steps):
        """The designer started on the library, the steps, then closing; any
        step that fails fails the test. The driver's report."""
        r = driver('start=' + win(self.library), *steps, 'close')
        self.assertEqual(r.rc, 0, r)
        return r.out

    def store_label(self, name, *objects):
        """A label of those objects ("kind:left,top,right,bottom:data", dots
        of the landscape printable area)."""
        orvrig.tool('print_reference_tool.exe', '--store-label', win(self.library), name, *objects)

    def shipping_label(self, name):
        """The shipping label a new user makes: the address text over the
        whole label (as a new label's is), three codes and a picture inside
        it (SHIPPING, slot by slot)."""
        kinds = ['address', 'picture', 'code128', 'ean13', 'datamatrix']
        data = [ADDRESS, win(self.logo), CODE128, EAN13[:12], MATRIX]
        self.store_label(name, *('%s:%d,%d,%d,%d:%s' % ((k,) + r + (d,)) for k, r, d in zip(kinds, SHIPPING, data)))


    def geometry(self, name):
        """Where a stored label lies on the canvas: (origin x, origin y,
        divisor), the printable area's start in dots of the whole label and
        the screen's divisor."""
        said = orvrig.tool('print_reference_tool.exe', '--geometry', win(self.library), name)
        _, _, _, x, y, divisor = next(line for line in said.splitlines() if line.startswith('geometry ')).split()
        return int(x), int(y), int(divisor)

    def pixel(self, geometry, dots):
        """The canvas pixel of a point in dots of the printable area."""
        x, y, divisor = geometry
        return (x + dots[0]) // divisor, (y + dots[1]) // divisor

    def drawn(self, name):
        """A stored label drawn for print, as the label lies on the canvas (a
        picture, black 0), by the designer's own render."""
        from PIL import Image
        path = os.path.join(self.work, name + '.pbm')
        orvrig.tool('print_reference_tool.exe', '--bitmap', win(self.library), name, win(path))
        return Image.open(path).convert('L')

    def assertPrintedAsDrawn(self, printed, name):
        """The printed label is the designer's own render of the stored one."""
        want = printcheck.reference(self.library, name, self.work, MODEL)
        self.assertIsNone(printcheck.difference(printed, want[0]))

    def unseen(self, shot, drawn, geometry, rects):
        """The objects (by rectangle, dots of the printable area) that have
        ink in the print but not on the canvas: the canvas's dark pixels in
        the rectangle against the printed dots scaled to the screen."""
        from PIL import Image
        img = Image.open(shot).convert('L')
        divisor = geometry[2]
        missing = []
        for r in rects:
            ink = sum(1 for x in range(r[0], r[2]) for y in range(r[1], r[3]) if drawn.getpixel((x, y)) == 0)
            if ink < 40:
                continue
            (left, top), (right, bottom) = self.pixel(geometry, r[:2]), self.pixel(geometry, r[2:])
            shown = sum(1 for x in range(left + 1, right - 1) for y in range(top + 1, bottom - 1)
                        if img.getpixel((x, y)) < 96)
            if shown < ink / divisor ** 2 / 4:
                missing.append((r, ink, shown))
        return missing


def streams(library, name):
    """The object streams of a stored label, slot by slot, without what
    only says whether the object was selected when it was saved."""
    found = []
    for slot in range(10):
        try:
            data, _ = printcheck.stored_object(library, name, slot)
        except (OSError, StopIteration):
            break
        found.append(data[:52] + data[56:])
    return found


class Journey(Designer):
    """A user's way through the designer, a step at a time: each step in a
    session of its own on the label the step before saved (opened, worked,
    saved under the step's name, the canvas taken, closed). After each, one
    invariant: the canvas shows, for each object, ink where the print has
    ink, and the object the user acted on is the one that changed."""

    def step(self, name, steps, acted, start='open=%s', lang=''):
        """One step of the journey. acted: the slots that change (new ones
        included); None for the first step. A step in German (lang '|DEU')
        saves nothing (the menus' keys are English): its canvas is held
        against the label it opened."""
        shot = os.path.join(self.work, name + '.bmp')
        first = [start % self.last] if self.last else []
        save = [] if lang else ['saveas=' + name]
        said = driver('start=' + win(self.library) + lang, *first, *steps, *save, 'canvas=' + win(shot), 'close')
        self.assertEqual(said.rc, 0, said)
        if lang:
            name = self.last
        rects = object_rects(self.library, name, WIDE)
        self.assertEqual([], self.unseen(shot, self.drawn(name), self.geometry(name), rects), name)
        now = streams(self.library, name)
        if acted is not None:
            before = streams(self.library, self.last)
            changed = {i for i in range(max(len(now), len(before)))
                       if i >= len(now) or i >= len(before) or now[i] != before[i]}
            self.assertEqual(acted, changed, name)
        self.last = name
        return said.out, rects

    def centre(self, name, slot):
        """The canvas pixel at the centre of an object of a stored label."""
        r = object_rects(self.library, name, WIDE)[slot]
        return self.pixel(self.geometry(name), ((r[0] + r[2]) // 2, (r[1] + r[3]) // 2))


class Designing(Journey):
    def test_a_new_label_typed_filled_moved_and_changed(self):
        self.last = None
        self.step('Typed', ['type=Mrs Jane Example'], None, start='')
        self.step('Coded', ['barcode=' + CODE128], {1})
        self.step('Pictured', ['picture=' + win(self.logo)], {2})
        _, rects = self.step('Coded again', ['barcode=' + EAN13[:12]], {3})
        # Inserted without a rectangle, the second bar code lands apart from
        # the first, where it can be seen and picked.
        a, b = rects[1], rects[3]
        self.assertFalse(a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3], (a, b))
        x, y = self.centre('Coded again', 1)
        self.step('Moved', ['dragat=%d,%d,%d,%d' % (x, y, x + 30, y + 20)], {1})
        said, _ = self.step('Changed', ['bartext=1:ORV-4712'], {1})
        self.assertNotIn('box: ', said)


class Roads(Journey):
    def test_turned_back_in_german_and_back_printed_by_each_road(self):
        self.shipping_label('Shipping')
        self.last = 'Shipping'
        self.step('Opened', [], None)
        before = len(self.sim.labels)
        # Turned and back, printed by the user and by a client; in German,
        # printed by a client; back in English, printed by the user.
        self.step('Turned back', ['portrait', 'landscape', 'print=1', 'dde=[print]'], set())
        self.step('In German', ['dde=[print]'], set(), lang='|DEU')
        said, _ = self.step('In English', ['print=1'], set())
        labels = printcheck.wait_labels(self.sim, before + 4)
        self.assertEqual(before + 4, len(labels), 'labels at the printer')
        for printed in labels[before:]:
            self.assertPrintedAsDrawn(printed, 'In English')


class Canvas(Designer):
    def test_an_opened_label_shows_every_object_and_a_click_picks_a_bar_code(self):
        # The label opens with its address text selected for typing, over
        # the whole label: every object shows on the canvas where it prints,
        # and a click on the Code 128 picks it (its Properties open).
        self.shipping_label('Shipping')
        where = self.geometry('Shipping')
        shot = os.path.join(self.work, 'opened.bmp')
        code = self.pixel(where, (270, 430))
        before = len(self.sim.labels)
        said = self.drive('open=Shipping', 'canvas=' + win(shot), 'print=1', 'clickat=%d,%d' % code, 'showprops')
        labels = printcheck.wait_labels(self.sim, before + 1)
        self.assertEqual(before + 1, len(labels), 'labels at the printer')
        self.assertPrintedAsDrawn(labels[-1], 'Shipping')
        self.assertEqual([], self.unseen(shot, self.drawn('Shipping'), where, SHIPPING))
        self.assertIn('props: ' + CODE128, said)


class Inserting(Designer):
    def test_properties_after_an_insert_open_on_the_inserted_object(self):
        # The EAN-13 is picked first, then a Code 128 inserted: Properties
        # is the new code's, and the EAN-13 is no longer picked.
        self.store_label('Codes', 'address:0,0,%d,%d:%s' % (WIDE[0], WIDE[1], ADDRESS),
                         'ean13:580,300,900,560:' + EAN13[:12])
        said = self.drive('open=Codes', 'select=1', 'showprops', 'barcode=' + CODE128, 'showprops')
        self.assertEqual(['props: ' + EAN13[:12], 'props: ' + CODE128],
                         [line for line in said.splitlines() if line.startswith('props: ')], said)


class Turning(Designer):
    def test_portrait_and_back_gives_the_label_it_started_from(self):
        # Printed, turned to portrait and back, saved and printed again: the
        # same rectangles within a dot, the same print dot for dot.
        self.shipping_label('Shipping')
        before = len(self.sim.labels)
        self.drive('open=Shipping', 'print=1', 'portrait', 'landscape', 'saveas=Back', 'print=1')
        labels = printcheck.wait_labels(self.sim, before + 2)
        self.assertEqual(before + 2, len(labels), 'labels at the printer')
        first, again = labels[before:]
        self.assertIsNone(printcheck.difference(again, first))
        started, back = object_rects(self.library, 'Shipping'), object_rects(self.library, 'Back')
        self.assertEqual(len(started), len(back))
        for a, b in zip(started, back):
            self.assertLessEqual(max(abs(p - q) for p, q in zip(a, b)), 1, (a, b))


if __name__ == '__main__':
    orvrig.main()

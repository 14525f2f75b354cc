#!/usr/bin/python3
"""A user's way through the designer, with real keys and clicks
(print_scenario_driver.exe) on ORVWIN.EXE, printing through ORVPM.EXE to a
simulated printer: what the canvas shows against what the printer
received, every bar code read back from the print, the object a command
acts on, a label turned and turned back, keys after the boxes that ask.

The oracles share no code with the designer: the label as the printer
simulator received it, the bar codes read by zxing-cpp, the canvas as it
stands on the screen (nothing redrawn for the picture), and the stored
label read with olefile. Where the printed area lies on the canvas is
found by laying the print over the screen.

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
# The codes lie below the address's lines (centred in the label's height):
# none of its ink is over their bars, and the Code 128 keeps clear of the
# EAN-13 when it is moved a little to the right.
SHIPPING = [(0, 0) + WIDE, (760, 10, 1060, 250), (0, 392, 500, 566), (580, 392, 900, 566), (940, 400, 1080, 540)]
# What each of its bar codes reads back as, by slot.
SHIPPING_CODES = {2: ('Code128', CODE128), 3: ('EAN13', EAN13), 4: ('DataMatrix', MATRIX)}


def write_logo(path):
    """A black and white logo."""
    from PIL import Image, ImageDraw
    img = Image.new('RGB', (120, 90), (255, 255, 255))
    ImageDraw.Draw(img).rectangle((10, 10, 110, 80), outline=(0, 0, 0), width=8)
    img.save(path)


def printed_picture(label, portrait=False):
    """A printed label as a picture of its printable area as the label lies
    on the canvas, ink black (0), the head's whole width kept (it is a few
    dots wider than the printable area). The head burns the label's width
    across, its length down the rows: a portrait label lies as it comes; a
    landscape label lies with its rows across the screen, its top at the
    head's far end."""
    from PIL import Image
    across, along = len(label.rows[0]), WIDE[0]
    rows = label.rows[:along]
    rows += ['0' * across] * (along - len(rows))
    data = ''.join(rows).translate({ord('1'): 0, ord('0'): 255}).encode('latin-1')
    picture = Image.frombytes('L', (across, along), data)
    return picture if portrait else picture.transpose(Image.Transpose.ROTATE_90)


def ink(picture, box):
    """The dark dots of a picture in a box (left, top, right, bottom)."""
    return picture.crop(box).histogram()[0]


def read_code(printed, box, kind):
    """The bar code of that kind that zxing-cpp reads in a box of the
    printed picture (a quiet zone of white around it), or None."""
    import zxingcpp
    from PIL import Image
    part = printed.crop(box)
    framed = Image.new('L', (part.size[0] + 80, part.size[1] + 80), 255)
    framed.paste(part, (40, 40))
    got = zxingcpp.read_barcode(framed, formats=getattr(zxingcpp.BarcodeFormat, kind))
    return got.text if got else None


def dark_map(picture, level):
    """Where a picture is darker than level: a mode-1 picture, dark white."""
    return picture.point(lambda v: 255 if v < level else 0).convert('1')


def profile(dark, axis):
    """Dark pixels per column (axis 0) or per row (axis 1) of a mode-1 picture."""
    w, h = dark.size
    if axis == 0:
        return [dark.crop((x, 0, x + 1, h)).histogram()[255] for x in range(w)]
    return [dark.crop((0, y, w, y + 1)).histogram()[255] for y in range(h)]


def best_offset(small, large):
    """The offset of the short sequence in the long one where they share the most."""
    best, at = -1, 0
    for o in range(len(large) - len(small) + 1):
        score = sum(min(a, b) for a, b in zip(small, large[o:]))
        if score > best:
            best, at = score, o
    return at


def placed(shot, printed):
    """Where the printed area lies on the canvas picture: (left, top,
    divisor), found by laying the print, scaled down by each divisor the
    screen may use, over the picture where their dark pixels agree most.
    None when the canvas shows nothing dark."""
    from PIL import ImageChops
    screen = dark_map(shot, 128)
    if not screen.getbbox():
        return None
    best = None
    for divisor in (2, 3, 4, 5):
        w, h = printed.size[0] // divisor, printed.size[1] // divisor
        if w > shot.size[0] or h > shot.size[1]:
            continue
        small = dark_map(printed.resize((w, h), box=(0, 0, w * divisor, h * divisor)), 200)
        x = best_offset(profile(small, 0), profile(screen, 0))
        y = best_offset(profile(small, 1), profile(screen, 1))
        # The fit checked around the profiles' answer, both ways at once.
        for dx in range(-3, 4):
            for dy in range(-3, 4):
                left, top = x + dx, y + dy
                if left < 0 or top < 0 or left + w > shot.size[0] or top + h > shot.size[1]:
                    continue
                shared = ImageChops.logical_and(small, screen.crop((left, top, left + w, top + h))).histogram()[255]
                apart = ImageChops.logical_xor(small, screen.crop((left, top, left + w, top + h))).histogram()[255]
                score = shared - apart / 4
                if best is None or score > best[0]:
                    best = (score, left, top, divisor)
    return best[1:] if best else None


def unseen(shot_path, printed, rects):
    """The objects (by slot) that have ink in the print but not on the
    canvas: of the print's ink in the object's rectangle, scaled to the
    screen, at least half must fall on dark pixels of the canvas (give or
    take a pixel)."""
    from PIL import Image, ImageChops, ImageFilter
    shot = Image.open(shot_path).convert('L')
    where = placed(shot, printed)
    missing = []
    for slot, r in enumerate(rects):
        printed_ink = ink(printed, r)
        if printed_ink < 40:
            continue
        if where is None:
            missing.append((slot, r, printed_ink, 'the canvas shows nothing'))
            continue
        left, top, divisor = where
        box = (left + r[0] // divisor, top + r[1] // divisor, left + r[2] // divisor, top + r[3] // divisor)
        size = (box[2] - box[0], box[3] - box[1])
        if size[0] < 1 or size[1] < 1:
            continue
        want = dark_map(printed.crop(r).resize(size), 200)
        seen = dark_map(shot.crop(box), 128).filter(ImageFilter.MaxFilter(3))
        expected = want.histogram()[255]
        found = ImageChops.logical_and(want, seen).histogram()[255]
        if expected and found < expected / 2:
            missing.append((slot, r, expected, found))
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


def overlaps(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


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

    def printed(self, before, count=1, portrait=False):
        """The labels the printer received after the first `before`, once
        `count` have come, as pictures (see printed_picture)."""
        labels = printcheck.wait_labels(self.sim, before + count)
        self.assertEqual(before + count, len(labels), 'labels at the printer')
        return [printed_picture(label, portrait) for label in labels[before:]]

    def assertCodesRead(self, printed, rects, codes, name):
        """Each bar code (slot: (kind, text)) reads back from the print in
        its object's rectangle."""
        for slot, (kind, text) in codes.items():
            r = rects[slot]
            box = (max(0, r[0] - 10), max(0, r[1] - 10), min(printed.size[0], r[2] + 10),
                   min(printed.size[1], r[3] + 10))
            self.assertEqual(text, read_code(printed, box, kind), '%s: the %s of slot %d' % (name, kind, slot))

    def canvas_point(self, shot_path, printed, dots):
        """The canvas pixel of a point in dots of the printable area, the
        print laid over the canvas picture."""
        from PIL import Image
        where = placed(Image.open(shot_path).convert('L'), printed)
        self.assertIsNotNone(where, 'the canvas shows nothing')
        left, top, divisor = where
        return left + dots[0] // divisor, top + dots[1] // divisor


class Journey(Designer):
    """A user's way through the designer, a step at a time: each step in a
    session of its own on the label the step before saved (opened, worked,
    the canvas taken as it stands, saved under the step's name, printed,
    closed). After each, the invariants: every object with ink in the
    print shows ink on the canvas; every bar code reads back from the
    print; only the objects the step acted on changed, in the stored label
    and in the print."""
    codes = {}

    def step(self, name, steps, acted, start='open=%s', lang='', codes=None, prints=1, printing='print=1'):
        """One step of the journey. acted: the slots that change (new ones
        included); None where every object may change (a turn). A step in
        German (lang '|DEU') saves and prints nothing itself (the menus'
        keys are English): its canvas and a client's print are held against
        the label it opened. codes: the bar codes the label holds from now
        on (slot: (kind, text)). prints: the labels the step prints, its
        own print last, by `printing` (printbox=1 answers each box the print
        shows with OK). The driver's report, the rectangles and the step's
        own print."""
        if codes is not None:
            self.codes = codes
        shot = os.path.join(self.work, name + '.bmp')
        first = [start % self.last] if self.last else []
        own = [] if lang else ['saveas=' + name, printing]
        before = len(self.sim.labels)
        said = driver('start=' + win(self.library) + lang, *first, *steps, 'canvas=' + win(shot), *own, 'close')
        self.assertEqual(said.rc, 0, said)
        if lang:
            name = self.last
        rects = object_rects(self.library, name, WIDE)
        printed = self.printed(before, prints, portrait=self.portrait(name))[-1]
        self.assertEqual([], unseen(shot, printed, rects), name)
        self.assertCodesRead(printed, rects, self.codes, name)
        if acted is not None and self.last:
            if not lang:
                now, then = streams(self.library, name), streams(self.library, self.last)
                changed = {i for i in range(max(len(now), len(then)))
                           if i >= len(now) or i >= len(then) or now[i] != then[i]}
                self.assertEqual(acted, changed, name)
            self.assertEqual([], self.changed_in_print(printed, rects, acted), name)
        self.last, self.last_print, self.last_rects, self.last_shot = name, printed, rects, shot
        return said.out, rects, printed

    def portrait(self, name):
        """Whether a stored label lies in portrait (its Info stream's flag,
        read with olefile)."""
        _, info = printcheck.stored_object(self.library, name, 0)
        return bool(struct.unpack_from('<I', info, 400)[0] & 1)

    def changed_in_print(self, printed, rects, acted):
        """The slots not acted on whose print differs from the step
        before's, outside what the acted objects cover then and now."""
        from PIL import ImageChops, ImageDraw
        if self.last_print.size != printed.size:
            return ['the printed size changed']
        diff = ImageChops.difference(self.last_print, printed)
        mask = ImageDraw.Draw(diff)
        for slot in acted:
            for r in (rects[slot] if slot < len(rects) else None,
                      self.last_rects[slot] if slot < len(self.last_rects) else None):
                if r:
                    mask.rectangle(r, fill=0)
        return [(slot, r) for slot, r in enumerate(rects) if slot not in acted and diff.crop(r).getbbox()]

    def centre(self, slot):
        """The canvas pixel at the centre of an object of the last step's
        label."""
        r = self.last_rects[slot]
        return self.canvas_point(self.last_shot, self.last_print, ((r[0] + r[2]) // 2, (r[1] + r[3]) // 2))


class Designing(Journey):
    def test_a_typed_address_gets_a_bar_code_and_a_picture_by_the_menu(self):
        # Object > Insert > Bar Code on a typed address: the canvas as it
        # stands shows the address and the code. The insert chooses no kind:
        # the new code is the default block's, a Code 39.
        self.last = None
        self.step('Typed', ['type=Mrs Jane Example'], None, start='')
        self.step('Coded', ['barcode=' + CODE128], {1}, codes={1: ('Code39', CODE128)})
        self.step('Pictured', ['picture=' + win(self.logo)], {2})


class Shipping(Journey):
    def test_the_shipping_label_made_by_menu_inserts_prints_every_code(self):
        # A typed address, then a Code 128, an EAN-13, a Data Matrix and a
        # picture, each inserted by the menu where it lands: each lands
        # clear of the address's lines and of the others, so nothing is
        # asked (no box at an insert, none at the print) and every code
        # reads back from the print.
        self.last = None
        said, _, _ = self.step('Made', [
            'type=' + ADDRESS, 'barcode=' + CODE128, 'barkind=1:Code 128', 'barcode=' + EAN13[:12],
            'barkind=2:EAN13', 'barcode=' + MATRIX, 'barkind=3:DataMatrix', 'picture=' + win(self.logo)], None,
            start='', codes={1: ('Code128', CODE128), 2: ('EAN13', EAN13), 3: ('DataMatrix', MATRIX)})
        self.assertNotIn('box: ', said)


class Changing(Journey):
    def test_a_code_moved_and_its_text_changed(self):
        self.shipping_label('Shipping')
        self.last = 'Shipping'
        self.step('Opened', [], None, codes=SHIPPING_CODES)
        x, y = self.centre(2)
        self.step('Moved', ['dragat=%d,%d,%d,%d' % (x, y, x + 30, y + 5)], {2})
        said, _, _ = self.step('Changed', ['bartext=2:ORV-4712'], {2},
                               codes={**SHIPPING_CODES, 2: ('Code128', 'ORV-4712')})
        self.assertNotIn('box: ', said)


class Keys(Journey):
    def test_keys_land_after_the_capture_box_and_after_cancel_on_the_close_question(self):
        # The first line picked (a click into the text, Ctrl+Home,
        # Shift+End), the capture program's icon clicked with the designer
        # in front: it finds nothing to capture and says so; after OK, the
        # keys typed replace the line.
        self.last = None
        self.step('Typed', ['type=Ann Lee|9 Elm Road|Dover'], None, start='')
        left, top, _, _ = dark_map(self.last_print, 128).getbbox()
        x, y = self.canvas_point(self.last_shot, self.last_print, (left + 15, top + 10))
        said, _, _ = self.step('Captured', ['clickat=%d,%d' % (x, y), 'press=ctrl+home', 'press=shift+end', 'capture',
                                            'keys=KL'], {0})
        self.assertIn('box: No text was found to capture.', said)
        self.assertEqual('KL\r\n9 Elm Road\r\nDover', printcheck.stored_text(self.library, 'Captured'))
        # "a" typed after "Mine", Alt+F4, Escape on the save question, K:
        # "MineaK".
        self.last = None
        said, _, _ = self.step('Asked', ['type=Mine', 'keys=a', 'closeask', 'keys=K'], None, start='')
        self.assertIn('box: ', said)
        self.assertEqual('MineaK', printcheck.stored_text(self.library, 'Asked'))


class Turning(Journey):
    def test_a_turn_a_move_and_a_turn_back_keep_the_sizes(self):
        # Portrait, the Code 128 moved, landscape again: the picture and
        # the Data Matrix have their first sizes within a dot, and the
        # picture prints with its first ink within 5 %.
        self.shipping_label('Shipping')
        self.last = 'Shipping'
        _, first_rects, first = self.step('Opened', [], None, codes=SHIPPING_CODES)
        opened = (self.last, self.last_print, self.last_rects, self.last_shot)
        self.step('Portrait', ['portrait'], None)
        x, y = self.centre(2)
        # The user turns, moves and turns back in one session, from the
        # label as it opened: only the moved code may print otherwise.
        self.last, self.last_print, self.last_rects, self.last_shot = opened
        _, rects, back = self.step('Back', ['portrait', 'dragat=%d,%d,%d,%d' % (x, y, x, y + 13), 'landscape'], {2})
        for slot in (1, 4):
            a, b = first_rects[slot], rects[slot]
            self.assertLessEqual(abs((a[2] - a[0]) - (b[2] - b[0])), 1, (slot, a, b))
            self.assertLessEqual(abs((a[3] - a[1]) - (b[3] - b[1])), 1, (slot, a, b))
        self.assertAlmostEqual(ink(first, first_rects[1]), ink(back, rects[1]), delta=ink(first, first_rects[1]) * 0.05)


class TurnedNextDay(Journey):
    def test_a_turn_saved_and_opened_the_next_day_is_turned_back(self):
        # Portrait, saved and closed; opened again in a new session and
        # turned back to landscape: every object has its first size within
        # a dot, and the picture prints with its first ink within 5 %.
        self.shipping_label('Stored')
        self.last = 'Stored'
        _, first_rects, first = self.step('StoredOpened', [], None, codes=SHIPPING_CODES)
        self.step('StoredPortrait', ['portrait'], None)
        _, rects, back = self.step('StoredBack', ['landscape'], None)
        for slot, (a, b) in enumerate(zip(first_rects, rects)):
            self.assertLessEqual(abs((a[2] - a[0]) - (b[2] - b[0])), 1, (slot, a, b))
            self.assertLessEqual(abs((a[3] - a[1]) - (b[3] - b[1])), 1, (slot, a, b))
        self.assertAlmostEqual(ink(first, first_rects[1]), ink(back, rects[1]), delta=ink(first, first_rects[1]) * 0.05)


class Roads(Journey):
    def test_turned_back_in_german_and_back_printed_by_each_road(self):
        # Turned and back, printed by a client and by the user; in German,
        # printed by a client; back in English, printed by the user: every
        # print is the first one dot for dot.
        self.shipping_label('Shipping')
        self.last = 'Shipping'
        _, _, first = self.step('Opened', [], None, codes=SHIPPING_CODES)
        before = len(self.sim.labels)
        self.step('Turned back', ['portrait', 'landscape', 'dde=[print]'], set(), prints=2)
        self.step('In German', ['dde=[print]'], set(), lang='|DEU')
        self.step('In English', [], set())
        for n, printed in enumerate(self.printed(before, 4)):
            self.assertEqual(first.tobytes(), printed.tobytes(), 'print %d after the first' % (n + 1))


class Canvas(Designer):
    def test_an_opened_label_shows_every_object_and_a_click_picks_a_bar_code(self):
        # The label opens with its address text selected for typing, over
        # the whole label: every object shows on the canvas where it prints,
        # and a click on the Code 128 picks it (its Properties open).
        self.shipping_label('Shipping')
        shot = os.path.join(self.work, 'opened.bmp')
        before = len(self.sim.labels)
        self.drive('open=Shipping', 'canvas=' + win(shot), 'print=1')
        (printed,) = self.printed(before)
        rects = object_rects(self.library, 'Shipping', WIDE)
        self.assertEqual([], unseen(shot, printed, rects))
        self.assertCodesRead(printed, rects, SHIPPING_CODES, 'Shipping')
        r = rects[2]
        code = self.canvas_point(shot, printed, ((r[0] + r[2]) // 2, (r[1] + r[3]) // 2))
        said = self.drive('open=Shipping', 'clickat=%d,%d' % code, 'showprops')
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


    def test_an_insert_where_the_label_has_no_free_place_is_told_once(self):
        # A picture black all over the label leaves no free place: a bar
        # code inserted by the menu is inserted all the same, and the user
        # is told once, after its text, that it covers another object.
        from PIL import Image
        black = os.path.join(self.work, 'black.bmp')
        Image.new('1', WIDE, 0).save(black)
        self.store_label('Full', 'picture:0,0,%d,%d:%s' % (WIDE + (win(black),)))
        said = self.drive('open=Full', 'barcode=' + CODE128, 'box', 'saveas=Fuller')
        self.assertEqual(['box: The label has no free place for the new object: it covers another object. '
                          'Move it or make it smaller, or make room for it.'],
                         [line for line in said.splitlines() if line.startswith('box: ')], said)
        self.assertEqual(2, len(object_rects(self.library, 'Fuller', WIDE)))


class ClientPrint(Designer):
    """A designer with no usable printer: the printer is not installed."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix='journey_', dir=os.path.join(orvrig.BIN, '..'))
        cls.library = os.path.join(cls.work, 'Labels.ovl')
        assert orvrig.run('designer_setup_testtool.exe').rc == 0

    @classmethod
    def tearDownClass(cls):
        orvrig.end_started()

    def test_a_clients_print_with_no_usable_printer_is_refused_and_asks_nobody(self):
        # The designer on the user's own library, made at its first start.
        # With no printer it starts the printer selection program, which
        # the user closes; a client prints the new label.
        r = driver('start=', 'closeselection', 'dde=[print]', 'close')
        self.assertEqual(r.rc, 0, r)
        self.assertIn('dde: refused', r.out)
        after = r.out[r.out.index('dde: '):]
        self.assertNotIn('selection: ', after, 'the printer selection program came up for the client')
        self.assertNotIn('box: ', r.out)
        log = os.path.join(orvrig.PREFIX, 'drive_c', 'ProgramData', 'Orvane Printer', 'OrvError.log')
        with open(log, 'rb') as f:
            self.assertIn(b"A client's print refused", f.read())


if __name__ == '__main__':
    orvrig.main()

"""Shared by the print scenarios: the designer driven by
print_scenario_driver.exe, and printed labels judged by oracles that share
no code with the designer: the label as the printer simulator received it,
the stored label read with olefile, bar codes read back with zxing-cpp,
texts laid out with PIL from the host's font files."""
import glob
import os
import sys
import struct

import orvrig
from orvrig import wait_for

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'common'))
import stored_text as _stored  # noqa: E402


def driver(*steps, timeout=300):
    """Runs the steps of print_scenario_driver.exe in order. Its report
    comes through a file: a print manager that a print starts holds the
    standard handles of the programs above it open."""
    import subprocess
    import tempfile
    with tempfile.TemporaryFile() as out:
        cmd = [orvrig.WINE, orvrig.exe('print_scenario_driver.exe')] + list(steps)
        rc = subprocess.run(cmd, cwd=orvrig.BIN, timeout=timeout, stdin=subprocess.DEVNULL, stdout=out,
                            stderr=subprocess.STDOUT).returncode
        out.seek(0)
        return orvrig.Ran(rc, out.read().decode('utf-8', 'replace'), '')


def start_printer(model, com, work, library):
    """The simulated printer on its port and installed as the designer's,
    the library the designer works in (holding a label whose bar code is
    numbered on, as a user would have designed it before) and a print
    manager that stays running. Returns the simulator, entered."""
    from printersim import PrinterSim
    sim = PrinterSim(model, com=com, prefix=orvrig.PREFIX, out_dir=os.path.join(work, 'printed'),
                     log_path=os.path.join(work, 'printer.log'))
    sim.__enter__()
    r = orvrig.run('designer_setup_testtool.exe', '0x%X' % model, 'COM%d' % com)
    assert r.rc == 0, r
    r = orvrig.run('print_reference_tool.exe', '--store-serial', orvrig.win(library), 'Serial')
    assert r.rc == 0, r
    keep_print_manager_running()
    return sim


def image(label, scale=1):
    """The printed label as a picture with a white margin, for the decoder."""
    from PIL import Image
    w, h = len(label.rows[0]), len(label.rows)
    img = Image.new('L', (w + 40, h + 40), 255)
    px = img.load()
    for y, row in enumerate(label.rows):
        for x, c in enumerate(row):
            if c == '1':
                px[x + 20, y + 20] = 0
    return img.resize(((w + 40) * scale, (h + 40) * scale))


def decoded(label, kind=None):
    """The bar code a printed label carries, read by zxing-cpp (of that
    kind, a zxing-cpp format name, when given): [text], or [] when none
    reads. (Its read_barcodes aborts the process on some of these labels,
    in its merging of duplicate finds: one symbol is read.)"""
    import zxingcpp
    formats = {'formats': getattr(zxingcpp.BarcodeFormat, kind)} if kind else {}
    found = zxingcpp.read_barcode(image(label), **formats)
    return [found.text] if found and found.text else []


def difference(got, want):
    """Why two printed labels differ, or None."""
    if len(got.rows) != len(want.rows):
        return '%d rows, %d in the other' % (len(got.rows), len(want.rows))
    for y, (a, b) in enumerate(zip(got.rows, want.rows)):
        if a != b:
            x = next(i for i in range(max(len(a), len(b))) if i >= len(a) or i >= len(b) or a[i] != b[i])
            return 'row %d differs from column %d' % (y, x)
    return None


def pmsend(*args):
    return orvrig.run('PMSEND.EXE', *args, timeout=60)


# The printer checks answered Retry in this run: (the box's text, labels
# printed then), reported at the end of each wait that needed one.
RETRIES = []


def wait_labels(sim, count, timeout=120):
    """The printer's labels once count are complete, or at the deadline. A
    loaded machine can keep the simulated printer (switched on) from
    answering the print manager's check within its 50 ms: the check's box
    ("Printer does not respond", or "Printer communications error" for an
    answer missed at the job's speed) is answered Retry, as its user would,
    and each such retry is counted and reported. The caller's count of the
    labels against the jobs sent still decides: a retry that hid a lost job
    fails there."""
    before = len(RETRIES)

    def enough():
        if len(sim.labels) >= count:
            return True
        r = pmsend('--error-boxes')
        if r.rc == 0 and ('Printer does not respond' in r.out or 'Printer communications error' in r.out):
            RETRIES.append((r.out.strip(), len(sim.labels)))
            pmsend('--press-box', '4')
        return False
    wait_for(enough, timeout, 0.5)
    if len(RETRIES) > before:
        print('note: %d printer check(s) answered Retry while %d labels were awaited: %s' % (
            len(RETRIES) - before, count, RETRIES[before:]), file=sys.stderr)
    return list(sim.labels)


def keep_print_manager_running():
    """A print manager that idles would end itself; its queue file is read
    once the jobs are through."""
    assert pmsend('--set-int', 'ORV32', 'ORVPM Idle Timeout', '0').rc == 0


def filed_jobs():
    """Closes the print manager as a user does (Yes to a busy queue) and
    returns (job name, copies still to print) of every job its newest queue
    file holds."""
    def ended():
        r = pmsend('--wait-service', '0')
        assert r.rc in (0, 2), 'PMSEND could not tell whether the print manager runs: %s' % (r,)
        if r.rc != 0:
            return True
        pmsend('--close')
        pmsend('--press-box', '6')
        return False
    assert wait_for(ended, 60, 0.5), 'the print manager did not end'
    import olefile
    files = glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', 'Temp', 'QUEUE*.ORV')) + \
        glob.glob(os.path.join(orvrig.PREFIX, 'drive_c', 'users', '*', '*', 'Local', 'Temp', 'QUEUE*.ORV'))
    if not files:
        return []
    with olefile.OleFileIO(max(files, key=os.path.getmtime)) as ole:
        streams = sorted((e[0] for e in ole.listdir() if len(e) == 1 and e[0].isdigit()), key=int)
        records = [ole.openstream(name).read(288) for name in streams]
    # A record starts with the job name (52 UTF-16 units); copies at 280.
    return [(r[:104].decode('utf-16-le').split('\0')[0], struct.unpack_from('<i', r, 280)[0]) for r in records]


def stored_object(library, name, slot):
    """The stream of an object of a label stored in library and the label's
    Info stream, read with olefile."""
    import olefile
    with olefile.OleFileIO(library) as ole:
        label = next(e for e in ole.listdir(storages=True, streams=False)
                     if len(e) == 2 and e[0] == 'Labels' and e[1].endswith(' ' + name))
        return ole.openstream(label + ['%04d' % slot]).read(), ole.openstream(label + ['Info']).read()


# The text of a stored label's text object: its editor buffer's lines,
# paragraphs joined by CR LF (read with olefile), as the C++ tests read it.
stored_text = _stored.stored_text


def object_rects(library, name, landscape=(1088, 568)):
    """The rectangles in dots of a stored label's objects, slot by slot, in
    the printable area of its orientation (landscape: its width and height
    at 300 dpi; portrait the other way round)."""
    return [o.rect for o in stored_objects(library, name, size=landscape)]


# The printable area at 300 dpi, landscape, in dots.
WIDE = (1088, 568)


def picture(label, portrait=False, area=WIDE):
    """A printed label as a picture of its printable area (area: its size,
    landscape) as the label lies on the canvas, ink black (0). The head
    burns the label's width across and its length down the rows, from the
    printable area's first dot (the head is a few dots wider): a portrait
    label lies as it comes, a landscape one with its rows across, its top
    at the head's far end."""
    from PIL import Image
    along, width = area
    across = max(len(label.rows[0]) if label.rows else 0, width)
    rows = [row.ljust(across, '0') for row in label.rows[:along]]
    rows += ['0' * across] * (along - len(rows))
    data = ''.join(rows).translate({ord('1'): 0, ord('0'): 255}).encode('latin-1')
    printed = Image.frombytes('L', (across, along), data)
    if portrait:
        return printed.crop((0, 0, width, along))
    return printed.transpose(Image.Transpose.ROTATE_90).crop((0, across - width, along, across))


def read_code(printed, rect, kind, margin=10):
    """The bar code of that kind (a zxing-cpp format name) that zxing-cpp
    reads in an object's rectangle of a printed picture, a quiet zone of
    white around it, or None."""
    import zxingcpp
    from PIL import Image
    box = (max(0, rect[0] - margin), max(0, rect[1] - margin), min(printed.size[0], rect[2] + margin),
           min(printed.size[1], rect[3] + margin))
    part = printed.crop(box)
    framed = Image.new('L', (part.size[0] + 80, part.size[1] + 80), 255)
    framed.paste(part, (40, 40))
    got = zxingcpp.read_barcode(framed, formats=getattr(zxingcpp.BarcodeFormat, kind))
    return got.text if got else None


# Object kinds of a stored object's header.
TEXT_KINDS = (1, 2)  # free text, the address text
FRAME = 8
FRAME_LINE = 2  # dots: a frame's line as the tests draw it, and a dot beside


class StoredObject:
    """An object of a stored label read with olefile: its kind, its
    rectangle in dots of the printable area and, for a text, its lines, font
    and layout flags."""

    def __init__(self, data, size, dpi):
        self.kind = struct.unpack_from('<I', data, 4)[0]
        left, top, right, bottom = struct.unpack_from('<4i', data, 16)
        w, h = size
        self.rect = (left * w // 100000, top * h // 100000, right * w // 100000, bottom * h // 100000)
        self.dpi = dpi
        if self.kind not in TEXT_KINDS:
            return
        props = 60
        self.centre = struct.unpack_from('<I', data, props + 160)[0] != 0
        self.wrap, self.turns = (v != 0 for v in struct.unpack_from('<2I', data, props + 88))
        self.face, self.points, self.style = font_record(data, props)
        at = props + 224 + 8
        _, _, fonts, count = struct.unpack_from('<4H', data, at)
        at += 8
        faces = {}
        for _ in range(fonts):
            face, points, style = font_record(data, at)
            faces[struct.unpack_from('<I', data, at + 80)[0]] = (face, points, style)
            at += 84
        self.lines, self.text = [], ''
        for _ in range(count):
            size_, n, continued, font, align = struct.unpack_from('<5H', data, at)
            line = data[at + 10:at + 10 + size_].decode('utf-16-le')
            self.lines.append((line, faces.get(font, (self.face, self.points, self.style)), align))
            if self.text and not continued:
                self.text += '\r\n'
            self.text += line
            at += 10 + size_ + n


def font_record(data, at):
    """(face, points, style) of a stored font record."""
    face = data[at:at + 64].decode('utf-16-le').split('\0')[0]
    return (face,) + struct.unpack_from('<2I', data, at + 72)


def stored_objects(library, name, dpi=300, size=WIDE):
    """The objects of a label stored in library, slot by slot (see
    StoredObject); size: the printable area of the label's orientation as
    printed (landscape given; a portrait label's is turned)."""
    found = []
    for slot in range(10):
        try:
            data, info = stored_object(library, name, slot)
        except (OSError, StopIteration):
            break
        portrait = struct.unpack_from('<I', info, 400)[0] & 1
        found.append(StoredObject(data, size[::-1] if portrait else size, dpi))
    return found


# The host's font files of the faces the prefix maps to them.
FONT_FILES = {
    ('arial', 0): 'LiberationSans-Regular.ttf', ('arial', 1): 'LiberationSans-Bold.ttf',
    ('arial', 2): 'LiberationSans-Italic.ttf', ('arial', 3): 'LiberationSans-BoldItalic.ttf',
    ('times new roman', 0): 'LiberationSerif-Regular.ttf', ('courier new', 0): 'LiberationMono-Regular.ttf',
}


def font_file(face, style=0):
    name = FONT_FILES[(face.lower(), style & 3)]
    for folder in ('/usr/share/fonts/truetype/liberation2', '/usr/share/fonts/truetype/liberation'):
        if os.path.exists(os.path.join(folder, name)):
            return os.path.join(folder, name)
    raise FileNotFoundError(name)


def font_metrics(path, em):
    """A font's ascent and descent in dots at an em of that many dots, as
    the system's text metrics give them: the font's Windows ascent and
    descent, scaled and rounded."""
    with open(path, 'rb') as f:
        data = f.read()
    tables = {}
    for i in range(struct.unpack_from('>H', data, 4)[0]):
        tag, _, offset, _ = struct.unpack_from('>4sIII', data, 12 + 16 * i)
        tables[tag] = offset
    units = struct.unpack_from('>H', data, tables[b'head'] + 18)[0]
    ascent, descent = struct.unpack_from('>HH', data, tables[b'OS/2'] + 74)
    return (ascent * em + units // 2) // units, (descent * em + units // 2) // units


class Text:
    """What a text object with these lines should print as, laid out as a
    label's text is: each line in its font at its point size and the
    printer's resolution, lines one under the other (a line as high as its
    ascent and descent and a dot), aligned left, centred or right in the
    box; a text wider or higher than its box scaled down whole to fit it;
    centred in the box's height when asked. Drawn with PIL from the host's
    font files: nothing of the designer's."""

    def __init__(self, text, rect, face='Arial', points=12, style=0, dpi=300, centre=True, align=1):
        from PIL import Image, ImageDraw, ImageFont
        self.text, self.rect = text, rect
        lines = text.replace('\r\n', '\n').split('\n')
        em = (points * dpi + 36) // 72
        path = font_file(face, style)
        font = ImageFont.truetype(path, em)
        ascent, descent = font_metrics(path, em)
        height = ascent + descent + 1
        widths = [sum(int(font.getlength(c)) for c in line.rstrip(' ')) for line in lines]
        W, H = rect[2] - rect[0], rect[3] - rect[1]
        w, h = max(widths), height * len(lines)
        if align != 1 and w < W:
            w = W
        if w > W or h > H:
            if w * H > h * W:
                area = (w, H * w // W)
            else:
                area = (W * h // H, h)
        else:
            area = (W, H)
        offset = (area[1] - h) // 2 if centre else 0
        drawn = Image.new('L', area, 255)
        draw = ImageDraw.Draw(drawn)
        for n, (line, width) in enumerate(zip(lines, widths)):
            x = {1: 0, 2: (area[0] - width) // 2, 4: area[0] - width}.get(align, 0)
            y = offset + n * height + ascent
            # Character by character at the whole-dot advances the system uses.
            for c in line:
                draw.text((x, y), c, font=font, fill=0, anchor='ls')
                x += int(font.getlength(c))
        self.scale = W / area[0]
        self.drawn = drawn.resize((W, H), Image.Resampling.BOX).point(lambda v: 0 if v < 128 else 255)
        # Each line's ink (left, top, right, bottom) in dots of the label.
        self.lines = []
        for n in range(len(lines)):
            top = round((offset + n * height) * self.scale)
            bottom = round((offset + (n + 1) * height) * self.scale)
            band = self.drawn.crop((0, top, W, bottom)).point(lambda v: 255 - v).getbbox()
            if band:
                self.lines.append((band[0] + rect[0], band[1] + top + rect[1], band[2] + rect[0],
                                   band[3] + top + rect[1]))
        # A narrow character's width: a line one character longer or
        # shorter moves its end by at least this much.
        self.tolerance = max(2, round(font.getlength('l') * self.scale * 0.4))
        # The gap between words; the system's advances, whole dots each,
        # add up to a line a few per mille longer or shorter than PIL's.
        self.space = font.getlength(' ') * self.scale
        self.drift = 0.006


def text_faults(printed, want, hidden=(), frames=()):
    """How the print of a text object differs from what it should print
    (a Text), or []: each line's ink, left, right, top and bottom, within
    the tolerance a character's difference breaks (the lines' boxes are
    kept in want.boxes for stray_ink). hidden: rectangles of other objects over the box,
    frames: rectangles of frames (their lines along the edges); what they
    cover is left out of both the print and the expectation."""
    from PIL import Image, ImageDraw
    t = want.tolerance
    left, top, right, bottom = want.rect
    got = printed.crop(want.rect)
    expected = Image.new('L', got.size, 255)
    expected.paste(want.drawn.crop((0, 0) + got.size), (0, 0))
    for picture_ in (got, expected):
        draw = ImageDraw.Draw(picture_)
        for r in hidden:
            draw.rectangle((r[0] - left - 2, r[1] - top - 2, r[2] - left + 1, r[3] - top + 1), fill=255)
        for r in frames:
            draw.rectangle((r[0] - left - 1, r[1] - top - 1, r[2] - left, r[3] - top), outline=255,
                           width=FRAME_LINE + 1)
    faults = []
    boxes = []
    for n, line in enumerate(want.lines):
        band = (0, max(0, line[1] - top - t), right - left, min(bottom - top, line[3] - top + t))
        wanted = expected.crop(band).point(lambda v: 255 - v).getbbox()
        found = got.crop(band).point(lambda v: 255 - v).getbbox()
        if not wanted:
            continue  # the line lies under other objects
        wanted = (wanted[0], wanted[1] + band[1], wanted[2], wanted[3] + band[1])
        boxes.append(wanted)
        if not found:
            faults.append('line %d of %r: no ink' % (n + 1, want.text))
            continue
        found = (found[0], found[1] + band[1], found[2], found[3] + band[1])
        slack = [t, t, t + want.drift * (wanted[2] - wanted[0]), t]
        if any(abs(a - b) > d for a, b, d in zip(found, wanted, slack)):
            faults.append('line %d of %r: ink at %s, %s expected (within %d)' % (
                n + 1, want.text, shifted(found, left, top), shifted(wanted, left, top), t))
            continue
        # The words: where the gaps between them lie. A character more or
        # less moves every gap after it, also in a line scaled down whole
        # to its box, whose ends stay where they are.
        row = (0, wanted[1], right - left, wanted[3])
        got_gaps, want_gaps = column_gaps(got.crop(row), want.space), column_gaps(expected.crop(row), want.space)
        for mine, theirs, what in ((want_gaps, got_gaps, 'printed'), (got_gaps, want_gaps, 'expected')):
            for at, wide in mine:
                if wide and not any(abs(at - a) <= t + want.drift * (at - wanted[0]) for a, _ in theirs):
                    faults.append('line %d of %r: no gap between words %s at %d (gaps printed %s, expected %s)' % (
                        n + 1, want.text, what, at + left, [a + left for a, w in got_gaps if w],
                        [a + left for a, w in want_gaps if w]))
                    break
    want.boxes = [shifted(b, left, top) for b in boxes]
    return faults


def stray_ink(printed, texts, rects, frames=()):
    """Where a printed picture has ink that is no text's line (texts: the
    Texts checked, each with its lines' ink found by text_faults), in no
    other object's rectangle and on no frame's line: None when there is
    none."""
    from PIL import ImageDraw
    rest = printed.copy()
    draw = ImageDraw.Draw(rest)
    for want in texts:
        t = want.tolerance
        for b in want.boxes:
            draw.rectangle((b[0] - t, b[1] - t, b[2] + t, b[3] + t), fill=255)
    for r in rects:
        draw.rectangle((r[0] - 2, r[1] - 2, r[2] + 1, r[3] + 1), fill=255)
    for r in frames:
        draw.rectangle((r[0] - 1, r[1] - 1, r[2], r[3]), outline=255, width=FRAME_LINE + 1)
    return rest.point(lambda v: 255 - v).getbbox()


def label_faults(printed, objects, texts=None):
    """How a printed label differs from what its stored objects (a list of
    StoredObject) should print, or []: each text object's lines (its own
    text, or the one texts gives by slot: a record merged, a client's
    text), and no ink beside the texts, outside the other objects and off
    the frames' lines."""
    texts = texts or {}
    frames = [o.rect for o in objects if o.kind == FRAME]
    others = [o.rect for o in objects if o.kind not in TEXT_KINDS + (FRAME,)]
    faults, wants = [], []
    for slot, o in enumerate(objects):
        if o.kind in TEXT_KINDS:
            want = stored_text_print(o, texts.get(slot))
            faults += text_faults(printed, want, others, frames)
            wants.append(want)
    stray = stray_ink(printed, wants, others, frames)
    if stray:
        faults.append('ink beside the texts and outside the objects at %s' % (stray,))
    return faults


def column_gaps(band, space):
    """The runs of columns without ink between a line's first and last ink:
    (centre, wide), wide when the run is nearly a space's width (a gap
    between words); narrower runs of at least half that count as gaps only
    to be matched with, so that a gap a dot narrower in one print is no
    fault."""
    inked = [band.crop((x, 0, x + 1, band.size[1])).histogram()[0] > 0 for x in range(band.size[0])]
    if True not in inked:
        return []
    first, last = inked.index(True), len(inked) - 1 - inked[::-1].index(True)
    gaps, start = [], None
    for x in range(first, last + 1):
        if not inked[x] and start is None:
            start = x
        elif inked[x] and start is not None:
            if x - start >= space * 0.4:
                gaps.append(((start + x) // 2, x - start >= space * 0.9))
            start = None
    return gaps


def shifted(box, dx, dy):
    return (box[0] + dx, box[1] + dy, box[2] + dx, box[3] + dy)


def stored_text_print(obj, text=None):
    """What a stored text object (a StoredObject) should print as: its own
    text, or the text given (a record merged into it, a client's text).
    Lines wrapped at the box's width and turned texts are not laid out
    here."""
    assert not obj.wrap and not obj.turns, 'a text wrapped or turned: not laid out by the tests'
    line = obj.lines[0] if obj.lines else (None, (obj.face, obj.points, obj.style), 1)
    face, points, style = line[1]
    return Text(obj.text if text is None else text, obj.rect, face, points, style, obj.dpi, obj.centre, line[2])

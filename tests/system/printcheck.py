"""Shared by the print scenarios: the designer driven by
print_scenario_driver.exe, and printed labels compared and read back."""
import glob
import os
import sys
import struct

import orvrig
from orvrig import wait_for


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


def render(before, stream, after, model):
    """The labels print_reference_tool.exe renders to stream (its arguments:
    before, the stream's path, after), decoded for model."""
    from printersim import decode_stream
    r = orvrig.run('print_reference_tool.exe', *before, orvrig.win(stream), *after)
    assert r.rc == 0, 'reference render %r: %s' % (before, r)
    with open(stream, 'rb') as f:
        return decode_stream(f.read(), model)


def reference(library, label, work, model, copies=1):
    """The labels of the designer's own render of a label stored in library."""
    stream = os.path.join(work, 'reference-%s.bin' % label)
    return render([orvrig.win(library), label], stream, [str(copies)], model)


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


def decoded(label):
    """The bar code a printed label carries, read by zxing-cpp: [text], or []
    when none reads. (Its read_barcodes aborts the process on some of these
    labels, in its merging of duplicate finds: one symbol is read.)"""
    import zxingcpp
    found = zxingcpp.read_barcode(image(label))
    return [found.text] if found and found.text else []


def difference(got, want):
    """Why two decoded labels differ, or None."""
    if len(got.rows) != len(want.rows):
        return '%d rows printed, %d rendered' % (len(got.rows), len(want.rows))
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


def stored_text(library, name, slot=0):
    """The text of a stored label's text object: its editor buffer's lines,
    paragraphs joined by CR LF (read with olefile)."""
    data, _ = stored_object(library, name, slot)
    at = 60 + 224 + 8
    _, _, fonts, lines = struct.unpack_from('<4H', data, at)
    at += 8 + 84 * fonts
    text = ''
    for _ in range(lines):
        size, n, continued = struct.unpack_from('<3H', data, at)
        if text and not continued:
            text += '\r\n'
        text += data[at + 10:at + 10 + size].decode('utf-16-le')
        at += 10 + size + n
    return text



def object_rects(library, name, landscape=(1088, 568)):
    """The rectangles in dots of a stored label's objects, slot by slot, in
    the printable area of its orientation (landscape: its width and height
    at 300 dpi; portrait the other way round)."""
    rects = []
    for slot in range(10):
        try:
            data, info = stored_object(library, name, slot)
        except (OSError, StopIteration):
            break
        portrait = struct.unpack_from('<I', info, 400)[0] & 1
        width, height = landscape[::-1] if portrait else landscape
        left, top, right, bottom = struct.unpack_from('<4i', data, 16)
        rects.append((left * width // 100000, top * height // 100000, right * width // 100000,
                      bottom * height // 100000))
    return rects

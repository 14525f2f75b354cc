#!/usr/bin/python3
"""The text of a label stored in a label library, read with olefile (no code
of the suite): a reader for tests that must not take the designer's word for
what its label holds.

    stored_text.py LIBRARY NAME OUT [SLOT]

writes the text of the label's text object in SLOT (0 when not given), its
paragraphs joined by CR LF, to OUT as UTF-8; "error: ..." there when it
cannot be read. OUT appears whole (written aside, then renamed): a Windows
test started it through Wine, which hands back no exit code of a Linux
program, and waits for the file."""
import os
import struct
import sys

import olefile


def stored_object(library, name, slot):
    with olefile.OleFileIO(library) as ole:
        label = next(e for e in ole.listdir(storages=True, streams=False)
                     if len(e) == 2 and e[0] == 'Labels' and e[1].endswith(' ' + name))
        return ole.openstream(label + ['%04d' % slot]).read()


def stored_text(library, name, slot=0):
    # The object's header and rectangle (60 bytes), its text block (224),
    # then the editor's buffer: counts, fonts (84 bytes each), lines.
    data = stored_object(library, name, slot)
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


def main(argv):
    library, name, out = argv[1:4]
    slot = int(argv[4]) if len(argv) > 4 else 0
    try:
        said = stored_text(library, name, slot)
    except (OSError, StopIteration, struct.error, UnicodeDecodeError) as e:
        said = 'error: %s: %s' % (type(e).__name__, e)
    with open(out + '.part', 'w', encoding='utf-8', newline='') as f:
        f.write(said)
    os.replace(out + '.part', out)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))

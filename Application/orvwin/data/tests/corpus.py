"""The corpus of data files every road of the suite reads: the cases of the
faults found, RFC 4180's own examples, ANSI, UTF-8 and UTF-16, rows of 1 to
40 values, CR LF, LF and CR, blank and trailing lines. Python's csv module is
the independent reader: what it reads, with blanks before a value passed over
(skipinitialspace), is what every road must show, but for what a road may
change as long as it tells: a value longer than a field holds (79 UTF-16
units) keeps its beginning, a record keeps its first 22 values, a NUL is left
out; and a quotation mark the text never closes (asked about) lets the
records from its line on are read as decided (the line alone).

    corpus.py write <folder>   the files, and what the grid must show of each

For each variant <name> the folder holds <name>.csv (the bytes; <name>.txt
for a text data file, whose rows are its records' names), <name>.sent
(the text a client sends, UTF-16 LE) when a client can send it, and
<name>.expect, UTF-8 lines:
    encoding <codec>        the file's own encoding
    nottext                 the file is not text: no row, a box says so
    sent                    a client can send the text
    row <first> <last> <needs> <values>   a row as the grid shows it: the
        lines of its record, what the road must tell of it (c cut, l values
        past 22, n NUL left out, - nothing), its values separated by 0x1F
        with CR, LF, TAB, 0x1F and the backslash escaped (\\r \\n \\t \\x \\\\)
    utf8row ...             the same, of the bytes read as UTF-8 when they
        are not (the reading the box about them describes)
"""
import codecs
import csv
import io
import os
import sys

FIELDS = 22
FIELD_CHARS = 79

ENC = {'ansi': 'cp1252', 'utf8': 'utf-8', 'bom8': 'utf-8-sig', 'le': 'utf-16-le', 'be': 'utf-16-be'}
EOL = {'crlf': '\r\n', 'lf': '\n', 'cr': '\r'}


def widths():
    return '\n'.join(','.join('r%dc%d' % (k, j) for j in range(1, k + 1)) for k in range(1, 41)) + '\n'


# name, text ("\n" ends a line and becomes the variant's line end), variants
# (encoding, line end), and whether the real roads read it too (the reader's
# check reads every variant).
CASES = [
    ('uneven', 'Last name,City\nAnn,Paris,extra\nBob,Rome\nCy,Oslo\nDee,Bern\n',
     [('ansi', 'crlf'), ('utf8', 'lf')], True),
    ('inch', 'Last name,City\nAnn 5" disk,Paris\nBob,Rome\nCy,Oslo\n', [('ansi', 'crlf')], True),
    ('after-quote', '"Smith"Jr,Paris,75001\nAnn,Oslo,0150\n', [('ansi', 'crlf')], True),
    ('nul', 'Name,City\na\0b,c\nd,e\0\n', [('ansi', 'crlf'), ('le', 'crlf')], True),
    ('eof-mark', '\x1aa,b\nc,\x1ad\n\x1a\n', [('ansi', 'crlf'), ('utf8', 'lf')], True),
    ('rfc-lines', 'aaa,bbb,ccc\nzzz,yyy,xxx\n', [('ansi', 'crlf'), ('ansi', 'lf'), ('ansi', 'cr')], True),
    ('rfc-no-last-end', 'aaa,bbb,ccc\nzzz,yyy,xxx', [('ansi', 'crlf')], True),
    ('rfc-header', 'field_name,field_name,field_name\naaa,bbb,ccc\nzzz,yyy,xxx\n', [('ansi', 'crlf')], False),
    ('rfc-quoted', '"aaa","bbb","ccc"\nzzz,yyy,xxx\n', [('ansi', 'crlf')], False),
    ('rfc-breaks', '"aaa","b\nbb","ccc"\nzzz,yyy,xxx\n', [('ansi', 'crlf'), ('utf8', 'lf'), ('le', 'cr')], True),
    ('rfc-doubled', '"aaa","b""bb","ccc"\n', [('ansi', 'crlf')], True),
    ('letters', 'Name,City\nZo\u00eb M\u00fcller,K\u00f6ln\n\u0160koda,"\u20ac 5, Praha"\n',
     [('ansi', 'crlf'), ('utf8', 'crlf'), ('bom8', 'lf'), ('le', 'crlf'), ('be', 'lf')], True),
    ('widths', widths(), [('ansi', 'crlf'), ('utf8', 'lf')], True),
    ('blank-lines', '\nName,City\n\nAnn,Oslo\n   \n,,\nBob,Rome\n\n\n', [('ansi', 'crlf'), ('ansi', 'cr')], True),
    ('long-values', 'Name,Note\nAnn,' + 'x' * 100 + '\nBob,"' + 'y' * 78 + '\u00e9"\nCy,"' + 'z,' * 50 + '"\n',
     [('ansi', 'crlf'), ('utf8', 'crlf')], True),
    ('semicolons', 'Name;City;Zip\nAnn;Oslo;0150\n"Bob; Jr";Rome;00100\n', [('ansi', 'crlf')], True),
    ('never-closed', 'Name,City\nAnn,"Oslo\nBob,Rome\nCy,Bern\n', [('ansi', 'crlf')], True),
    ('stray-joins', 'Name,City\nSmith,"Apt 5,Town\nCy,Bern\nJones,TV 27",Oslo\nKim,Riga\n', [('ansi', 'crlf')], True),
    ('blanks', 'Name , City\n Ann , "Oslo" \n  "Bob", Rome\n', [('ansi', 'crlf')], True),
    ('empty-quoted', '"",a,""\nb,"",\n', [('ansi', 'crlf')], True),
    ('tabs', 'a\tb,c\n\td,e\n', [('ansi', 'lf')], True),
    ('nothing', '\n  \n,\n\n', [('ansi', 'crlf')], True),
    # UTF-8 chosen as ANSI and read again as UTF-8: 50 letters of two bytes
    # fit a field, and no cut is told.
    ('reread', 'Name,Note\nAnn,' + '\u00e9' * 50 + '\n', [('utf8', 'crlf')], True),
    ('beyond-bmp', 'Name\n\U0001f600 smile\n' + 'a' * 78 + '\U0001f600b\n', [('utf8', 'crlf'), ('le', 'crlf')], True),
]

# Text data files, read line by line: a record's lines are its values, its
# first the name, a blank line ends it.
TEXT_CASES = [
    ('text-records', 'Ann Smith\n1 Main St\nSpringfield, IL 62704\n\nBob Jones\n9 Elm Rd\n\n\nCy Young\n',
     [('ansi', 'crlf'), ('utf8', 'lf'), ('le', 'cr'), ('be', 'crlf')]),
    ('text-letters', 'Zo\u00eb M\u00fcller\nK\u00f6ln\n\n\u0160koda\n\u20ac 5\n',
     [('ansi', 'crlf'), ('utf8', 'crlf'), ('bom8', 'lf'), ('le', 'crlf')]),
    ('text-long', 'Ann\n' + 'x' * 90 + '\n\nBob\n', [('ansi', 'crlf')]),
    ('text-nul', 'Ann\0a\nB\n\nCy\n', [('ansi', 'crlf')]),
    ('text-eof-mark', 'Ann\nB\n\n\x1a\n', [('ansi', 'crlf')]),
    ('text-blank-lines', '\n\n  \nAnn\n   x\n\n\n\nBob\n\n\n', [('ansi', 'crlf'), ('ansi', 'cr')]),
    ('text-many-lines', 'Ann\n' + ''.join('v%d\n' % i for i in range(1, 25)) + '\nBob\n', [('ansi', 'crlf')]),
]

# Bytes that are no text: a zip archive's start (a workbook chosen as CSV).
BINARY = ('binary', b'PK\x03\x04\x14\x00\x06\x00\x08\x00\x00\x00!\x00' + bytes((i * 37) % 256 for i in range(600)))


def variant_name(name, enc, eol):
    return '%s_%s_%s' % (name, enc, eol)


def file_bytes(text, enc, eol):
    text = text.replace('\n', EOL[eol])
    data = text.encode(ENC[enc])
    return {'le': codecs.BOM_UTF16_LE, 'be': codecs.BOM_UTF16_BE}.get(enc, b'') + data


def delimiter_of(text):
    """The first line with more than blanks fixes it: ';' when it holds more
    semicolons than commas."""
    for line in io.StringIO(text, newline=''):
        if line.strip(' \t'):
            return ';' if line.count(';') > line.count(',') else ','
    return ','


def open_to_end(raw, delimiter):
    """Whether a record's text leaves a quote open at its end."""
    try:
        list(csv.reader(io.StringIO(raw, newline=''), delimiter=delimiter, skipinitialspace=True, strict=True))
    except csv.Error as e:
        return 'unexpected end of data' in str(e)
    return False


def python_records(text):
    """Records of the text by Python's csv module: (first line, last line,
    values), lines from 1. Where Python's reading differs by decision, the
    decided reading: a quote the text never closes keeps its line alone
    (Python would take the rest of the text into the value), and so does
    every open quote after it."""
    delimiter = delimiter_of(text)
    lines = io.StringIO(text, newline='').readlines()
    reader = csv.reader(io.StringIO(text, newline=''), delimiter=delimiter, skipinitialspace=True)
    records, line = [], 0
    for values in reader:
        first = line + 1
        line = reader.line_num
        records.append((first, line, values))
    for n, (first, last, values) in enumerate(records):
        if last == len(lines) and last > first and open_to_end(''.join(lines[first - 1:]), delimiter):
            records = records[:n]
            for number in range(first, len(lines) + 1):
                raw = lines[number - 1].rstrip('\r\n')
                if open_to_end(raw, delimiter):
                    raw += '"'
                got = list(csv.reader([raw], delimiter=delimiter, skipinitialspace=True))
                records.append((number, number, got[0] if got else []))
            break
    return records


def cut(value):
    if len(value.encode('utf-16-le')) // 2 <= FIELD_CHARS:
        return value
    units = value.encode('utf-16-le')[:2 * FIELD_CHARS]
    if 0xD800 <= int.from_bytes(units[-2:], 'little') <= 0xDBFF:
        units = units[:-2]  # a pair stays whole
    return units.decode('utf-16-le')


def valued(values):
    return any(v.strip(' \t') for v in values)


def told_records(text):
    """The records as a road may give them, each with what it must tell:
    (first, last, needs, values)."""
    out = []
    for first, last, values in python_records(text):
        needs = ''
        if any('\0' in v for v in values):
            needs += 'n'
            values = [v.replace('\0', '') for v in values]
        if any(v.strip(' \t') for v in values[FIELDS:]):
            needs += 'l'
        values = values[:FIELDS]
        if any(cut(v) != v for v in values):
            needs += 'c'
            values = [cut(v) for v in values]
        out.append((first, last, needs, values))
    return out


def text_records(text):
    """Records of a text data file by a plain reading: (first line, needs,
    name, values); lines from 1."""
    records, current = [], None
    for number, raw in enumerate(io.StringIO(text, newline='').read().replace('\r\n', '\n').replace('\r', '\n')
                                 .split('\n'), 1):
        line = raw.replace('\0', '').lstrip(' \t\v\f')
        if not line:
            if current:
                records.append(current)
            current = None
            continue
        if current is None:
            current = [number, '', line, []]
        if '\0' in raw and 'n' not in current[1]:
            current[1] += 'n'
        if cut(line) != line:
            line = cut(line)
            current[1] += '' if 'c' in current[1] else 'c'
            if not current[3]:
                current[2] = line
        if len(current[3]) == FIELDS:
            current[1] += '' if 'l' in current[1] else 'l'
        else:
            current[3].append(line)
    if current:
        records.append(current)
    return [tuple(r) for r in records]


def grid_rows(text):
    """The rows the grid shows: records that hold a value, as wide as the
    widest, without the columns empty in every row; a quoted value's line
    breaks stay in its cell."""
    rows = [r for r in told_records(text) if valued(r[3])]
    width = max((len(r[3]) for r in rows), default=0)
    padded = [r[3] + [''] * (width - len(r[3])) for r in rows]
    used = [any(p[c] for p in padded) for c in range(width)]
    return [(r[0], r[1], r[2], [v for c, v in enumerate(p) if used[c]]) for r, p in zip(rows, padded)]


def escape(value):
    return (value.replace('\\', '\\\\').replace('\r', '\\r').replace('\n', '\\n').replace('\t', '\\t')
            .replace('\x1f', '\\x'))


def variants():
    """Every CSV variant: (name, bytes, text or None, encoding, on the roads)."""
    for name, text, kinds, roads in CASES:
        for enc, eol in kinds:
            yield variant_name(name, enc, eol), file_bytes(text, enc, eol), text.replace('\n', EOL[eol]), enc, roads
    yield BINARY[0], BINARY[1], None, 'binary', True


def text_variants():
    """Every text data variant: (name, bytes, text, encoding)."""
    for name, text, kinds in TEXT_CASES:
        for enc, eol in kinds:
            yield variant_name(name, enc, eol), file_bytes(text, enc, eol), text.replace('\n', EOL[eol]), enc


def write(folder):
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    for name, data, text, enc, roads in variants():
        with open(os.path.join(folder, name + '.csv'), 'wb') as f:
            f.write(data)
        lines = ['encoding ' + enc]
        if roads:
            lines.append('roads')
        if text is None:
            lines.append('nottext')
        else:
            # A client's text holds no NUL: the same rows reach it without.
            if '\0' not in text:
                lines.append('sent')
                with open(os.path.join(folder, name + '.sent'), 'wb') as f:
                    f.write(text.encode('utf-16-le'))
            for first, last, needs, values in grid_rows(text):
                lines.append('row %d %d %s %s' % (first, last, needs or '-', '\x1f'.join(escape(v) for v in values)))
            # Bytes that are no UTF-8, chosen as UTF-8: the rows of the
            # reading the box about them describes (each such byte U+FFFD).
            if enc not in ('le', 'be'):
                try:
                    data.decode('utf-8')
                except UnicodeDecodeError:
                    raw = data[3:] if data.startswith(codecs.BOM_UTF8) else data
                    for first, last, needs, values in grid_rows(raw.decode('utf-8', 'replace')):
                        lines.append('utf8row %d %d %s %s' % (first, last, needs or '-',
                                                              '\x1f'.join(escape(v) for v in values)))
        with open(os.path.join(folder, name + '.expect'), 'wb') as f:
            f.write(('\n'.join(lines) + '\n').encode('utf-8'))
    for name, data, text, enc in text_variants():
        with open(os.path.join(folder, name + '.txt'), 'wb') as f:
            f.write(data)
        lines = ['encoding ' + enc, 'roads', 'text']
        for first, needs, record, values in text_records(text):
            # The record lists show a record by its name's first 52 characters.
            lines.append('row %d %d %s %s' % (first, first, needs or '-', escape(record[:52])))
        if enc not in ('le', 'be'):
            try:
                data.decode('utf-8')
            except UnicodeDecodeError:
                raw = data[3:] if data.startswith(codecs.BOM_UTF8) else data
                for first, needs, record, values in text_records(raw.decode('utf-8', 'replace')):
                    lines.append('utf8row %d %d %s %s' % (first, first, needs or '-', escape(record[:52])))
        with open(os.path.join(folder, name + '.expect'), 'wb') as f:
            f.write(('\n'.join(lines) + '\n').encode('utf-8'))


if __name__ == '__main__':
    if len(sys.argv) == 3 and sys.argv[1] == 'write':
        write(sys.argv[2])
    else:
        sys.exit(__doc__)

"""Decoding of the printer command stream into label images.

A label is a list of dot rows; each row is a string of '0' and '1' of the
head's width ('1' = a burnt dot). Strings keep the decoder fast enough to
check a hundred thousand streams in seconds.
"""

# Command bytes and the operand bytes each takes.
NUL = 0x00
STATUS_REQUEST = 0x01
OLD_QUERY = 0x02
SPEED = 0x03
RAW_ROW = 0x04
PACKED_ROW = 0x05
INDENT_MM = 0x06
DOT_INDENT = 0x09
FEED = 0x0B
END_LABEL = 0x0C
FINE_C5 = 0x0D
DENSITY = 0x0E
RESET = 0x0F
MODEL_QUERY = 0x12
INDENT_DOTS = 0x16
FINE = 0x17
OPTION = 0x1C
READ_OPTION = 0x1D
OLD_PROBE = 0x88
PROBE = 0xA5

OPERAND = {SPEED, RAW_ROW, PACKED_ROW, INDENT_MM, DOT_INDENT, FEED, FINE_C5,
           DENSITY, INDENT_DOTS, FINE, OPTION}
DATA_FOLLOWS = {RAW_ROW, PACKED_ROW}   # operand = number of data bytes

HEAD = {8: 384, 16: 192, 32: 384, 64: 192, 128: 384, 0x400: 384, 0x800: 192,
        0x1000: 384, 0x2000: 384, 0x4000: 576, 0x8000: 576, 1: 384, 2: 384, 4: 384}

_BYTE_BITS = [format(b, '08b') for b in range(256)]
_LITERAL_BITS = [format(b & 0x7F, '07b') for b in range(256)]


def raw_bits(data):
    return ''.join([_BYTE_BITS[b] for b in data])


def packed_bits(data):
    out = []
    for b in data:
        if b & 0x80:
            out.append(_LITERAL_BITS[b])
        else:
            out.append(('1' if b & 0x40 else '0') * (b & 0x3F))
    return ''.join(out)


class Lexer:
    """Splits a byte stream into commands: feed() returns (cmd, operand
    bytes) for each command it completes. NUL bytes between commands are
    padding."""

    def __init__(self):
        self._cmd = None
        self._buf = bytearray()
        self._need = 0

    def feed_byte(self, b):
        if self._cmd is None:
            if b == NUL:
                return None
            if b in OPERAND:
                self._cmd, self._buf, self._need = b, bytearray(), 1
                return None
            return (b, b'')
        self._buf.append(b)
        if self._cmd in DATA_FOLLOWS and len(self._buf) == 1:
            self._need = 1 + b
        if len(self._buf) >= self._need:
            done = (self._cmd, bytes(self._buf))
            self._cmd = None
            return done
        return None

    def feed(self, data):
        """All the commands that data completes, in order."""
        out = []
        i, n = 0, len(data)
        while i < n:
            if self._cmd is None:
                b = data[i]
                i += 1
                if b == NUL:
                    continue
                if b not in OPERAND:
                    out.append((b, b''))
                    continue
                self._cmd, self._buf, self._need = b, bytearray(), 1
                continue
            if not self._buf:
                b = data[i]
                i += 1
                self._buf.append(b)
                if self._cmd in DATA_FOLLOWS:
                    self._need = 1 + b
            take = min(self._need - len(self._buf), n - i)
            if take > 0:
                self._buf += data[i:i + take]
                i += take
            if len(self._buf) >= self._need:
                out.append((self._cmd, bytes(self._buf)))
                self._cmd = None
        return out

    def pending(self):
        return self._cmd is not None

    def reset(self):
        self._cmd = None


class Label:
    """One decoded label."""

    def __init__(self, width):
        self.width = width
        self.rows = []          # strings of width characters
        self.indent = 0         # dots
        self.indent_cmd = None  # (command, operand) as received
        self.density = None     # signed darkness, or None when never set
        self.fine = []          # fine-mode switches in order (True on)
        self.ended = None       # 'end' (0x0C), 'next' (a new label began), 'eof', 'idle'
        self.overrun = False    # dots beyond the head were sent
        self.printed_rows = 0   # rows with dots (not feeds)

    def blank_row(self):
        return '0' * self.width

    def add_row(self, x, bits):
        line = '0' * x + bits
        if len(line) > self.width:
            if '1' in line[self.width:]:
                self.overrun = True
            line = line[:self.width]
        else:
            line = line + '0' * (self.width - len(line))
        self.rows.append(line)
        self.printed_rows += 1

    def feed(self, n):
        blank = self.blank_row()
        self.rows.extend([blank] * n)

    def has_content(self):
        return bool(self.rows) or self.indent_cmd is not None

    def to_pbm(self):
        """Binary PBM (P4) bytes of the label."""
        h = len(self.rows)
        out = bytearray(b'P4\n%d %d\n' % (self.width, h))
        for r in self.rows:
            bits = r + '0' * (-len(r) % 8)
            out += int(bits, 2).to_bytes(len(bits) // 8, 'big') if bits else b''
        return bytes(out)

    def save(self, path):
        """Writes a PBM, or a PNG when the name ends in .png (needs PIL)."""
        if str(path).lower().endswith('.png'):
            from PIL import Image
            h = max(len(self.rows), 1)
            img = Image.new('1', (self.width, h), 1)
            px = img.load()
            for y, r in enumerate(self.rows):
                for x, c in enumerate(r):
                    if c == '1':
                        px[x, y] = 0
            img.save(str(path))
        else:
            with open(path, 'wb') as f:
                f.write(self.to_pbm())


class StreamDecoder:
    """Incremental decoder of the print commands of one printer.

    Query and control commands (status request, probes, speed, option byte,
    reset) are handed to on_control(cmd, operand) so that the simulator can
    answer them; the decoder itself only builds labels.
    """

    def __init__(self, model, head_width=None, on_control=None, on_label=None):
        self.model = model
        self.width = head_width or HEAD.get(model, 384)
        self.on_control = on_control
        self.on_label = on_label
        self.labels = []
        self.label = None
        self._lexer = Lexer()
        self._dot_indent = 0
        self._indent = 0
        self.unknown = []       # unknown command bytes seen

    # -- label bookkeeping
    def _current(self):
        if self.label is None:
            self.label = Label(self.width)
            self.label.indent = self._indent
        return self.label

    def finish(self, how):
        """Ends the label in progress (if any) and returns it."""
        lab = self.label
        if lab is None:
            return None
        lab.ended = how
        self.label = None
        self.labels.append(lab)
        if self.on_label:
            self.on_label(lab)
        return lab

    def in_label(self):
        return self.label is not None

    def reset(self):
        """Drops a half-received command and the label in progress."""
        self._lexer.reset()
        self.label = None
        self._dot_indent = 0
        self._indent = 0

    # -- bytes
    def feed(self, data):
        for cmd, buf in self._lexer.feed(data):
            self.execute(cmd, buf)

    def feed_byte(self, b):
        done = self._lexer.feed_byte(b)
        if done:
            self.execute(*done)

    def pending(self):
        """True while a command waits for its operand or data bytes."""
        return self._lexer.pending()

    def execute(self, cmd, buf):
        """Acts on one whole command (buf: its operand and data bytes)."""
        op = buf[0] if buf else None
        if cmd == RAW_ROW:
            lab = self._current()
            lab.add_row(self._indent + self._dot_indent, raw_bits(buf[1:]))
            self._dot_indent = 0
        elif cmd == PACKED_ROW:
            lab = self._current()
            # A leading run of blank dots (model 8's remainder) decodes as is.
            lab.add_row(self._indent, packed_bits(buf[1:]))
            self._dot_indent = 0
        elif cmd == FEED:
            self._current().feed(op)
        elif cmd in (INDENT_MM, INDENT_DOTS):
            if self.label is not None and self.label.printed_rows:
                self.finish('next')
            self._indent = op * 8 if cmd == INDENT_MM else op
            lab = self._current()
            lab.indent = self._indent
            lab.indent_cmd = (cmd, op)
        elif cmd == DOT_INDENT:
            self._dot_indent = op
        elif cmd == DENSITY:
            self._current().density = op - 256 if op >= 128 else op
        elif cmd == FINE:
            self._current().fine.append(op == 1)
        elif cmd == FINE_C5:
            self._current().fine.append(op == 2)
        elif cmd == END_LABEL:
            self._current()
            self.finish('end')
        else:
            if cmd not in (STATUS_REQUEST, OLD_QUERY, SPEED, RESET, MODEL_QUERY, OPTION,
                           READ_OPTION, OLD_PROBE, PROBE):
                self.unknown.append(cmd)
            if self.on_control:
                self.on_control(cmd, op)


def decode_stream(data, model, head_width=None):
    """Decodes a whole stream; returns the list of labels (the last one
    ended 'eof' when the stream stops inside it)."""
    d = StreamDecoder(model, head_width)
    d.feed(data)
    if d.label is not None:
        d.finish('eof')
    return d.labels

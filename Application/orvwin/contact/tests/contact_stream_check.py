#!/usr/bin/python3
"""Host check of the contact record's stream "Data": streams written by the
program under Wine are read with olefile and decoded with struct; streams
built here are put into a compound file with olefile and read by the program.
"""
import os
import struct
import tempfile
import unittest

import olefile

import orvrig

STREAM = "Label/Data"
LABELS = ["Home", "Work", "Fax", "Mobile"]


def run(*args):
    orvrig.tool("contact_stream_tool.exe", *args)


def utf16(s):
    return s.encode("utf-16-le")


def units(s):
    return len(utf16(s)) // 2


class Rec:
    """A record as stored: texts and, optionally, forced byte lengths."""

    def __init__(self):
        self.size, self.counts, self.flags, self.name = 260, (16, 4, 5), 0, ""
        self.address = [""] * 16
        self.other = [""] * 5
        self.phone = [["", "", ""] for _ in range(4)]
        self.memo = ""
        self.lengths = {}   # ("address", i) etc. -> forced byte length
        self.keep = None    # cut the stream to this many bytes


def stored_text(s):
    return s.lstrip("".join(chr(c) for c in range(1, 33)))


def encode(r):
    """The stream form: 260-byte header, then the strings."""
    def length(key, text):
        return r.lengths.get(key, 2 * (units(text) + 1))

    name = utf16(r.name)[:104].ljust(104, b"\0")
    head = struct.pack("<5I", r.size, r.counts[0], r.counts[1], r.counts[2], r.flags) + name
    a = [length(("address", i), t) for i, t in enumerate(r.address)]
    p = [length(("phone", i, j), r.phone[i][j]) for i in range(4) for j in range(3)]
    m = length(("memo",), r.memo)
    o = [length(("other", i), t) for i, t in enumerate(r.other)]
    head += struct.pack("<16I", *a) + struct.pack("<12I", *p) + struct.pack("<I", m) + struct.pack("<5I", *o)
    assert len(head) == 260

    def body(text, n):
        if n > 1 << 20:
            return b""
        return utf16(stored_text(text))[:n].ljust(n, b"\0")

    out = head
    out += b"".join(body(t, n) for t, n in zip(r.address, a))
    out += b"".join(body(t, n) for t, n in zip(r.other, o))
    out += b"".join(body(r.phone[i][j], p[3 * i + j]) for i in range(4) for j in range(3))
    out += body(r.memo, m)
    return out if r.keep is None else out[:r.keep]


def decode(data):
    """Fields of a stream, by its header's lengths."""
    size, na, np_, no, flags = struct.unpack_from("<5I", data, 0)
    name = data[20:124].decode("utf-16-le").split("\0")[0]
    a = struct.unpack_from("<16I", data, 124)
    p = struct.unpack_from("<12I", data, 188)
    (m,) = struct.unpack_from("<I", data, 236)
    o = struct.unpack_from("<5I", data, 240)
    pos = 260
    texts = []
    for n in list(a) + list(o) + list(p) + [m]:
        raw = data[pos:pos + n]
        assert len(raw) == n, "string of %d bytes at %d cut short" % (n, pos)
        texts.append((raw.decode("utf-16-le").split("\0")[0], n))
        pos += n
    assert pos == len(data), "stream does not end after the memo (%d of %d)" % (pos, len(data))
    return dict(size=size, counts=(na, np_, no), flags=flags, name=name,
                address=texts[0:16], other=texts[16:21], phone=texts[21:33], memo=texts[33])


def fresh():
    r = Rec()
    for i in range(4):
        r.phone[i][0] = LABELS[i]
    return r


def full():
    """The same record as the tool's "full" one."""
    r = Rec()
    r.flags, r.name = 5, "Full record"
    r.address = ["Field %d" % i for i in range(16)]
    r.address[0] = "  Mr."
    r.address[3] = "M\u00fcller-\u0141ukasz"
    r.address[15] = ""
    r.other = ["Other %d" % i for i in range(5)]
    r.phone = [[LABELS[i], "555-010%d" % i, "217"] for i in range(4)]
    r.memo = "Memo line 1\r\nline 2"
    return r


def program_reads(tmp, tag, rec):
    data = encode(rec)
    path = os.path.join(tmp, tag + ".ovl")
    run("prepare", path, str(len(data)))
    with olefile.OleFileIO(path, write_mode=True) as ole:
        ole.write_stream(STREAM, data)
    out = os.path.join(tmp, tag + ".txt")
    run("read", path, out)
    result = {}
    with open(out, "rb") as f:
        for line in f.read().decode("ascii").splitlines():
            key, _, value = line.partition("\t")
            result[key] = value
    texts = {k: bytes.fromhex(v).decode("utf-16-le") for k, v in result.items()
             if k not in ("result", "flags")}
    return int(result["result"]), int(result["flags"]), texts


class ContactStream(unittest.TestCase):
    def setUp(self):
        self._tmp = tempfile.TemporaryDirectory(prefix="orv_contact_")
        self.tmp = self._tmp.name

    def tearDown(self):
        self._tmp.cleanup()

    def test_program_writes_the_stream_byte_exact(self):
        kinds = (("fresh", fresh()), ("full", full()))
        orvrig.each(lambda k: run("write", os.path.join(self.tmp, k[0] + ".ovl"), k[0]), kinds)
        for kind, want in kinds:
            with self.subTest(kind):
                path = os.path.join(self.tmp, kind + ".ovl")
                self.assertTrue(olefile.isOleFile(path), "not a compound file")
                with olefile.OleFileIO(path) as ole:
                    self.assertTrue(ole.exists(STREAM), "no stream Label/Data")
                    data = ole.openstream(STREAM).read()
                self.assertEqual(encode(want), data)
                d = decode(data)
                self.assertEqual((260, (16, 4, 5)), (d["size"], d["counts"]))
                self.assertEqual(want.flags, d["flags"])
                self.assertEqual(want.name, d["name"])
                for i in range(16):
                    text, n = d["address"][i]
                    self.assertEqual(stored_text(want.address[i]), text, "address %d" % i)
                    self.assertEqual(2 * (units(want.address[i]) + 1), n, "address %d length" % i)
                self.assertEqual([x for e in want.phone for x in e], [t for t, _ in d["phone"]])
                self.assertEqual(want.other, [t for t, _ in d["other"]])
                self.assertEqual(want.memo, d["memo"][0])

    def test_program_reads_a_stream_built_here(self):
        r = Rec()
        r.flags, r.name = 0xFFFFFFFF, "Built by Python"
        r.address = ["py%d" % i for i in range(16)]
        r.address[1] = "\t  Anna \r\n"
        r.address[5] = "x" * 90
        r.address[11] = "\u65e5\u672c \U0001F600"
        r.other = ["o%d" % i for i in range(5)]
        r.phone = [["l%d" % i, "n%d" % i, "a%d" % i] for i in range(4)]
        r.phone[2][1] = "9" * 40
        r.memo = "m" * 5000
        res, flags, t = program_reads(self.tmp, "python", r)
        self.assertEqual(0, res)
        self.assertEqual(7, flags, "flags bit 0 taken, others kept")
        self.assertEqual("Built by Python", t["name"])
        want = list(r.address)
        want[1] = "Anna"
        want[5] = "x" * 79
        self.assertEqual(want, [t["address%d" % i] for i in range(16)])
        self.assertEqual(r.other, [t["other%d" % i] for i in range(5)])
        self.assertEqual([r.phone[i][j][:31] for i in range(4) for j in range(3)],
                         [t["phone%d_%d" % (i, j)] for i in range(4) for j in range(3)])
        self.assertEqual(r.memo, t["memo"], "memo of 5000 characters")

    def test_hostile_streams_are_refused_and_change_nothing(self):
        cases = []
        r = full(); r.lengths[("address", 4)] = 7; cases.append(("odd length", r))
        r = full(); r.keep = len(encode(r)); r.lengths[("memo",)] = 4000; cases.append(("memo past the stream's end", r))
        r = full(); r.lengths[("memo",)] = 0xFFFFFFFE; cases.append(("huge memo", r))
        r = full(); r.lengths[("other", 0)] = 0x7FFFFFFE; cases.append(("huge other-data string", r))
        r = full(); r.counts = (17, 4, 5); cases.append(("17 address fields", r))
        reads = orvrig.each(lambda c: program_reads(self.tmp, c[0].replace(" ", "_").replace("'", ""), c[1]), cases)
        for (tag, rec), (res, flags, t) in zip(cases, reads):
            with self.subTest(tag):
                self.assertEqual(1, res, "not refused")
                self.assertTrue(flags == 6 and all(v == "old" for v in t.values()), "record changed")


if __name__ == "__main__":
    orvrig.main()

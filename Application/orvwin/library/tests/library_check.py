#!/usr/bin/python3
"""Host check of the label library with an independent reader and writer:
 - a library written by the program is read with olefile and decoded here;
 - damaged files built here are refused with the right messages and stay
   byte for byte as they were;
 - libraries of revisions G, H and I built here open as revision J with
   their labels intact, and a cancelled upgrade keeps a committed earlier
   revision that upgrades at the next open.
The program is driven through library_tool.exe under Wine."""
import hashlib
import os
import shutil
import struct
import sys
import tempfile

import olefile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cfb_writer  # noqa: E402

INUSE, DELETED, UNICODE = 0x200000, 0x100000, 0x400000
HASTEXT, HASFIELDS, HASPHONE = 0x20000, 0x40000, 0x80000
failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what)


def tool(*args):
    """library_tool.exe's exit code: the checks read its codes and files."""
    # The encoders below also serve the benchmark's library maker, which runs
    # no tool and imports this file without the rig.
    import orvrig
    return orvrig.run("library_tool.exe", *args, timeout=180).rc


def tool_out(tmp, *args):
    out = os.path.join(tmp, "out.txt")
    if os.path.exists(out):
        os.remove(out)
    code = tool(*(list(args) + [out]))
    text = open(out, encoding="utf-8", newline="").read() if os.path.exists(out) else ""
    return code, text


def boxes(text):
    return [int(line.split()[1]) for line in text.splitlines() if line.startswith("box ")]


def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


# ---- encoders of the stored records ----

def u16(s, units):
    b = s.encode("utf-16-le")[:2 * (units - 1)]
    return b.ljust(2 * units, b"\0")


def ansi(s, n):
    b = s.encode("ascii")[:n - 1]
    return b.ljust(n, b"\0")


def utf16z(s):
    return s.encode("utf-16-le") + b"\0\0"


def entry(name, storage, flags, cats=0, icon=0):
    return u16(name, 52) + struct.pack("<HHII", storage, icon, flags, cats)


def entry_g(name, storage, flags, cats=0, icon=0):
    return ansi(name, 52) + struct.pack("<HHII", storage, icon, flags, cats)


def index(entries):
    return struct.pack("<I", len(entries)) + b"".join(entries)


def stamp(letter):
    return ("Revision %s.  Created by ORVWIN version 5.0.0.1 on Mon Jan 05 10:00:00 2004\n" % letter).encode(
        "utf-16-le")


def header_j(name, kinds, contact, flags=0, cats=0, icon=0, copies=1):
    h = struct.pack("<I", 500) + u16(name, 52) + u16("72MX-003", 64) + u16("Address label", 64) + b"\0" * 16
    h += struct.pack("<10I", flags, cats, 0, 0, copies, 0, 0, 0, icon, 0) + b"\0" * 24
    h += struct.pack("<II10III", 0, 1 if contact else 0, *(kinds + [0] * (10 - len(kinds))), 0x07D40105, 0x07D40106)
    assert len(h) == 500
    return h


def header_g(name, kinds, contact, flags=0, cats=0, icon=0, copies=1):
    h = struct.pack("<I", 312) + ansi(name, 52) + ansi("72MX-003", 64) + ansi("Address label", 72)
    h += struct.pack("<10I", flags, cats, 0, 0, copies, 0, 0, 0, icon, 0) + b"\0" * 24
    h += struct.pack("<II10III", 0x1234, 1 if contact else 0, *(kinds + [0] * (10 - len(kinds))), 0x07D40105,
                     0x07D40106)
    assert len(h) == 312
    return h


def obj(kind, slot, text, seed, current=True):
    props = bytes((seed * 31 + i) & 0xFF for i in range(8 if kind == 8 else 224))
    body = utf16z(text) if current else text.encode("ascii") + b"\0"
    head = struct.pack("<4I4iI12sIII", 60, kind, len(props), len(body), 1000 * slot, 2000, 50000, 40000 + slot, slot,
                       b"", 1, 0, 0)
    return head + props + (struct.pack("<I", 0) if current else b"") + body


def contact_j(name, address, phones, other, memo, flags=1):
    def stored(t):
        return utf16z(t.lstrip("".join(chr(c) for c in range(1, 33))))[:2 * (len(t) + 1)].ljust(2 * (len(t) + 1),
                                                                                             b"\0")
    a = [address.get(i, "") for i in range(16)]
    o = [other.get(i, "") for i in range(5)]
    p = [phones.get(i, ("", "", "")) for i in range(4)]
    head = struct.pack("<5I", 260, 16, 4, 5, flags) + u16(name, 52)
    head += struct.pack("<16I", *[2 * (len(t) + 1) for t in a])
    head += struct.pack("<12I", *[2 * (len(t) + 1) for e in p for t in e])
    head += struct.pack("<I", 2 * (len(memo) + 1)) + struct.pack("<5I", *[2 * (len(t) + 1) for t in o])
    assert len(head) == 260
    return head + b"".join(stored(t) for t in a + o + [t for e in p for t in e] + [memo])


def contact_g(name, address, phones, other, memo, counts=(16, 4, 5), flags=1):
    def text(t):
        return t.encode("ascii") + b"\0" if t else b""
    a = [text(address.get(i, "")) for i in range(16)]
    o = [text(other.get(i, "")) for i in range(5)]
    p = [[text(t) for t in phones.get(i, ("", "", ""))] for i in range(4)]
    m = text(memo)
    head = struct.pack("<5I", 208, counts[0], counts[1], counts[2], flags) + ansi(name, 52)
    head += struct.pack("<16I", *[len(t) for t in a]) + struct.pack("<12I", *[len(t) for e in p for t in e])
    head += struct.pack("<I", len(m)) + struct.pack("<5I", *[len(t) for t in o])
    assert len(head) == 208
    return head + b"".join(a + o + [t for e in p for t in e] + [m])


def element(n, name):
    cut = "".join(" " if c in "\\/:!" else c for c in name[:24])
    return "%05d %s" % (n, cut)


def read_all(path):
    with olefile.OleFileIO(path) as ole:
        return {"/".join(p): ole.openstream(p).read() for p in ole.listdir(streams=True, storages=False)}, \
            ["/".join(p) for p in ole.listdir(streams=False, storages=True)]


def entries_of(data, size=116):
    n = struct.unpack_from("<I", data)[0]
    out = []
    for i in range(n):
        e = data[4 + i * size:4 + (i + 1) * size]
        name = e[:104].decode("utf-16-le").split("\0")[0]
        storage, icon, flags, cats = struct.unpack_from("<HHII", e, 104)
        out.append((name, storage, icon, flags, cats))
    return n, out


# ---- a library written by the program, read here ----

def check_sample(tmp, bulk=False):
    path = os.path.join(tmp, "sample-bulk.ovl" if bulk else "sample.ovl")
    check(tool("sample", path, *(["bulk"] if bulk else [])) == 0, "sample written")
    streams, storages = read_all(path)
    check(sorted(storages) == ["Formats", "Formats/00000 Format A", "Labels", "Labels/00000 Smith Jones",
                               "Labels/00001 Second", "Return Addresses"], "storages %r" % storages)
    check(set(s for s in streams if "/" not in s) ==
          {"Version", "Categories", "Index", "Format Index", "Return Address Index", "TBFormats"},
          "root streams %r" % sorted(streams))
    text = streams["Version"].decode("utf-16-le")
    check(text.startswith("Revision J.  Created by ORVWIN version 6.9.1.386 on ") and len(text) == 77 and
          text.endswith("\n"), "stamp %r" % text)
    cats = streams["Categories"]
    check(len(cats) == 2080, "categories size")
    names = [cats[i * 104:(i + 1) * 104].decode("utf-16-le").split("\0")[0] for i in range(20)]
    check(names[0] == "Customers" and names[3] == "Friends" and names.count("") == 18, "categories %r" % names)
    check(streams["TBFormats"] == bytes((i * 7) & 0xFF for i in range(756)), "TBFormats bytes")

    n, labels = entries_of(streams["Index"])
    check(len(streams["Index"]) == 4 + 116 * n and n == 2, "label index size")
    smith = labels[0]
    check(smith[:3] == ("Smith/Jones", 0, 5) and smith[4] == 9, "Smith entry %r" % (smith,))
    check(smith[3] == INUSE | UNICODE | HASTEXT | HASFIELDS | HASPHONE, "Smith flags %x" % smith[3])
    check(labels[1][:2] == ("Second", 1) and labels[1][3] == INUSE | UNICODE, "Second entry %r" % (labels[1],))
    sub = "Labels/00000 Smith Jones/"
    check(sorted(s[len(sub):] for s in streams if s.startswith(sub)) == ["0000", "0002", "0003", "Data", "Info"],
          "Smith elements")
    info = streams[sub + "Info"]
    check(len(info) == 500, "Info size")
    check(info[4:108].decode("utf-16-le").split("\0")[0] == "Smith/Jones", "Info name")
    check(struct.unpack_from("<I", info, 448)[0] == 1, "Info contact flag")
    check(list(struct.unpack_from("<10I", info, 452)) == [2, 0, 4, 8, 0, 0, 0, 0, 0, 0], "Info kinds")
    created, modified = struct.unpack_from("<II", info, 492)
    check(created == modified and created >> 16 >= 2024, "Info dates %x" % created)
    o = streams[sub + "0000"]
    kind, props, textbytes = struct.unpack_from("<III", o, 4)
    check(struct.unpack_from("<I", o)[0] == 60 and kind == 2 and props == 224, "object header")
    text = o[60 + props + 4:60 + props + 4 + textbytes].decode("utf-16-le").rstrip("\0")
    check(text == "Ann Smith\r\n12 Main St\r\nSpringfield, IL 62704", "object text %r" % text)
    data = streams[sub + "Data"]
    check(struct.unpack_from("<4I", data) == (260, 16, 4, 5), "Data header")
    check(data[20:124].decode("utf-16-le").split("\0")[0] == "Contact S", "Data name")
    check("Springfield".encode("utf-16-le") in data and "Memo of S".encode("utf-16-le") in data, "Data texts")

    n, formats = entries_of(streams["Format Index"])
    check(n == 1 and formats[0][0] == "Format A", "format index %r" % formats)
    fsub = "Formats/00000 Format A/"
    check(sorted(s[len(fsub):] for s in streams if s.startswith(fsub)) == ["0000", "Info"], "format has no Data")
    fo = streams[fsub + "0000"]
    check(struct.unpack_from("<I", fo, 60 + 224)[0] == 1, "object stored in its format form")

    n, addresses = entries_of(streams["Return Address Index"])
    check([a[0] for a in addresses] == ["Home", "Office!"], "return address index %r" % addresses)
    check(all(a[2] == 0 and a[3] == INUSE | UNICODE and a[4] == 0 for a in addresses), "return address entries")
    check(streams["Return Addresses/00000 Home"] == utf16z("Kaltrix Ltd\r\n1 Harbour Road"), "return address text")
    check("Return Addresses/00001 Office " in streams, "element name of Office!")


def tree_order_ok(ole):
    """Every storage's elements form a red-black tree ordered as the
    compound file orders names (length, then upper-case units)."""
    d = ole.direntries
    key = lambda e: (len(e.name), e.name.upper())

    def walk(sid, lo, hi, parent_red):
        if sid == olefile.NOSTREAM:
            return 1
        e = d[sid]
        red = e.color == 0
        if (red and parent_red) or (lo is not None and key(e) <= lo) or (hi is not None and key(e) >= hi):
            return None
        left = walk(e.sid_left, lo, key(e), red)
        right = walk(e.sid_right, key(e), hi, red)
        if left is None or left != right:
            return None
        return left + (0 if red else 1)

    return all(walk(e.sid_child, None, None, False) is not None for e in d if e and e.entry_type in (1, 5))


def check_bulk_sample(tmp):
    """A library written by bulk writes holds what the system's storage
    writes, element for element and byte for byte (the version stamp's time
    aside), and its trees are balanced red-black trees."""
    check_sample(tmp, bulk=True)
    bulk, bulk_storages = read_all(os.path.join(tmp, "sample-bulk.ovl"))
    plain, plain_storages = read_all(os.path.join(tmp, "sample.ovl"))
    check(sorted(bulk_storages) == sorted(plain_storages), "bulk storages %r" % bulk_storages)
    check(sorted(bulk) == sorted(plain), "bulk streams %r" % sorted(bulk))
    check(all(bulk[k] == plain[k] for k in plain if k != "Version"),
          "bulk stream bytes differ: %r" % [k for k in plain if k != "Version" and bulk.get(k) != plain[k]])
    with olefile.OleFileIO(os.path.join(tmp, "sample-bulk.ovl")) as ole:
        check(tree_order_ok(ole), "bulk trees are ordered red-black trees")
    code, text = tool_out(tmp, "dump", os.path.join(tmp, "sample-bulk.ovl"))
    code2, text2 = tool_out(tmp, "dump", os.path.join(tmp, "sample.ovl"))
    differ = [(a, b) for a, b in zip(text.splitlines(), text2.splitlines()) if a != b]
    check(code == 0 and text == text2 and "unreadable" not in text,
          "bulk sample reads back as the plain one (rc %d/%d, %d/%d lines, first differences %r)"
          % (code, code2, len(text.splitlines()), len(text2.splitlines()), differ[:3]))


# ---- files refused ----

def good_library():
    good = {"Info": header_j("Good", [2], True), "0000": obj(2, 0, "Good text", 5),
            "Data": contact_j("Good card", {1: "Ann"}, {}, {}, "memo")}
    return {
        "Version": stamp("J"),
        "Categories": b"\0" * 2080,
        "Index": index([entry("Good", 0, INUSE | UNICODE)]),
        "Format Index": index([]),
        "Return Address Index": index([]),
        "TBFormats": b"\0" * 756,
        "Labels": {"00000 Good": good},
    }


def check_refusals(tmp):
    def variant(change):
        tree = good_library()
        change(tree)
        return tree

    def put(name, value):
        return lambda t: t.__setitem__(name, value)

    def label(name, value):
        return lambda t: t["Labels"]["00000 Good"].__setitem__(name, value)

    def drop(name):
        return lambda t: t.pop(name)

    opened = ["read 0 Good 1"]
    cases = [
        ("missing file", None, [114], []),
        ("text file", b"This is not a label library.\r\n", [114], []),
        ("empty file", b"", [114], []),
        ("revision K", variant(put("Version", stamp("K"))), [1060], []),
        ("revision F", variant(put("Version", stamp("F"))), [1060], []),
        ("no stamp", variant(drop("Version")), [114], []),
        ("stamp without pattern", variant(put("Version", "Label library".encode("utf-16-le"))), [1060], []),
        ("zero-byte index", variant(put("Index", b"")), [104, 103], []),
        ("huge index count", variant(put("Index", struct.pack("<I", 0x7FFFFFFF))), [104, 103], []),
        ("index shorter than its count", variant(put("Index", index([entry("Good", 0, INUSE | UNICODE)])[:-1])),
         [104, 103], []),
        ("truncated categories", variant(put("Categories", b"\0" * 2079)), [104, 103], []),
        ("no categories", variant(drop("Categories")), [104, 103], []),
        ("truncated Info", variant(label("Info", header_j("Good", [2], True)[:499])), [104], ["read 0 Good 0"]),
        ("truncated object", variant(label("0000", obj(2, 0, "Good text", 5)[:100])), [104], ["read 0 Good 0"]),
        ("object of another kind", variant(label("0000", obj(4, 0, "Good text", 5))), [104], ["read 0 Good 0"]),
        ("truncated contact", variant(label("Data", contact_j("Good card", {1: "Ann"}, {}, {}, "memo")[:300])),
         [104], ["read 0 Good 0"]),
        ("contact lengths beyond the stream",
         variant(label("Data", contact_j("c", {}, {}, {}, "")[:236] + struct.pack("<I", 0x7FFFFFF0) +
                       contact_j("c", {}, {}, {}, "")[240:])), [104], ["read 0 Good 0"]),
        ("entry without element", variant(put("Index", index([entry("Good", 0, INUSE | UNICODE),
                                                              entry("Ghost", 1, INUSE | UNICODE)]))),
         [104], ["read 0 Good 1", "read 0 Ghost 0"]),
        ("bytes after the counted entries",
         variant(put("Index", index([entry("Good", 0, INUSE | UNICODE)]) + b"\xAA" * 116)), [], opened),
        ("sound library", good_library(), [], opened),
    ]
    # Every file is opened by one run of the tool.
    paths, before = [], []
    for n, (name, content, expected, reads) in enumerate(cases):
        path = os.path.join(tmp, "refuse%02d.ovl" % n)
        if isinstance(content, dict):
            cfb_writer.write(path, content)
        elif content is not None:
            with open(path, "wb") as f:
                f.write(content)
        paths.append(path)
        before.append(sha(path) if content is not None else None)
    out = os.path.join(tmp, "refusals.txt")
    code = tool("open", out, *paths)
    check(code == 0, "the tool ran through every file (exit %d)" % code)
    results = open(out, encoding="utf-8").read().split("file ")[1:] if os.path.exists(out) else []
    check(len(results) == len(cases), "a result per file")
    for (name, content, expected, reads), path, digest, text in zip(cases, paths, before, results):
        check(boxes(text) == expected, "%s: messages %r, expected %r" % (name, boxes(text), expected))
        got = [line for line in text.splitlines() if line.startswith("read 0")]
        check(got == reads, "%s: reads %r" % (name, got))
        if content is not None:
            check(sha(path) == digest, "%s: the file is unchanged" % name)
        else:
            check(not os.path.exists(path), "%s: no file is made" % name)


# ---- older revisions ----

MEMO = "".join(chr(ord("a") + i % 26) for i in range(200))
ALPHA_TEXT = "Ann Smith\r\n12 Main St\r\nSpringfield, IL 62704"


def g_library():
    alpha = {"Info": header_g("Alpha/One", [2, 0, 4], True, flags=1, cats=3, icon=2, copies=2),
             "0000": obj(2, 0, ALPHA_TEXT, 2, current=False),
             "0002": obj(4, 2, "12345", 4, current=False),
             "Data": contact_g("Alpha card", {1: "Ann", 3: "Smith", 6: "12 Main St"},
                               {1: ("Home", "555-0100", "ext 12")}, {0: "Note"}, MEMO)}
    beta = {"Info": header_g("Beta", [1], True), "0000": obj(1, 0, "Beta text", 1, current=False),
            "Data": contact_g("Beta card", {1: "Bob"}, {}, {}, "", counts=(17, 4, 5))}
    gamma = {"Info": header_g("Gamma", [1], False), "0000": obj(1, 0, "gone", 1, current=False)}
    fmt = {"Info": header_g("Fmt G", [2], False), "0000": obj(2, 0, "Format G", 3, current=False)}
    cats = ansi("Customers", 52) + ansi("Friends", 52) + b"\0" * (52 * 18)
    buttons = b"".join(struct.pack("<I", i * 0x101) + ansi("Button %d" % i, 52) for i in range(7))
    return {
        "Version": b"Revision G.  Created by ORVWIN version 4.0.0.1 on Mon Jan  5 10:00:00 2004\n",
        "Categories": cats,
        "Index": struct.pack("<I", 3) + entry_g("Alpha/One", 0, INUSE | 1, 3, 2) + entry_g("Beta", 1, INUSE) +
        entry_g("Gamma", 2, DELETED),
        "Format Index": struct.pack("<I", 1) + entry_g("Fmt G", 0, INUSE, 0, 7),
        "Return Address Index": struct.pack("<I", 1) + entry_g("Home addr", 0, INUSE),
        "TBFormats": buttons,
        "Labels": {element(0, "Alpha/One"): alpha, element(1, "Beta"): beta, element(2, "Gamma"): gamma},
        "Formats": {element(0, "Fmt G"): fmt},
        "Return Addresses": {element(0, "Home addr"): b"Kaltrix\r\nHarbour 1\0"},
    }


def hi_library(letter):
    """Revision H or I: the current layouts, with one single-byte label left."""
    def stored(name, text, address):
        return {"Info": header_j(name, [2], True), "0000": obj(2, 0, text, 2),
                "Data": contact_j(name + " card", address, {0: ("Business", "555-0199", "")}, {}, "m")}
    old = {"Info": header_g("Old G", [1], False), "0000": obj(1, 0, "still single-byte", 1, current=False)}
    return {
        "Version": stamp(letter),
        "Categories": u16("Customers", 52) + b"\0" * (104 * 19),
        "Index": index([entry("Delta", 0, INUSE | UNICODE), entry("Echo", 1, INUSE | UNICODE),
                        entry("Old G", 2, INUSE), entry("Zed", 3, DELETED | UNICODE),
                        entry("Foxtrot", 4, INUSE | UNICODE)]),
        "Format Index": index([]),
        "Return Address Index": index([]),
        "TBFormats": b"\0" * 756,
        "Labels": {
            # The parsed street is 12 Main Street: its first 7 characters
            # continue 12 Main St, but not 12 Mai.
            element(0, "Delta"): stored("Delta", "Ann Smith\r\n12 Main Street\r\nSpringfield, IL 62704",
                                        {1: "Ann", 3: "Smith", 6: "12 Main St", 8: "Springfield"}),
            element(1, "Echo"): stored("Echo", "Bob Jones\r\n12 Main Street\r\nSpringfield, IL 62704",
                                       {1: "Bob", 3: "Jones", 6: "12 Mai", 8: "Springfield"}),
            element(2, "Old G"): old,
            element(3, "Zed"): stored("Zed", "Zed", {}),
            # No address text: nothing to parse, so its street stays, though
            # Echo's parsed street would continue it.
            element(4, "Foxtrot"): {"Info": header_j("Foxtrot", [1], True), "0000": obj(1, 0, "Parcel", 1),
                                    "Data": contact_j("Foxtrot card", {1: "Carl", 3: "Kent", 6: "12 Main Rd"}, {},
                                                      {}, "m")},
        },
    }


def label_block(dump, name):
    """The dump lines of one label: its "label" line and what follows it."""
    lines = dump.split("\n")
    for i, line in enumerate(lines):
        if line.startswith("label " + name + " "):
            j = i + 1
            while j < len(lines) and not lines[j].startswith(("label ", "entry ", "collection ", "category ")):
                j += 1
            return "\n".join(lines[i:j])
    return ""


def check_g(tmp):
    path = os.path.join(tmp, "g.ovl")
    cfb_writer.write(path, g_library())
    code, text = tool_out(tmp, "upgrade", path)
    check(code == 0 and boxes(text) == [] and "opened 1 progress 2" in text, "G opens: %r" % text[:200])
    streams, _ = read_all(path)
    check(streams["Version"].decode("utf-16-le").startswith("Revision J.  Created by ORVWIN version 6.9.1.386"),
          "G stamped J")
    cats = streams["Categories"]
    check(len(cats) == 2080 and cats[:104] == u16("Customers", 52) and cats[104:208] == u16("Friends", 52),
          "G categories widened")
    n, labels = entries_of(streams["Index"])
    check([(e[0], e[1], e[3]) for e in labels] == [("Alpha/One", 0, INUSE | 1), ("Beta", 1, INUSE),
                                                   ("Gamma", 2, DELETED)], "G label index %r" % labels)
    check(labels[0][2] == 2 and labels[0][4] == 3, "G entry icon and categories")
    n, formats = entries_of(streams["Format Index"])
    check(formats == [("Fmt G", 0, 7, INUSE, 0)], "G format index %r" % formats)
    n, addresses = entries_of(streams["Return Address Index"])
    check(addresses == [("Home addr", 0, 0, INUSE, 0)], "G return address index")
    tb = streams["TBFormats"]
    check(len(tb) == 756 and all(struct.unpack_from("<I", tb, i * 108)[0] == i * 0x101 and
                                 tb[i * 108 + 4:i * 108 + 108] == u16("Button %d" % i, 52) for i in range(7)),
          "G TBFormats widened")
    check(len(streams["Labels/00000 Alpha One/Info"]) == 312, "G elements stay single-byte")

    alpha = label_block(text, "Alpha/One")
    check("type=72MX-003/Address label flags=00000001 categories=00000003 copies=2" in alpha and
          "icon=2 created=07D40105 modified=07D40106" in alpha, "G header widened: %r" % alpha[:200])
    check("slot 0 kind=2 rect=0,2000,50000,40000 props=224:" in alpha and "text=" + ALPHA_TEXT in alpha,
          "G address text object")
    check("slot 2 kind=4" in alpha and "text=12345" in alpha, "G bar-code object in slot 2")
    check("contact Alpha card flags=1 a1=Ann a3=Smith a6=12 Main St p10=Home p11=555-0100 p12=ext 12 o0=Note memo="
          + MEMO in alpha, "G contact record: %r" % alpha)
    beta = label_block(text, "Beta")
    check("slot 0 kind=1" in beta and "text=Beta text" in beta and "contact" not in beta,
          "G contact of 17 fields rejected, label loaded: %r" % beta)
    check("text=Format G" in label_block(text, "Fmt G"), "G format loaded")
    check("text Kaltrix\r\nHarbour 1" in text, "G return address widened")

    code, text = tool_out(tmp, "resave", path, "Alpha/One")
    check(code == 0 and "resaved 1" in text and boxes(text) == [], "G label saved again: %r" % text)
    streams, _ = read_all(path)
    n, labels = entries_of(streams["Index"])
    check(labels[0][3] & UNICODE and not labels[1][3] & UNICODE, "resaved entry is UTF-16, the other is not")
    check(len(streams["Labels/00000 Alpha One/Info"]) == 500 and len(streams["Labels/00001 Beta/Info"]) == 312,
          "resaved element in the current layout")
    code, text = tool_out(tmp, "dump", path)
    check("text=" + ALPHA_TEXT in label_block(text, "Alpha/One") and "memo=" + MEMO in text, "resaved label reads")


def check_hi(tmp):
    for letter, progress in (("H", 1), ("I", 1)):
        path = os.path.join(tmp, letter + ".ovl")
        cfb_writer.write(path, hi_library(letter))
        code, text = tool_out(tmp, "upgrade", path)
        check(code == 0 and boxes(text) == [] and "opened 1 progress %d texts 4" % progress in text,
              "%s opens: %r" % (letter, text[:120]))
        streams, _ = read_all(path)
        check(streams["Version"].decode("utf-16-le").startswith("Revision J."), "%s stamped J" % letter)
        delta = label_block(text, "Delta")
        echo = label_block(text, "Echo")
        check("a6=12 Main Street " in delta, "%s: 12 Main St becomes 12 Main Street: %r" % (letter, delta))
        check("a6=12 Mai " in echo, "%s: 12 Mai stays: %r" % (letter, echo))
        foxtrot = label_block(text, "Foxtrot")
        check("a6=12 Main Rd " in foxtrot, "%s: a label without address text keeps its fields: %r" % (letter, foxtrot))
        check("text=still single-byte" in label_block(text, "Old G"), "%s: single-byte label loads" % letter)
        n, labels = entries_of(streams["Index"])
        check(labels[3] == ("", 0, 0, 0, 0) and "Labels/00003 Zed/Info" not in streams,
              "%s: deleted entry purged" % letter)


def check_cancel(tmp):
    path = os.path.join(tmp, "cancel.ovl")
    cfb_writer.write(path, hi_library("H"))
    code, text = tool_out(tmp, "upgrade", path, "1")
    check(code == 0 and boxes(text) == [2009, 103] and "opened 0" in text, "cancelled upgrade: %r" % text)
    streams, _ = read_all(path)
    check(streams["Version"].decode("utf-16-le").startswith("Revision I."), "cancelled upgrade keeps revision I")
    check("12 Main St".encode("utf-16-le") + b"\0\0" in streams["Labels/00000 Delta/Data"], "no change kept")
    check("Labels/00003 Zed/Info" in streams, "nothing purged")
    code, text = tool_out(tmp, "upgrade", path)
    check(code == 0 and boxes(text) == [] and "opened 1" in text, "the next open upgrades")
    streams, _ = read_all(path)
    check(streams["Version"].decode("utf-16-le").startswith("Revision J."), "then revision J")
    check("a6=12 Main Street " in label_block(text, "Delta"), "then the contact pass")


if __name__ == "__main__":
    with tempfile.TemporaryDirectory() as tmp:
        check_sample(tmp)
        check_bulk_sample(tmp)
        check_refusals(tmp)
        check_g(tmp)
        check_hi(tmp)
        check_cancel(tmp)

    if failures:
        sys.exit("%d failure(s)" % len(failures))
    print("library host check passed")

#!/usr/bin/python3
"""Writes a revision-J label library of N labels (default 10,000) with the
tests' own compound-file writer, for `library_bench <file> existing`. Each
label is stored as library_bench stores its own: an address text object and
a contact record. The program's own writer takes long for this many labels
under Wine, whose compound files keep siblings in an unbalanced tree; this
file has balanced trees, as the format asks.
    make_library.py <file> [labels]"""
import os
import sys

TESTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests")
sys.path.insert(0, TESTS)
import cfb_writer  # noqa: E402
import library_check as lc  # noqa: E402

STORED = lc.INUSE | lc.UNICODE | lc.HASTEXT | lc.HASFIELDS | lc.HASPHONE


def label(i):
    name = "Label %d" % i
    text = "Ann Smith %d\r\n12 Main St\r\nSpringfield, IL 62704" % i
    card = lc.contact_j("Contact %d" % i, {1: "Ann", 3: "Smith", 6: "12 Main St", 8: "Springfield"},
                        {0: ("Business", "555-0100", "")}, {0: "Note %d" % i}, "Memo of %d" % i)
    element = {"Info": lc.header_j(name, [2], True, flags=STORED & 0xE0000), "0000": lc.obj(2, 0, text, 2),
               "Data": card}
    return name, element


def main():
    path = sys.argv[1]
    n = int(sys.argv[2]) if len(sys.argv) > 2 else 10000
    labels, entries = {}, []
    for i in range(n):
        name, element = label(i)
        labels[lc.element(i, name)] = element
        entries.append(lc.entry(name, i, STORED))
    cfb_writer.write(path, {
        "Version": lc.stamp("J"),
        "Categories": b"\0" * 2080,
        "Index": lc.index(entries),
        "Format Index": lc.index([]),
        "Return Address Index": lc.index([]),
        "TBFormats": b"\0" * 756,
        "Labels": labels,
    })


if __name__ == "__main__":
    main()

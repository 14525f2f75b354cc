#!/usr/bin/env python3
"""A configuration file written by the store reads back, key for key and
value for value, through Python's own XML parser."""
import os
import tempfile
import unittest
import xml.etree.ElementTree as ET

import orvrig

US = "\x1f"
RS = "\x1e"

# (element, attribute, attribute value) -> [(name, text)], names XML allows.
KEYS = [
    (("InstalledPrinter", "name", "Orvane Printer B1, COM1"),
     [("PrinterName", "Orvane Printer B1, COM1"), ("Port", "COM1"), ("PrinterType", "128")]),
    (("InstalledPrinter", "name", "Caf\u00e9 & <Lab> West"),
     [("Port", "\\\\server\\share#1"), ("Darkness", "-3")]),
    (("ORV32", "", ""),
     [("LibraryMRU", "C:\\Users\\A\\Labels & Co <2>.ovl"), ("Empty", ""),
      ("Wide", "\u4e2d\u6587 \u20ac \u00fc \u0416"), ("Marks", "a > b && c < d ' \"")]),
    (("LabelTypes", "locale", "ENU"),
     [("Type%04d" % i, "B%d;0;Label %d mm" % (i, i)) for i in range(1, 40)]),
    (("OrvCap", "A", ""), [("X", "1")]),
    (("FormatText", "object", 'say "hi" <now>'),
     [("Text", "Aisle 7\r\nShelf\t3\n"), ("Lone", "\rcarriage return"), ("Quotes", "\"a\" 'b'")]),
]


def key_string(element, attribute, value):
    return "\t".join(p for p in (element, attribute, value) if p)


class XmlReadback(unittest.TestCase):
    def test_written_file_reads_back_key_for_key(self):
        with tempfile.TemporaryDirectory() as tmp:
            spec = os.path.join(tmp, "spec.txt")
            out = os.path.join(tmp, "out.xml")
            with open(spec, "w", encoding="utf-8", newline="") as f:
                for (element, attribute, value), values in KEYS:
                    for name, text in values:
                        f.write(US.join((key_string(element, attribute, value), name, text)) + RS)
            r = orvrig.run("orvutil_test_probe.exe", "writexml", spec, out)
            self.assertEqual(0, r.rc, r)
            raw = open(out, "rb").read()
        self.assertEqual(b"\xff\xfe", raw[:2], "no byte-order mark")
        root = ET.fromstring(raw.decode("utf-16"))
        self.assertEqual(("ORV_Config", {"version": "1.0"}), (root.tag, root.attrib))
        got = []
        for child in root:
            attrs = list(child.attrib.items())
            self.assertLessEqual(len(attrs), 1, attrs)
            attribute, value = attrs[0] if attrs else ("", "")
            got.append(((child.tag, attribute, value), [(v.tag, v.text or "") for v in child]))
        self.assertEqual(KEYS, got)


if __name__ == "__main__":
    orvrig.main()
